#include "ChatViewBase.h"

#include "Lang.h"
#include "events/chat/ChatMessageEvent.h"
#include "framework/BindableList.h"
#include "log/LogState.h"
#include "model/DataLocator.h"
#include "utils/TextBudget.h"
#include "vo/ChatMessage.h"
#include "vo/SimpleUserData.h"
#include "vo/User.h"

#include <QQuickTextDocument>
#include <QScopedValueRollback>
#include <QTextCursor>
#include <QTextDocument>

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

void ChatTranscript::append(const Line &line)
{
    const int row = int(m_rows.size());
    beginInsertRows(QModelIndex(), row, row + int(line.rows.size()) - 1);
    m_lines.append(line.text);
    m_rows.append(line.rows);
    endInsertRows();
    emit lengthChanged();
}

void ChatTranscript::reset(const QList<Line> &lines)
{
    beginResetModel();
    m_lines.clear();
    m_rows.clear();
    for (const Line &line : lines) {
        m_lines.append(line.text);
        m_rows.append(line.rows);
    }
    endResetModel();
    emit lengthChanged();
}

int ChatTranscript::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ChatTranscript::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || (role != LineRole && role != Qt::DisplayRole))
        return {};
    return m_rows.at(index.row());
}

QHash<int, QByteArray> ChatTranscript::roleNames() const { return {{LineRole, "line"}}; }

ChatViewBase::ChatViewBase(QQuickItem *parent)
    : QQuickItem(parent)
    , m_transcript(new ChatTranscript(this))
    , m_typingTimer(new QTimer(this))
{
    m_typingTimer->setObjectName(QStringLiteral("typingTimer"));
    m_typingTimer->setSingleShot(true);
    m_typingTimer->setInterval(TYPING_PERIOD);
    connect(m_typingTimer, &QTimer::timeout, this, &ChatViewBase::onTypingTimerComplete);
}

ChatViewBase::~ChatViewBase() { disconnect(m_inputConnection); }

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
    disconnect(m_inputConnection);
    m_textInput = item;
    m_inputDocument = nullptr;
    if (m_textInput) {
        if (auto *document = m_textInput->property("textDocument").value<QQuickTextDocument *>())
            m_inputDocument = document->textDocument();
        if (!m_inputDocument)
            qWarning("The chat input has no text document: the typing rule cannot see its text.");
    }
    m_inputSeen = inputText();
    // Keys, shortcuts, input methods, the primary selection, insert(), paste() and drops all
    // edit the document, so the rule is applied there and never misses a way in.
    if (m_inputDocument)
        m_inputConnection = connect(m_inputDocument, &QTextDocument::contentsChanged, this,
                                    &ChatViewBase::onInputChanged);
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

    QList<ChatTranscript::Line> lines;
    for (int i = 0; i < list->length(); ++i) {
        if (const ChatMessagePtr message = list->at<ChatMessage>(i))
            lines.append(lineOf(message));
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
    const ChatTranscript::Line line = lineOf(message);
    if (add) {
        m_transcript->append(line);
        emit lineAppended();
    }
    return line.text;
}

