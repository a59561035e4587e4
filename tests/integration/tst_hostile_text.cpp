// Hostile texts from the room service against the shown screens: chat lines and text boxes
// stay within their bounds, the GUI thread keeps taking its events, the client answers the
// server at once afterwards, and what the texts cost is given back.
#include "JoinFixture.h"
#include "Memory.h"
#include "ScreenFixture.h"

#include "view/chat/ChatViewBase.h"
#include "presentation/RichTextItem.h"
#include "framework/BindableList.h"
#include "presentation/TextBox.h"
#include "vo/ChatMessage.h"

#include <QElapsedTimer>
#include <QTextDocument>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>

Q_IMPORT_QML_PLUGIN(Zelvane_ViewPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_ModelPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_PresentationPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_ControlsPlugin)

namespace {

// The bounds a line holds to: its text, the time and the name, each cut with a mark; a
// character with its marks; the nesting of direction controls; the text of a text box.
constexpr qsizetype kTextChars = 65536;
constexpr qsizetype kNameChars = 256;
constexpr qsizetype kLineChars = kTextChars + 64 + kNameChars + 16;
constexpr qsizetype kClusterUnits = 32;
constexpr int kBidiDepth = 125;
constexpr qsizetype kTextBoxChars = 16384 + 8;

// The longest time the GUI thread went without taking its events while the watch lived.
class StallWatch
{
public:
    StallWatch()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_longest = std::max(m_longest, m_since.restart()); });
        m_since.start();
        m_timer.start();
    }
    qint64 longest() { return std::max(m_longest, m_since.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

QString repeated(const QString &unit, qsizetype count)
{
    QString out;
    out.reserve(unit.size() * count);
    for (qsizetype i = 0; i < count; ++i)
        out += unit;
    return out;
}

QString words(qsizetype size)
{
    QString out = repeated(QStringLiteral("слово word "), size / 11 + 1);
    out.truncate(size);
    return out;
}

quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG that declares 100,000 x 100,000 pixels and holds a few rows of them.
QByteArray pngBomb()
{
    auto chunk = [](const char *kind, const QByteArray &data) {
        QByteArray body = QByteArray(kind) + data;
        QByteArray out;
        QDataStream s(&out, QIODevice::WriteOnly);
        s << quint32(data.size());
        out += body;
        QDataStream t(&out, QIODevice::Append);
        t << crc32(body);
        return out;
    };
    QByteArray header;
    QDataStream h(&header, QIODevice::WriteOnly);
    h << quint32(100000) << quint32(100000) << quint8(8) << quint8(6) << quint8(0) << quint8(0) << quint8(0);
    const QByteArray rows = qCompress(QByteArray(400001 * 4, '\0')).mid(4); // zlib stream
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", rows)
        + chunk("IEND", {});
}

// Units of the longest character (a base with its marks) of a text.
qsizetype longestCluster(const QString &text)
{
    qsizetype longest = 0, current = 0;
    for (const QChar c : text) {
        const bool mark = c.category() == QChar::Mark_NonSpacing || c.category() == QChar::Mark_Enclosing
            || c.category() == QChar::Mark_SpacingCombining;
        current = mark ? current + 1 : 1;
        longest = std::max(longest, current);
    }
    return longest;
}

// Direction embeddings, overrides and isolates open at the end of a text, and the deepest.
struct BidiNesting
{
    int open = 0;
    int deepest = 0;
};

BidiNesting bidiNesting(const QString &text)
{
    BidiNesting n;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if ((u >= 0x202A && u <= 0x202E && u != 0x202C) || (u >= 0x2066 && u <= 0x2068))
            n.deepest = std::max(n.deepest, ++n.open);
        else if ((u == 0x202C || u == 0x2069) && n.open > 0)
            --n.open;
    }
    return n;
}

QString plainOf(const QString &html)
{
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText();
}

} // namespace

class TestHostileText : public JoinFixture
{
    Q_OBJECT

    QQmlEngine engine;
    std::unique_ptr<ScreenWindow> screen;
    qint64 baseline = 0; // held after a healthy join

