#include "ChatViewBase.h"

#include "Lang.h"
#include "events/chat/ChatMessageEvent.h"
#include "framework/BindableList.h"
#include "model/DataLocator.h"
#include "vo/ChatMessage.h"
#include "vo/SimpleUserData.h"
#include "vo/User.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>

namespace {

// Server texts are data: every piece is escaped before it enters the line.
QString escaped(const QString &text)
{
    QString out = text.toHtmlEscaped();
    out.replace(u'\n', QStringLiteral("<br/>"));
    return out;
}

// Blanks, tabs, carriage returns, line feeds and form feeds at either end.
QString trimmedInput(const QString &text)
{
    auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f'; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString ownId()
{
    const UserPtr user = DataLocator::getInstance()->user();
    return user ? user->ID : QString();
}

} // namespace

void ChatTranscript::append(const QString &line)
{
    const int row = int(m_lines.size());
    beginInsertRows(QModelIndex(), row, row);
    m_lines.append(line);
    endInsertRows();
    emit lengthChanged();
}

void ChatTranscript::reset(const QStringList &lines)
{
    beginResetModel();
    m_lines = lines;
    endResetModel();
    emit lengthChanged();
}

int ChatTranscript::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant ChatTranscript::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size() || (role != LineRole && role != Qt::DisplayRole))
        return {};
    return m_lines.at(index.row());
}

QHash<int, QByteArray> ChatTranscript::roleNames() const { return {{LineRole, "line"}}; }

ChatViewBase::ChatViewBase(QQuickItem *parent)
    : QQuickItem(parent)
    , m_transcript(new ChatTranscript(this))
    , m_typingTimer(new QTimer(this))
{
    m_typingTimer->setSingleShot(true);
    m_typingTimer->setInterval(TYPING_PERIOD);
    connect(m_typingTimer, &QTimer::timeout, this, &ChatViewBase::onTypingTimerComplete);
}

ChatViewBase::~ChatViewBase()
{
    if (m_textInput)
        m_textInput->removeEventFilter(this);
}

void ChatViewBase::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    emit titleChanged();
}

void ChatViewBase::setChatText(QQuickItem *item)
{
    if (m_chatText == item)
        return;
    m_chatText = item;
    emit chatTextChanged();
}

void ChatViewBase::setTextInput(QQuickItem *item)
{
    if (m_textInput == item)
        return;
    if (m_textInput)
        m_textInput->removeEventFilter(this);
    m_textInput = item;
    if (m_textInput)
        m_textInput->installEventFilter(this);
    emit textInputChanged();
}

void ChatViewBase::setRuntimeDPI(double dpi)
{
    if (m_runtimeDPI == dpi)
        return;
    m_runtimeDPI = dpi;
    emit runtimeDPIChanged();
}

void ChatViewBase::componentComplete()
{
    QQuickItem::componentComplete();
    Init();
}

void ChatViewBase::Init()
{
    DataLocator *model = DataLocator::getInstance();
    connect(model, &DataLocator::chatMessagesChanged, this,
            [this, model] { setMessages(model->chatMessages()); });
    setMessages(model->chatMessages());
    if (m_runtimeDPI < 320) {
        m_transcriptFontSize = TRANSCRIPT_FONT_SIZE;
        emit transcriptFontSizeChanged();
    }
}

void ChatViewBase::setMessages(BindableList *list)
{
    if (!list)
        return;
    disconnect(m_messagesConnection);
    m_messages = list;
    m_messagesConnection = connect(list, &BindableList::collectionChanged, this,
                                   &ChatViewBase::onMessagesChange);

    QStringList lines;
    for (int i = 0; i < list->length(); ++i) {
        if (const ChatMessagePtr message = list->at<ChatMessage>(i))
            lines.append(formatMessage(message, false));
    }
    // A new transcript in place of the old one.
    m_transcript->reset(lines);
    emit messagesChanged();
    chatText_updateCompleteHandler();
    emit rebuilt();
}