// The line's text, each of the server's pieces cut to its bound and tamed on its own, so that
// none can turn the direction of the next.
ChatTranscript::Line ChatViewBase::lineOf(const ChatMessagePtr &message)
{
    const QString own = ownId();
    if (!own.isNull() && message->senderId == own)
        DataLocator::getInstance()->setTypingText(QStringLiteral(""));

    bool cut = false;
    qsizetype dropped = 0;
    const auto piece = [&](QString text, qsizetype limit, const QString &mark) {
        cut |= textbudget::cut(text, limit, mark);
        return textbudget::tamed(text, &dropped);
    };
    const auto name = [&](const QString &text) {
        return piece(text, textbudget::kNameChars, textbudget::kNameCutMark);
    };
    const auto body = [&] {
        return piece(message->text, textbudget::kMessageChars, textbudget::kTextCutMark);
    };

    const QString head = u'[' + piece(message->time, textbudget::kTimeChars, textbudget::kNameCutMark)
        + QStringLiteral("] ") + name(message->senderName);
    QString plain;
    if (!message->isPrivate) {
        plain = head + QStringLiteral(": ") + body();
    } else if (!own.isNull() && message->recipientId == own) {
        plain = head + QStringLiteral(" - ") + Lang::getConstant(QStringLiteral("chat_t__to_me"))
            + QStringLiteral(": ") + body();
    } else if (!own.isNull() && message->senderId == own) {
        plain = head + QStringLiteral(" - ") + Lang::getConstant(QStringLiteral("chat_t__to")) + u' '
            + name(message->recipientName) + QStringLiteral(": ") + body();
    } else {
        plain = head;
    }
    if (cut)
        qCWarning(zvStateLog).noquote() << "chat line of message" << QStringView(message->ID).left(64)
                                        << "cut to the bounds of its pieces";
    if (dropped > 0)
        qCWarning(zvStateLog).noquote()
            << "chat line of message" << QStringView(message->ID).left(64) << "leaves out" << dropped
            << "marks or direction controls beyond their bounds";

    const QString style = QStringLiteral("color:%1;font-weight:%2")
                              .arg(message->isPrivate ? PRIVATE_COLOR : PUBLIC_COLOR,
                                   message->senderIsManager ? QStringLiteral("700") : QStringLiteral("400"));
    const auto span = [&style](const QString &text) {
        return QStringLiteral("<span style=\"%1\">%2</span>").arg(style, escaped(text));
    };
    ChatTranscript::Line line;
    line.text = span(plain);
    const QStringList rows = textbudget::pieces(plain, ChatTranscript::ROW_CHARS);
    if (rows.size() == 1) {
        line.rows = {line.text}; // one string for both
        return line;
    }
    for (const QString &row : rows)
        line.rows.append(span(row));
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
    if (m_inputBefore)
        return *m_inputBefore;
    return m_textInput ? m_textInput->property("text").toString() : QString();
}

void ChatViewBase::onInputChanged()
{
    if (!m_textInput)
        return;
    const QString before = m_inputSeen;
    const QString now = m_textInput->property("text").toString();
    m_inputSeen = now;
    if (m_editingInput || m_inputBefore)
        return;
    // What entered lies between the longest common head and tail of the two texts.
    const qsizetype common = qMin(before.size(), now.size());
    qsizetype head = 0;
    while (head < common && before.at(head) == now.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < common - head && before.at(before.size() - 1 - tail) == now.at(now.size() - 1 - tail))
        ++tail;
    const QString entered = now.mid(head, now.size() - head - tail);
    if (entered.isEmpty())
        return;
    TextInputEvent event{entered};
    {
        QScopedValueRollback<std::optional<QString>> field(m_inputBefore, before);
        onTextInput(event);
    }
    // A cancelled text leaves the field as it was, unless sending has emptied it meanwhile.
    if (event.cancelled && m_textInput && m_textInput->property("text").toString() == now)
        removeFromInput(head, entered.size());
}

void ChatViewBase::removeFromInput(qsizetype position, qsizetype length)
{
    if (!m_inputDocument)
        return;
    QScopedValueRollback<bool> editing(m_editingInput, true);
    QTextCursor cursor(m_inputDocument);
    // One undo step with the text that entered, so that undo does not bring it back.
    cursor.joinPreviousEditBlock();
    cursor.setPosition(int(position));
    cursor.setPosition(int(position + length), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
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
    emptyInput();
}

void ChatViewBase::emptyInput()
{
    QScopedValueRollback<bool> editing(m_editingInput, true);
    if (m_inputDocument) {
        // An edit of the document, as typing is: resetting the whole text from inside the
        // typing rule, which runs on a document change, holds back the next change notices.
        QTextCursor cursor(m_inputDocument);
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
    } else if (m_textInput) {
        m_textInput->setProperty("text", QString());
    }
}