    // The model keeps the messages as cut to their bounds.
    void modelHoldsBoundedMessages()
    {
        BindableList *messages = model()->chatMessages();
        QVERIFY(messages);
        for (int i = 0; i < messages->length(); ++i) {
            const ChatMessagePtr m = messages->at<ChatMessage>(i);
            QVERIFY(m);
            QVERIFY2(m->text.size() <= kTextChars, qPrintable(QString::number(m->text.size())));
            QVERIFY2(m->senderName.size() <= kNameChars, qPrintable(QString::number(m->senderName.size())));
        }
    }

    ChatViewBase *chatView() const { return screen->find<ChatViewBase>("chatView"); }

    QQuickItem *chatList() const { return screen->find("chatText"); }

    // The display has made the transcript's last row.
    bool lastRowMade()
    {
        QQuickItem *list = chatList();
        const int rows = chatView()->transcript()->rowCount();
        if (!list || rows == 0)
            return false;
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item),
                                  Q_ARG(int, rows - 1));
        return item && item->isVisible();
    }

    TextBox *textBox(const QString &id) const
    {
        for (TextBox *box : screen->root->findChildren<TextBox *>()) {
            if (box->cid() == id)
                return box;
        }
        return nullptr;
    }

    void showTab(int index)
    {
        auto *tabBar = screen->find("tabBar");
        QVERIFY(tabBar);
        tabBar->setProperty("currentIndex", index);
        QTRY_VERIFY(screen->find(index == 0 ? "chatTab" : "presentationTab")->isVisible());
    }

    void join(int tab)
    {
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        invoke("demo-student");
        WAIT_STATE("ConferenceState");
        showTab(tab);
        QVERIFY(answersAServerCall());
        QTest::qWait(300);
    }

    // Within 5 s the client holds at most 50 MB above the join.
    void heldWithinBound(qint64 joined)
    {
        if (!testmemory::measurable())
            return;
        double held = 0;
        QTRY_VERIFY2_WITH_TIMEOUT((held = double(testmemory::residentBytes() - joined) / (1 << 20)) <= 50,
                                  qPrintable(QStringLiteral("%1 MB above the join").arg(held)), 5000);
        qInfo("%.1f MB held above the join", held);
    }

    // Each call of a list sent at once: the client takes them in order.
    void callAll(const QString &method, const QJsonArray &argsList)
    {
        const QJsonValue sent = rs->post(
            "/call",
            QJsonObject{
                {"client", "all"}, {"method", method}, {"argsList", argsList}, {"expectResult", false}});
        QVERIFY2(!sent.isUndefined(), qPrintable(rs->errorString()));
    }

