// The chat tab: the four kinds of line with their colours and weight, markup from the
// server shown as text, the transcript following the model's list, the typing line, the
// typing rule of the input key by key and for text entering it by every other way, and
// sending by Enter and by the send button. On an X server of its own when one starts, so
// that the primary selection's middle-click paste runs too.
#include "ScreenFixture.h"
#include "view/chat/ChatViewBase.h"
#include "Lang.h"
#include "TestMain.h"
#include "Xvfb.h"
#include "framework/BindableList.h"
#include "model/DataLocator.h"
#include "vo/ChatMessage.h"
#include "vo/User.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtQml/qqmlextensionplugin.h>

// Runs the chat view in a real window and checks it from outside. Messages go in through the
// model's list and text through key, clipboard, mouse or input-method events; results are read
// from the transcript's lines, the input's text and the events held in raised(). A test normally
// sets its list, calls show(), acts and compares. The model outlives each window, so whatever one
// test leaves in it is what the next one starts from. Tests that look at raised events need a
// Capturing object alive before the action they watch.
Q_IMPORT_QML_PLUGIN(Zelvane_ViewPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_ModelPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_PresentationPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_ControlsPlugin)

namespace {

bool onX = false;

// The fixed time and the "Name " prefix let tests spell out whole lines: sender "a" with text "hi"
// gives "[10:05] Name a: hi". The defaults make a public message from someone who is not a
// manager, with a null recipient name.
ChatMessagePtr message(const QString &sender, const QString &text, bool isPrivate = false,
                       const QString &recipient = {}, bool manager = false)
{
    auto m = ChatMessagePtr::create();
    m->time = QStringLiteral("10:05");
    m->senderId = sender;
    m->senderName = QStringLiteral("Name ") + sender;
    m->text = text;
    m->isPrivate = isPrivate;
    m->recipientId = recipient;
    m->recipientName = recipient.isEmpty() ? QString() : QStringLiteral("Name ") + recipient;
    m->senderIsManager = manager;
    return m;
}

// The plain text of the transcript's lines.
QStringList lines(const ChatTranscript *transcript)
{
    QStringList out;
    for (const QString &line : transcript->lines()) {
        // Reading the line back through a document drops tags and decodes entities, so the result
        // is what a reader sees: "&lt;b&gt;" comes out as "<b>", while a real <b> tag leaves no
        // trace in the text.
        QTextDocument doc;
        doc.setHtml(line);
        out.append(doc.toPlainText());
    }
    return out;
}

// Colour and weight of the first character of a line, as the display lays it out.
QTextCharFormat formatAt(const ChatTranscript *transcript, int line)
{
    QTextDocument doc;
    // value() yields an empty string for a line that does not exist, so a missing line shows up as
    // a failed comparison instead of an out-of-range access.
    doc.setHtml(transcript->lines().value(line));
    QTextCursor c(doc.firstBlock());
    // charFormat() describes the character before the cursor, so the cursor steps over the first
    // one. In these lines that is the opening bracket, and formatting that starts later in the
    // line goes unseen.
    c.movePosition(QTextCursor::NextCharacter);
    return c.charFormat();
}

} // namespace

class TestChatView : public QObject
{
    Q_OBJECT

    QQmlEngine engine;
    DataLocator *model = nullptr;
    // Declared after the engine so that it is destroyed first: the QML items must go before the
    // engine that created them.
    std::unique_ptr<ScreenWindow> screen;

    // The cast is unchecked and relies on show() having loaded a ChatView as the root. Before
    // show() and after cleanup() there is no screen to ask.
    ChatViewBase *view() const { return static_cast<ChatViewBase *>(screen->root.get()); }
    QQuickItem *input() const { return screen->find("textInput"); }
    QString fieldText() const { return input()->property("text").toString(); }