QString ChatViewBase::formatMessage(const ChatMessagePtr &message, bool add)
{
    if (!message)
        return {};
    const QString own = ownId();
    if (!own.isNull() && message->senderId == own)
        DataLocator::getInstance()->setTypingText(QStringLiteral(""));

    const QString head = u'[' + escaped(message->time) + QStringLiteral("] ") + escaped(message->senderName);
    QString body;
    if (!message->isPrivate) {
        body = head + QStringLiteral(": ") + escaped(message->text);
    } else if (!own.isNull() && message->recipientId == own) {
        body = head + QStringLiteral(" - ") + escaped(Lang::getConstant(QStringLiteral("chat_t__to_me")))
            + QStringLiteral(": ") + escaped(message->text);
    } else if (!own.isNull() && message->senderId == own) {
        body = head + QStringLiteral(" - ") + escaped(Lang::getConstant(QStringLiteral("chat_t__to"))) + u' '
            + escaped(message->recipientName) + QStringLiteral(": ") + escaped(message->text);
    } else {
        body = head;
    }
    const QString line = QStringLiteral("<span style=\"color:%1;font-weight:%2\">%3</span>")
                             .arg(message->isPrivate ? PRIVATE_COLOR : PUBLIC_COLOR,
                                  message->senderIsManager ? QStringLiteral("700") : QStringLiteral("400"),
                                  body);
    if (add) {
        m_transcript->append(line);
        emit lineAppended();
    }
    return line;
}

void ChatViewBase::onMessagesChange(const CollectionChange &change)
{
    switch (change.kind) {
    case CollectionChange::Add:
        for (int i = 0; i < change.items.size(); ++i)
            formatMessage(m_messages ? m_messages->at<ChatMessage>(change.location + i) : ChatMessagePtr(),
                          true);
        break;
    case CollectionChange::Reset:
        m_transcript->reset({});
        break;
    default:
        break;
    }
    chatText_updateCompleteHandler();
}

void ChatViewBase::chatText_updateCompleteHandler()
{
    if (m_chatText)
        m_chatText->update();
}

QString ChatViewBase::inputText() const
{
    return m_textInput ? m_textInput->property("text").toString() : QString();
}

void ChatViewBase::onTextInput(TextInputEvent &event)
{
    const bool fieldHasText = !inputText().isEmpty();
    if (fieldHasText && !m_typing) {
        setTyping(true);
        m_typingTimer->start();
        ChatMessageEvent notice(ChatMessageEvent::TYPING_MESSAGE_LOCAL);
        notice.userData = SimpleUserDataPtr::create();
        if (const UserPtr user = DataLocator::getInstance()->user()) {
            notice.userData->userId = user->ID;
            notice.userData->shortname = user->shortname;
        }
        notice.dispatch();
    }
    if (fieldHasText && event.text == QStringLiteral("\n")) {
        SendText();
        event.preventDefault();
    }
}

void ChatViewBase::onTypingTimerComplete() { setTyping(false); }

void ChatViewBase::setTyping(bool typing)
{
    if (m_typing == typing)
        return;
    m_typing = typing;
    emit typingChanged();
}

void ChatViewBase::SendText()
{
    const QString text = trimmedInput(inputText());
    if (text.isEmpty())
        return;
    ChatMessageEvent event(ChatMessageEvent::SEND_MESSAGE, ChatMessagePtr::create());
    event.messageData->text = text;
    event.dispatch();
    if (m_textInput)
        m_textInput->setProperty("text", QString());
}

bool ChatViewBase::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_textInput)
        return QQuickItem::eventFilter(watched, event);
    QString typed;
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            typed = QStringLiteral("\n");
        } else if (key->matches(QKeySequence::Paste)) {
            if (const QClipboard *clipboard = QGuiApplication::clipboard())
                typed = clipboard->text();
        } else if (!(key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
            typed = key->text();
            // Backspace, escape and other control keys type nothing.
            if (typed.size() == 1 && typed.at(0).unicode() < 0x20 && typed.at(0) != u'\t')
                typed.clear();
            if (typed.size() == 1 && typed.at(0).unicode() == 0x7f)
                typed.clear();
        }
    } else if (event->type() == QEvent::InputMethod) {
        typed = static_cast<QInputMethodEvent *>(event)->commitString();
    } else if (event->type() == QEvent::MouseButtonRelease) {
        // Where the platform has a primary selection, a middle click pastes it.
        const QClipboard *clipboard = QGuiApplication::clipboard();
        if (static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton && clipboard
            && clipboard->supportsSelection())
            typed = clipboard->text(QClipboard::Selection);
    }
    if (typed.isEmpty())
        return QQuickItem::eventFilter(watched, event);
    TextInputEvent input{typed};
    onTextInput(input);
    return input.cancelled;
}