private slots:
    void initTestCase()
    {
        promptAttempts = 3;
        setUpApp();
        model()->setUser(UserPtr::create());
        const QVariantMap properties{{QStringLiteral("app"), QVariant::fromValue<QObject *>(app.get())}};
        screen = std::make_unique<ScreenWindow>(engine, "App { }", QSize(768, 1280), properties);
        QVERIFY(screen->root);
        QVERIFY(QTest::qWaitForWindowExposed(&screen->window));
        QVERIFY(chatView());
        join(0);
        baseline = testmemory::residentBytes();
        tearDownService();
    }
    void cleanup() { tearDownService(); }
    void cleanupTestCase()
    {
        screen.reset();
        app.reset();
    }

    void chatMessages_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        const QString megabyte = words(1 << 20);
        const QString pngUrl = QStringLiteral("data:image/png;base64,")
            + QString::fromLatin1(pngBomb().toBase64());
        QTest::newRow("20 messages with 1 MB names and 1 MB texts") << 20 << megabyte << megabyte;
        QTest::newRow("one 262,144-character word") << 1 << "Гость" << QString(262144, u'ж');
        QTest::newRow("1,048,576 characters") << 1 << "Гость" << megabyte;
        QTest::newRow("tables nested 3,000 deep")
            << 1 << "Гость" << repeated("<table><tr><td>", 3000) + "x" + repeated("</td></tr></table>", 3000);
        QTest::newRow("lists 10,000 deep") << 1 << "Гость" << repeated("<ul><li>", 10000) + "x";
        QTest::newRow("100,000 <b>") << 1 << "Гость" << repeated("<b>", 100000) + "x";
        QTest::newRow("img at other hosts, file://, a PNG bomb")
            << 1 << "<img src=\"file:///etc/passwd\">"
            << repeated("<img src=\"http://127.0.0.1:%1/other-host.png\"><img src=\"file:///etc/passwd\"> ",
                        2000)
                + "<img src=\"" + pngUrl + "\">";
        QTest::newRow("huge font sizes")
            << 1 << "Гость"
            << repeated("<font size=\"100000\" style=\"font-size:100000px\">big</font> ", 10000);
        QTest::newRow("wide tables") << 1 << "Гость"
                                     << "<table><tr>" + repeated("<td>cell</td>", 20000) + "</tr></table>";
        QTest::newRow("RTL overrides") << 1 << (QChar(0x202E) + QStringLiteral("evil"))
                                       << repeated((QChar(0x202E) + QStringLiteral("abc ")), 10000);
        QTest::newRow("10,000 nested isolates")
            << 1 << "Гость" << repeated((QChar(0x2067) + QStringLiteral("a")), 10000);
        QTest::newRow("50,000 combining marks") << 1 << "Гость" << u'a' + QString(50000, QChar(0x301));
    }

    // Hostile chat messages, shown in the chat tab: each line within its bounds, and markup in
    // them stays text that loads nothing.
    void chatMessages()
    {
        QFETCH(int, count);
        QFETCH(QString, name);
        QFETCH(QString, text);
        join(0);
        const int linesBefore = chatView()->transcript()->length();
        const qint64 joined = testmemory::residentBytes();
        text.replace(QStringLiteral("%1"), QString::number(rs->portalPort()));
        {
            StallWatch watch;
            // One call each, so that the test's own JSON of them stays small.
            for (int i = 0; i < count; ++i)
                callAll("ReceiveMessage",
                        QJsonArray{
                            QJsonArray{RoomService::record("ChatMessage",
                                                           {{"ID", QStringLiteral("m%1").arg(i)},
                                                            {"senderId", QStringLiteral("guest-%1").arg(i)},
                                                            {"senderName", name},
                                                            {"time", "10:00"},
                                                            {"text", text}})}});
            QVERIFY(answersAServerCall());
            QTRY_COMPARE_WITH_TIMEOUT(chatView()->transcript()->length(), linesBefore + count, 60000);
            QTRY_VERIFY_WITH_TIMEOUT(lastRowMade(), 60000);
            QTest::qWait(200);
            qInfo("the GUI thread stalled for at most %lld ms", watch.longest());
            QVERIFY2(watch.longest() < 1000,
                     qPrintable(QStringLiteral("the GUI thread stalled for %1 ms").arg(watch.longest())));
        }
        QVERIFY(answersPromptly());

        const QStringList lines = chatView()->transcript()->lines();
        for (int i = linesBefore; i < lines.size(); ++i) {
            const QString line = plainOf(lines.at(i));
            QVERIFY2(line.size() <= kLineChars, qPrintable(QString::number(line.size())));
            QVERIFY(line.startsWith(QStringLiteral("[10:00] ")));
            QVERIFY(longestCluster(line) <= kClusterUnits);
            const BidiNesting bidi = bidiNesting(line);
            QCOMPARE(bidi.open, 0);
            QVERIFY(bidi.deepest <= kBidiDepth);
            // The name turns nothing after it.
            const qsizetype nameEnd = line.indexOf(QStringLiteral(": "));
            QVERIFY(nameEnd > 0);
            QCOMPARE(bidiNesting(line.left(nameEnd)).open, 0);
        }
        for (const QJsonValue &request : rs->portalRequests())
            QVERIFY(!request.toObject().value("path").toString().contains("other-host"));
        modelHoldsBoundedMessages();
        heldWithinBound(joined);
    }

    // The room's chat at entry holds messages as large as one answer carries: the transcript is
    // made within the same bounds.
    void hostileChatAtRoomEntry()
    {
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        QJsonObject room = rs->get("/room").toObject();
        QVERIFY(!room.isEmpty());
        const QString megabyte = repeated(QStringLiteral("word "), (1 << 20) / 5);
        QJsonArray chat;
        for (int i = 0; i < 7; ++i)
            chat.append(RoomService::record("ChatMessage",
                                            {{"ID", QStringLiteral("m%1").arg(i)},
                                             {"senderId", QStringLiteral("guest-%1").arg(i)},
                                             {"senderName", megabyte},
                                             {"time", "10:00"},
                                             {"text", megabyte}}));
        room["chatData"] = chat;
        rs->setRoom(room);
        showTab(0);
        {
            StallWatch watch;
            invoke("demo-student");
            WAIT_STATE("ConferenceState");
            QTRY_COMPARE_WITH_TIMEOUT(chatView()->transcript()->length(), 7, 60000);
            QTRY_VERIFY_WITH_TIMEOUT(lastRowMade(), 60000);
            QTest::qWait(200);
            qInfo("the GUI thread stalled for at most %lld ms", watch.longest());
            QVERIFY2(watch.longest() < 1000,
                     qPrintable(QStringLiteral("the GUI thread stalled for %1 ms").arg(watch.longest())));
        }
        QVERIFY(answersPromptly());
        for (const QString &line : chatView()->transcript()->lines())
            QVERIFY2(plainOf(line).size() <= kLineChars, qPrintable(QString::number(plainOf(line).size())));
        modelHoldsBoundedMessages();
        heldWithinBound(baseline);
    }

    void textShapes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("a 1 MB text") << words(1 << 20);
        QTest::newRow("one 262,144-character word") << "<p>" + QString(262144, u'ж') + "</p>";
        QTest::newRow("tables nested 3,000 deep")
            << repeated("<table><tr><td>", 3000) + "x" + repeated("</td></tr></table>", 3000);
        QTest::newRow("lists 10,000 deep") << repeated("<ul><li>", 10000) + "x";
        QTest::newRow("100,000 <b>") << repeated("<b>", 100000) + "x";
        QTest::newRow("100,000 px fonts")
            << repeated("<font size=\"100000\"><span size=\"200\">", 50000) + "x";
        QTest::newRow("img at other hosts and file://") << repeated(
            "<img src=\"http://127.0.0.1:%1/other-host.png\"><img src=\"file:///etc/passwd\">", 5000);
        QTest::newRow("50,000 combining marks by entity") << "<p>a" + repeated("&#x301;", 50000) + "</p>";
        QTest::newRow("10,000 nested isolates") << repeated((QChar(0x2067) + QStringLiteral("a")), 10000);
    }

    // A hostile text shape on the shown slide: its text is laid out within its bounds.
    void textShapes()
    {
        QFETCH(QString, text);
        join(1);
        text.replace(QStringLiteral("%1"), QString::number(rs->portalPort()));
        const qint64 joined = testmemory::residentBytes();
        {
            StallWatch watch;
            callAll("DrawShape",
                    QJsonArray{QJsonArray{RoomService::record("TextBoxVO",
                                                              {{"ID", "hostile-text"},
                                                               {"x", 10},
                                                               {"y", 10},
                                                               {"width", 600},
                                                               {"height", 400},
                                                               {"text", text}})}});
            QVERIFY(answersAServerCall());
            QTRY_VERIFY_WITH_TIMEOUT(textBox("hostile-text"), 60000);
            QTRY_VERIFY_WITH_TIMEOUT(!textBox("hostile-text")->textElement()->image().isNull(), 60000);
            QTest::qWait(200);
            qInfo("the GUI thread stalled for at most %lld ms", watch.longest());
            QVERIFY2(watch.longest() < 1000,
                     qPrintable(QStringLiteral("the GUI thread stalled for %1 ms").arg(watch.longest())));
        }
        QVERIFY(answersPromptly());

        const QString rich = textBox("hostile-text")->textElement()->richText();
        QVERIFY(!rich.contains(QStringLiteral("<img"), Qt::CaseInsensitive));
        QVERIFY(!rich.contains(QStringLiteral("<table"), Qt::CaseInsensitive));
        const QString shown = textBox("hostile-text")->textElement()->plainText();
        QVERIFY2(shown.size() <= kTextBoxChars, qPrintable(QString::number(shown.size())));
        QVERIFY(longestCluster(shown) <= kClusterUnits);
        QVERIFY(bidiNesting(shown).deepest <= kBidiDepth);
        QCOMPARE(bidiNesting(shown).open, 0);
        for (const QJsonValue &request : rs->portalRequests())
            QVERIFY(!request.toObject().value("path").toString().contains("other-host"));
        heldWithinBound(joined);
    }
};

ZV_TEST_MAIN(TestHostileText)
#include "tst_hostile_text.moc"