    void show(double dpi = 320)
    {
        screen = std::make_unique<ScreenWindow>(
            engine, "ChatView { runtimeDPI: " + QByteArray::number(dpi) + " }", QSize(700, 900));
        QVERIFY(screen->root);
        QVERIFY(QTest::qWaitForWindowExposed(&screen->window));
        input()->forceActiveFocus();
        QTRY_VERIFY(input()->hasActiveFocus());
    }
    BindableList *newList(const QList<ChatMessagePtr> &messages)
    {
        auto *list = new BindableList;
        for (const ChatMessagePtr &m : messages)
            list->addItem(QVariant::fromValue(m));
        model->setChatMessages(list);
        return list;
    }
    void type(const QString &keys)
    {
        for (QChar c : keys) {
            if (c == u'\n')
                QTest::keyClick(&screen->window, Qt::Key_Return);
            else if (c == u'<')
                QTest::keyClick(&screen->window, Qt::Key_Left);
            else
                QTest::sendKeyEvent(QTest::KeyAction::Click, &screen->window, Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
        }
    }

    QTimer *typingTimer() const { return view()->findChild<QTimer *>(QStringLiteral("typingTimer")); }
    // The typing period's timer runs out.
    void endTypingPeriod()
    {
        QTimer *timer = typingTimer();
        QVERIFY(timer && timer->isActive());
        timer->stop();
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
    }
    QPoint centre(QQuickItem *item) const
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }

    // Text entering the input as a whole by one of the ways other than typing it key by key.
    enum Way { CtrlV, ShiftInsert, MiddleClick, InputMethodCommit, Insert, Paste };
    void enter(Way way, const QString &text)
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        switch (way) {
        case CtrlV:
            clipboard->setText(text);
            QTest::keyClick(&screen->window, Qt::Key_V, Qt::ControlModifier);
            break;
        case ShiftInsert:
            clipboard->setText(text);
            QTest::keyClick(&screen->window, Qt::Key_Insert, Qt::ShiftModifier);
            break;
        case MiddleClick:
            // The primary selection of X11-like platforms, pasted at the pointer.
            clipboard->setText(text, QClipboard::Selection);
            QTest::mouseClick(&screen->window, Qt::MiddleButton, {}, centre(input()));
            break;
        case InputMethodCommit: {
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QCoreApplication::sendEvent(input(), &commit);
            break;
        }
        case Insert:
            QVERIFY(QMetaObject::invokeMethod(input(), "insert",
                                              Q_ARG(int, input()->property("cursorPosition").toInt()),
                                              Q_ARG(QString, text)));
            break;
        case Paste:
            // What the field's own paste does, as an edit menu calls it.
            clipboard->setText(text);
            QVERIFY(QMetaObject::invokeMethod(input(), "paste"));
            break;
        }
    }

private slots:
    void initTestCase()
    {
        model = DataLocator::getInstance();
        auto me = UserPtr::create();
        // This id is what "me" stands for as sender or recipient in the tests below: it decides
        // which private lines count as mine and which message is an own one. The typing notices
        // carry the id and the short name.
        me->ID = QStringLiteral("me");
        me->shortname = QStringLiteral("Я");
        model->setUser(me);
    }
    // Dropping the window here keeps the next test's changes to the shared model from reaching an
    // old view.
    void cleanup() { screen.reset(); }

    // Without a list in the model the transcript stays empty; the list shows whole once set.
    void listArrivesAfterStart()
    {
        // Takes away any list already in the model, so the view really starts without one.
        model->setChatMessages(nullptr);
        show();
        QCOMPARE(view()->transcript()->length(), 0);
        newList({message(QStringLiteral("a"), QStringLiteral("one")),
                 message(QStringLiteral("b"), QStringLiteral("two"))});
        QCOMPARE(lines(view()->transcript()),
                 QStringList({QStringLiteral("[10:05] Name a: one"), QStringLiteral("[10:05] Name b: two")}));
    }

    void lineKinds_data()
    {
        QTest::addColumn<ChatMessagePtr>("message");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<bool>("bold");
        // The expected words come from the same language table under the keys given here, so the
        // rows hold whatever language is active.
        const QString toMe = Lang::getConstant(QStringLiteral("chat_t__to_me"));
        const QString to = Lang::getConstant(QStringLiteral("chat_t__to"));
        QTest::newRow("public") << message(QStringLiteral("a"), QStringLiteral("hi")) << "[10:05] Name a: hi"
                                << "#000000" << false;
        QTest::newRow("private to me")
            << message(QStringLiteral("a"), QStringLiteral("hi"), true, QStringLiteral("me"))
            << "[10:05] Name a - " + toMe + ": hi"
            << "#930000" << false;
        QTest::newRow("private from me")
            << message(QStringLiteral("me"), QStringLiteral("hi"), true, QStringLiteral("b"))
            << "[10:05] Name me - " + to + " Name b: hi"
            << "#930000" << false;
        // Being the recipient wins over being the sender: the line says "to me" and does not name
        // the recipient as the row above does.
        QTest::newRow("private from me to me")
            << message(QStringLiteral("me"), QStringLiteral("hi"), true, QStringLiteral("me"))
            << "[10:05] Name me - " + toMe + ": hi"
            << "#930000" << false;
        // A private message between two others shows only time and sender; neither the text
        // "secret" nor the recipient may appear.
        QTest::newRow("between others")
            << message(QStringLiteral("a"), QStringLiteral("secret"), true, QStringLiteral("b"))
            << "[10:05] Name a"
            << "#930000" << false;
        // Weight depends on the manager flag alone and colour on privacy alone, so the manager
        // rows repeat both colours in bold.
        QTest::newRow("manager, public")
            << message(QStringLiteral("a"), QStringLiteral("hi"), false, {}, true) << "[10:05] Name a: hi"
            << "#000000" << true;
        QTest::newRow("manager, private")
            << message(QStringLiteral("a"), QStringLiteral("hi"), true, QStringLiteral("me"), true)
            << "[10:05] Name a - " + toMe + ": hi"
            << "#930000" << true;
    }
    void lineKinds()
    {
        QFETCH(ChatMessagePtr, message);
        QFETCH(QString, line);
        QFETCH(QString, colour);
        QFETCH(bool, bold);
        // The view starts on an empty list, so both messages below reach the transcript as single
        // additions and not through a rebuild.
        newList({});
        show();
        // After a line of the other weight and colour, so that nothing carries over.
        model->chatMessages()->addItem(
            QVariant::fromValue(::message(QStringLiteral("x"), QStringLiteral("before"), !message->isPrivate,
                                          QStringLiteral("me"), !message->senderIsManager)));
        model->chatMessages()->addItem(QVariant::fromValue(message));
        const ChatTranscript *doc = view()->transcript();
        // Index 1, because the contrasting message added first holds index 0.
        QCOMPARE(lines(doc).value(1), line);
        const QTextCharFormat format = formatAt(doc, 1);
        QCOMPARE(format.foreground().color().name(), colour);
        QCOMPARE(format.fontWeight() >= QFont::Bold, bold);
    }

    // Names and texts from the server are data: markup in them shows as it was typed.
    void markupShownAsText()
    {
        // The ampersand has to be escaped along with the angle brackets: if only the brackets
        // were, the typed "&amp;" would be read back by lines() as a bare "&".
        auto m = message(QStringLiteral("a"), QStringLiteral("<i>x</i> &amp; <a href=\"http://e\">y</a>"));
        m->senderName = QStringLiteral("<b>Вася</b>");
        m->time = QStringLiteral("<br>");
        newList({m});
        show();
        const ChatTranscript *doc = view()->transcript();
        QCOMPARE(
            lines(doc),
            QStringList(QStringLiteral("[<br>] <b>Вася</b>: <i>x</i> &amp; <a href=\"http://e\">y</a>")));
        // The sender is no manager, so the line itself is of normal weight.
        QCOMPARE(formatAt(doc, 0).fontWeight(), int(QFont::Normal));
        QVERIFY(!formatAt(doc, 0).isAnchor());
    }

    // The server's clearing empties the transcript; the next message is its only line.
    // Removing or replacing a message keeps its line.
    void resetThenOneMessage()
    {
        BindableList *list = newList({message(QStringLiteral("a"), QStringLiteral("1")),
                                      message(QStringLiteral("b"), QStringLiteral("2")),
                                      message(QStringLiteral("c"), QStringLiteral("3"))});
        show();
        list->removeItemAt(0);
        list->setItemAt(QVariant::fromValue(message(QStringLiteral("z"), QStringLiteral("new"))), 0);
        // The list is now down to two messages, "new" and "3", while the transcript still has
        // three lines: it does not mirror removals or replacements, only additions and the full
        // clearing below.
        QCOMPARE(lines(view()->transcript()).size(), 3);
        list->removeAll();
        QCOMPARE(view()->transcript()->length(), 0);
        list->addItem(QVariant::fromValue(message(QStringLiteral("d"), QStringLiteral("4"))));
        QCOMPARE(lines(view()->transcript()), QStringList(QStringLiteral("[10:05] Name d: 4")));
    }

    // An own message shown empties the typing line, in a rebuild too.
    void ownMessageEmptiesTypingLine()
    {
        show();
        // Set after show(), since building the transcript from a list that holds an own message
        // would empty this text too.
        model->setTypingText(QStringLiteral("2 печатают"));
        model->chatMessages()->addItem(
            QVariant::fromValue(message(QStringLiteral("a"), QStringLiteral("x"))));
        QCOMPARE(model->typingText(), QStringLiteral("2 печатают"));
        model->chatMessages()->addItem(
            QVariant::fromValue(message(QStringLiteral("me"), QStringLiteral("x"))));
        QCOMPARE(model->typingText(), QStringLiteral(""));
        model->setTypingText(QStringLiteral("1 печатает"));
        // Here the own message arrives inside a new list, so the emptying is checked on the
        // rebuild path; above it was a single addition.
        newList({message(QStringLiteral("me"), QStringLiteral("x"))});
        QCOMPARE(model->typingText(), QStringLiteral(""));
    }

    void fontSizeRule_data()
    {
        QTest::addColumn<double>("dpi");
        QTest::addColumn<int>("size");
        QTest::newRow("160") << 160.0 << 34;
        QTest::newRow("319") << 319.0 << 34;
        QTest::newRow("320") << 320.0 << 0;
        QTest::newRow("480") << 480.0 << 0;
    }
    // Below a density of 320 the transcript's lines are drawn at 34 units, else at another
    // size of the view's own.
    void fontSizeRule()
    {
        QFETCH(double, dpi);
        QFETCH(int, size);
        newList({message(QStringLiteral("a"), QStringLiteral("hi"))});
        show(dpi);
        QCOMPARE(view()->transcriptFontSize(), size);
        QQuickItem *transcript = screen->find("chatText");
        QVERIFY(transcript);
        QList<int> drawn;
        std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
            if (item->inherits("QQuickTextEdit") && item->isVisible())
                drawn.append(item->property("font").value<QFont>().pixelSize());
            for (QQuickItem *child : item->childItems())
                collect(child);
        };
        QTRY_VERIFY([&] {
            drawn.clear();
            collect(transcript);
            return !drawn.isEmpty();
        }());
        for (int pixels : drawn) {
            if (size)
                QCOMPARE(pixels, size);
            else
                QVERIFY(pixels != 34);
        }
    }

    // Keys typed into the input, one by one ("<" is the left arrow): the typing notices, the
    // messages sent and what stays in the field.
    void typingRule_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("notices");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("field");
        QTest::newRow("one character") << "a" << 0 << QStringList() << "a";
        QTest::newRow("second character") << "ab" << 1 << QStringList() << "ab";
        QTest::newRow("more within the period") << "abcdef" << 1 << QStringList() << "abcdef";
        QTest::newRow("enter in empty input") << "\n" << 0 << QStringList() << "\n";
        QTest::newRow("second enter") << "\n\n" << 1 << QStringList() << "\n";
        QTest::newRow("word and enter") << "hi\n" << 1 << QStringList("hi") << "";
        QTest::newRow("blanks around a word") << "  hi  \n" << 1 << QStringList("hi") << "";
        QTest::newRow("blanks only") << "   \n" << 1 << QStringList() << "   ";
        QTest::newRow("two messages") << "a\nb\n" << 1 << QStringList({"a", "b"}) << "";
        // "<" moves the cursor one place left: an Enter inside the word sends the word whole.
        QTest::newRow("enter inside a word") << "hi<\n" << 1 << QStringList("hi") << "";
        QTest::newRow("enter inside blanks") << "  <\n" << 1 << QStringList() << "  ";
    }
    void typingRule()
    {
        QFETCH(QString, keys);
        QFETCH(int, notices);
        QFETCH(QStringList, sent);
        QFETCH(QString, field);
        Capturing capture({ChatMessageEvent::TYPING_MESSAGE_LOCAL, ChatMessageEvent::SEND_MESSAGE});
        newList({});
        show();
        type(keys);
        int n = 0;
        QStringList texts;
        for (const Raised &r : raised()) {
            if (r.type == ChatMessageEvent::TYPING_MESSAGE_LOCAL) {
                ++n;
                QCOMPARE(r.userId, QStringLiteral("me"));
                QCOMPARE(r.shortname, QStringLiteral("Я"));
            } else {
                texts.append(r.text);
            }
        }
        QCOMPARE(n, notices);
        QCOMPARE(texts, sent);
        QCOMPARE(fieldText(), field);
        // A sent message shows only when the server sends it back.
        QCOMPARE(view()->transcript()->length(), 0);
    }

    // A notice starts the one-shot period of 10000 ms; once it has ended the next character
    // sends the next notice, and no timer runs until then. An Enter then sends the notice
    // first and the message second.
    void typingPeriodEnds()
    {
        Capturing capture({ChatMessageEvent::TYPING_MESSAGE_LOCAL, ChatMessageEvent::SEND_MESSAGE});
        show();
        QTimer *timer = typingTimer();
        QVERIFY(timer);
        QVERIFY(!timer->isActive());
        type(QStringLiteral("ab"));
        QVERIFY(view()->typing());
        QVERIFY(timer->isActive());
        QVERIFY(timer->isSingleShot());
        QCOMPARE(timer->interval(), 10000);
        QVERIFY2(timer->remainingTime() > 9000, qPrintable(QString::number(timer->remainingTime())));
        type(QStringLiteral("c"));
        QCOMPARE(capture.types(), QStringList(ChatMessageEvent::TYPING_MESSAGE_LOCAL));
        endTypingPeriod();
        QVERIFY(!view()->typing());
        QVERIFY(!timer->isActive());
        type(QStringLiteral("\n"));
        QCOMPARE(capture.types(),
                 QStringList({ChatMessageEvent::TYPING_MESSAGE_LOCAL, ChatMessageEvent::TYPING_MESSAGE_LOCAL,
                              ChatMessageEvent::SEND_MESSAGE}));
        QCOMPARE(raised().last().text, QStringLiteral("abc"));
        // Sending does not end the period; the second notice started a timer of its own.
        QVERIFY(view()->typing());
        QVERIFY(timer->isActive());
        QVERIFY(timer->remainingTime() > 9000);
    }

    // The typing line shows the model's typing text as it changes, as plain text.
    void typingLineShowsTheModelsText()
    {
        show();
        auto *line = screen->find("statusText");
        QVERIFY(line);
        for (const QString &text :
             {QStringLiteral("Вася печатает"), QStringLiteral("<b>2</b> печатают"), QString()}) {
            model->setTypingText(text);
            QCOMPARE(line->property("text").toString(), text);
            QVERIFY(line->isVisible());
        }
    }

    // Text that enters the input by any way other than single keys gets the typing rule as a
    // typed key does: each entry (a null one marks the end of the typing period) is judged
    // against the field as it was before, and a line feed that sends never stays.
    void pastedAndCommittedText_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("notices");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("field");
        const QString periodEnds;
        struct Case
        {
            const char *name;
            QStringList entries;
            int notices;
            QStringList sent;
            QString field;
        };
        const QList<Case> cases = {
            {"words into empty input", {"hello you"}, 0, {}, "hello you"},
            {"into a non-empty input", {"a", "bc"}, 1, {}, "abc"},
            {"more within the period", {"a", "b", "c"}, 1, {}, "abc"},
            {"after the period", {"a", "b", periodEnds, "c"}, 2, {}, "abc"},
            {"line feed into empty input", {"\n"}, 0, {}, "\n"},
            {"line feed after a word", {"hi", "\n"}, 1, {"hi"}, ""},
            {"line feed after blanks", {"  ", "\n"}, 1, {}, "  "},
            {"lines after a word", {"a", "b\nc"}, 1, {}, "ab\nc"},
            {"line feed after the period", {"a", "b", periodEnds, "\n"}, 2, {"ab"}, ""},
        };
        const QList<std::pair<Way, const char *>> ways = {{CtrlV, "ctrl+v"},
                                                          {ShiftInsert, "shift+insert"},
                                                          {MiddleClick, "middle click"},
                                                          {InputMethodCommit, "input method"},
                                                          {Insert, "insert()"},
                                                          {Paste, "paste()"}};
        for (const auto &[way, wayName] : ways)
            for (const Case &c : cases)
                QTest::addRow("%s: %s", wayName, c.name)
                    << int(way) << c.entries << c.notices << c.sent << c.field;
    }
    void pastedAndCommittedText()
    {
        QFETCH(int, way);
        QFETCH(QStringList, entries);
        QFETCH(int, notices);
        QFETCH(QStringList, sent);
        QFETCH(QString, field);
        if (way == MiddleClick && !QGuiApplication::clipboard()->supportsSelection())
            QSKIP(onX ? "The X server has no primary selection." : "Offscreen has no primary selection.");
        Capturing capture({ChatMessageEvent::TYPING_MESSAGE_LOCAL, ChatMessageEvent::SEND_MESSAGE});
        newList({});
        show();
        for (const QString &entry : entries) {
            if (entry.isNull())
                endTypingPeriod();
            else
                enter(Way(way), entry);
        }
        int n = 0;
        QStringList texts;
        for (const Raised &r : raised()) {
            if (r.type == ChatMessageEvent::TYPING_MESSAGE_LOCAL)
                ++n;
            else
                texts.append(r.text);
        }
        QCOMPARE(n, notices);
        QCOMPARE(texts, sent);
        QCOMPARE(fieldText(), field);
    }

    // The send button, pressed where a participant presses it; hidden, it sends nothing.
    void sendButton_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("field");
        QTest::newRow("word") << " слово " << true << QStringList("слово") << "";
        QTest::newRow("blanks only") << "   " << true << QStringList() << "   ";
        QTest::newRow("empty") << "" << true << QStringList() << "";
        QTest::newRow("hidden button") << "слово" << false << QStringList() << "слово";
    }
    void sendButton()
    {
        QFETCH(QString, keys);
        QFETCH(bool, shown);
        QFETCH(QStringList, sent);
        QFETCH(QString, field);
        show();
        type(keys);
        Capturing capture({ChatMessageEvent::SEND_MESSAGE});
        QQuickItem *button = screen->find("sendButton");
        QVERIFY(button);
        QVERIFY(button->isVisible());
        button->setVisible(shown);
        QTest::mouseClick(&screen->window, Qt::LeftButton, {}, centre(button));
        QStringList texts;
        for (const Raised &r : raised())
            texts.append(r.text);
        QCOMPARE(texts, sent);
        QCOMPARE(fieldText(), field);
    }

    // The send button, with no size of its own, measures at least 110 x 110 units.
    void sendButtonMinimumSize_data()
    {
        QTest::addColumn<double>("unit");
        QTest::newRow("unit 1") << 1.0;
        QTest::newRow("unit 0.5") << 0.5;
    }
    void sendButtonMinimumSize()
    {
        QFETCH(double, unit);
        screen = std::make_unique<ScreenWindow>(engine, "ChatView { unit: " + QByteArray::number(unit) + " }",
                                                QSize(700, 900));
        QVERIFY(QTest::qWaitForWindowExposed(&screen->window));
        QQuickItem *button = screen->find("sendButton");
        QVERIFY(button);
        QVERIFY2(button->width() >= 110 * unit && button->height() >= 110 * unit,
                 qPrintable(QStringLiteral("%1 x %2").arg(button->width()).arg(button->height())));
    }
};

ZV_TEST_MAIN_ON_XVFB(TestChatView, onX)
#include "tst_chatview.moc"
