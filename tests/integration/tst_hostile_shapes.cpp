// A room service that sends whiteboard shapes no real room sends: numbers that are no
// numbers, sizes beyond any screen, floods of shapes and points. The client shows the slide
// in a whiteboard on screen; after each input it still answers the server's calls promptly,
// holds little more than after a healthy join, and says in its log what it refused.
#include "JoinFixture.h"
#include "Memory.h"

#include "framework/BindableList.h"
#include "presentation/Shape.h"
#include "presentation/WhiteBoard.h"
#include "vo/graphics/ShapeGeometry.h"

#include <QJsonArray>
#include <QMutex>
#include <QQuickWindow>
#include <QScopeGuard>

#include <limits>

namespace {

// The warnings of "zelvane.state", kept for the test to read.
QMutex logLock;
QStringList stateWarnings;
QtMessageHandler previousHandler = nullptr;

void keepStateWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg && context.category && qstrcmp(context.category, "zelvane.state") == 0) {
        QMutexLocker locked(&logLock);
        stateWarnings.append(text);
        return;
    }
    previousHandler(type, context, text);
}

QStringList warningsSince(qsizetype from)
{
    QMutexLocker locked(&logLock);
    return stateWarnings.mid(from);
}

qsizetype warningCount()
{
    QMutexLocker locked(&logLock);
    return stateWarnings.size();
}

QJsonValue number(double v) { return RoomService::dbl(v); }

QJsonObject vector(const QString &id, const QString &type, QJsonObject fields = {})
{
    const QJsonObject defaults{{"ID", id},
                               {"type", type},
                               {"x", number(40)},
                               {"y", number(30)},
                               {"width", number(120)},
                               {"height", number(80)},
                               {"lineWidth", number(2)},
                               {"opacity", number(0.8)},
                               {"fillStartColor", 0x5A93E2},
                               {"fillEndColor", 0xD8E8FF},
                               {"lineColor", 0xE7243B}};
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        if (!fields.contains(it.key()))
            fields.insert(it.key(), it.value());
    }
    return RoomService::record("SVGVO", fields);
}

QJsonArray points(qsizetype count, double width, double height)
{
    QJsonArray out;
    for (qsizetype i = 0; i < count; ++i)
        out.append(RoomService::record(
            "PointVO", {{"x", number(width * double(i % 1000) / 1000)}, {"y", number(i % 2 ? height : 0)}}));
    return out;
}

QJsonObject curve(const QString &id, const QJsonArray &pts, double width, double height)
{
    return vector(id, "CURVE", {{"points", pts}, {"width", number(width)}, {"height", number(height)}});
}

QJsonObject textBox(const QString &id, double width, double height)
{
    return RoomService::record("TextBoxVO",
                               {{"ID", id},
                                {"x", number(20)},
                                {"y", number(20)},
                                {"width", number(width)},
                                {"height", number(height)},
                                {"text", "<p>Задача 1</p>"}});
}

QJsonObject picture(const QString &id, QJsonObject fields = {})
{
    fields.insert("ID", id);
    fields.insert("fileID", "slide-pic-1");
    return RoomService::record("ImageVO", fields);
}

const QStringList kVectorTypes{"Rectangle", "Ellipse", "Triangle", "Star", "Hexagon", "CURVE"};

// One record of every kind for every field that holds a number, that field at v.
QJsonArray everyKindAndField(double v)
{
    QJsonArray records;
    int n = 0;
    const QStringList common{"x", "y", "width", "height", "rotation"};
    for (const QString &type : kVectorTypes) {
        QStringList fields = common;
        fields << "lineWidth"
               << "opacity";
        if (type == "CURVE")
            fields << "point x"
                   << "point y";
        for (const QString &field : std::as_const(fields)) {
            const QString id = QStringLiteral("k%1").arg(n++);
            QJsonObject r = type == "CURVE" ? curve(id, points(50, 100, 60), 100, 60) : vector(id, type);
            if (field.startsWith("point ")) {
                QJsonArray pts = r.value("points").toArray();
                QJsonObject p = pts.at(7).toObject();
                p.insert(field.mid(6), number(v));
                pts.replace(7, p);
                r.insert("points", pts);
            } else {
                r.insert(field, number(v));
            }
            records.append(r);
        }
        // And one with every such field at v at once.
        QJsonObject all = type == "CURVE" ? curve(QStringLiteral("k%1").arg(n++), {}, 100, 60)
                                          : vector(QStringLiteral("k%1").arg(n++), type);
        for (const QString &field : std::as_const(fields)) {
            if (!field.startsWith("point "))
                all.insert(field, number(v));
        }
        if (type == "CURVE") {
            QJsonArray pts = points(50, 100, 60);
            for (qsizetype i = 0; i < pts.size(); ++i) {
                QJsonObject p = pts.at(i).toObject();
                p.insert("x", number(v));
                pts.replace(i, p);
            }
            all.insert("points", pts);
        }
        records.append(all);
    }
    for (const QString &field : common) {
        QJsonObject t = textBox(QStringLiteral("k%1").arg(n++), 200, 70);
        t.insert(field, number(v));
        records.append(t);
        QJsonObject p = picture(QStringLiteral("k%1").arg(n++));
        p.insert(field, number(v));
        records.append(p);
    }
    return records;
}

} // namespace

class TestHostileShapes : public JoinFixture
{
    Q_OBJECT

public:
    enum class Input { DrawEach, Slide, DrawFlood, UpdatesThenJumps };
    Q_ENUM(Input)

private:
    std::unique_ptr<QQuickWindow> window;
    WhiteBoard *board = nullptr;
    qint64 baseline = 0; // held after a healthy join

    void callAll(const QString &method, const QJsonArray &argsList)
    {
        rs->post("/call",
                 QJsonObject{
                     {"client", "all"}, {"method", method}, {"argsList", argsList}, {"expectResult", false}});
    }

    // Joins the demo room and waits until its first slide is on the whiteboard.
    void join()
    {
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        invoke("demo-student");
        WAIT_STATE("ConferenceState");
        QTRY_VERIFY_WITH_TIMEOUT(model()->shapes() && board->shapes() == model()->shapes(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!board->shapeViews().isEmpty(), 20000);
        QVERIFY(answersAServerCall());
        QTest::qWait(300);
    }

    // Within 5 s at most `bound` MB above what was held at `since`.
    void heldWithin(qint64 since, double bound)
    {
        if (!testmemory::measurable())
            return;
        double held = 0;
        QTRY_VERIFY2_WITH_TIMEOUT((held = double(testmemory::residentBytes() - since) / (1 << 20)) <= bound,
                                  qPrintable(QStringLiteral("%1 MB above the join").arg(held)), 5000);
        qInfo("%.1f MB held above the join", held);
    }

    static QJsonObject presentationOf(const QJsonArray &shapes)
    {
        const QJsonArray slides{RoomService::record("Slide", {{"ID", "h-1"}, {"shapes", shapes}}),
                                RoomService::record("Slide", {{"ID", "h-2"}, {"shapes", QJsonArray{}}})};
        return RoomService::record(
            "Presentation", {{"ID", "h"}, {"name", "H"}, {"slides", slides}, {"currentSlideId", "h-1"}});
    }

private slots:
    void initTestCase()
    {
        promptWaitMs = 20000;
        previousHandler = qInstallMessageHandler(keepStateWarnings);
        setUpApp();
        window = std::make_unique<QQuickWindow>();
        window->resize(1000, 700);
        board = new WhiteBoard(window->contentItem());
        board->setSize(QSizeF(720, 540));
        board->setScale(1.25);
        connect(model(), &DataLocator::shapesChanged, board, [this] { board->setShapes(model()->shapes()); });
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        join();
        baseline = testmemory::residentBytes();
        QVERIFY(baseline > 0);
        tearDownService();
    }
    void cleanup() { tearDownService(); }
    void cleanupTestCase()
    {
        window.reset();
        qInstallMessageHandler(previousHandler);
    }

    void hostileShapes_data()
    {
        QTest::addColumn<Input>("input");
        QTest::addColumn<QJsonArray>("records");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("logged");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();

        QTest::newRow("a rectangle of width NaN")
            << Input::DrawEach << QJsonArray{vector("r", "Rectangle", {{"width", number(nan)}})} << 0
            << "width NaN taken as 0";
        const QList<QPair<const char *, double>> values{{"NaN", nan},        {"Infinity", inf},
                                                        {"-Infinity", -inf}, {"1e308", 1e308},
                                                        {"-1e308", -1e308},  {"5e-324", 5e-324}};
        for (const auto &[name, v] : values)
            QTest::addRow("every kind and field %s", name)
                << Input::DrawEach << everyKindAndField(v) << 0 << (v == 5e-324 ? "" : " taken as ");
        QTest::newRow("a text 20000 x 20000")
            << Input::DrawEach << QJsonArray{textBox("t", 20000, 20000)} << 0 << "";
        QTest::newRow("a text 100000 x 100000") << Input::DrawEach << QJsonArray{textBox("t", 100000, 100000)}
                                                << 0 << "width 100000 taken as 32768";
        QJsonArray huge;
        for (const double size : {1e5, 1e6, 1e9}) {
            for (const QString &type : kVectorTypes)
                huge.append(type == "CURVE"
                                ? curve("c", points(20, 100, 100), size, size)
                                : vector(type, type, {{"width", number(size)}, {"height", number(size)}}));
            huge.append(textBox("t", size, 100));
            huge.append(textBox("t", 100, size));
            huge.append(picture("p", {{"width", number(size)}, {"height", number(size)}}));
        }
        QTest::newRow("shapes 1e5, 1e6 and 1e9 wide and high")
            << Input::DrawEach << huge << 0 << "taken as 32768";
        QJsonArray negative;
        for (const QString &type : kVectorTypes)
            negative.append(vector(type, type, {{"width", number(-300)}, {"height", number(-1e9)}}));
        negative.append(textBox("t", -500, -500));
        QTest::newRow("negative sizes") << Input::DrawEach << negative << 0 << "width -300 taken as 0";
        QTest::newRow("a free line 1e6 x 1e6")
            << Input::DrawEach << QJsonArray{curve("c", points(2000, 1e6, 1e6), 1e6, 1e6)} << 0
            << "width 1000000 taken as 32768";
        // A million points in one message of a few MB (count: the points of the free line).
        QTest::newRow("a free line of 1000000 points")
            << Input::DrawEach << QJsonArray{curve("c", {}, 700, 500)} << 1000000
            << "points 1000000 cut to 20000";

        QTest::newRow("a slide of 100000 vector shapes") << Input::Slide << QJsonArray{} << 100000
                                                         << QStringLiteral("%1 shapes beyond %2 dropped")
                                                                .arg(100000 - shapegeometry::kMaxShapeViews)
                                                                .arg(shapegeometry::kMaxShapeViews);
        QTest::newRow("50000 DrawShape")
            << Input::DrawFlood << QJsonArray{} << 50000
            << QStringLiteral("the slide holds %1 shapes").arg(shapegeometry::kMaxShapeViews);
        QTest::newRow("20000 UpdateShape, then 2000 slide jumps")
            << Input::UpdatesThenJumps << QJsonArray{} << 20000 << "";
    }

    // Each input ends bounded: a server call is answered within a second, within 5 s the
    // client holds at most 50 MB more than after joining, and what it refused is logged.
    void hostileShapes()
    {
        QFETCH(Input, input);
        QFETCH(QJsonArray, records);
        QFETCH(int, count);
        QFETCH(QString, logged);
        join();
        if (QTest::currentTestFailed())
            return;
        const qint64 joined = testmemory::residentBytes();
        const qsizetype logFrom = warningCount();

        switch (input) {
        case Input::DrawEach: {
            QJsonArray calls;
            for (QJsonValue r : std::as_const(records)) {
                // A free line of `count` points, a thousand of them sent again by reference.
                if (count > 0) {
                    QJsonObject line = r.toObject();
                    line.insert("points", QJsonObject{{"$repeat", points(1000, 700, 500)}, {"count", count}});
                    r = line;
                }
                calls.append(QJsonArray{r});
            }
            callAll("DrawShape", calls);
            break;
        }
        case Input::DrawFlood: {
            QJsonArray calls;
            for (int i = 0; i < count; ++i)
                calls.append(QJsonArray{vector(QStringLiteral("d%1").arg(i), kVectorTypes.at(i % 5),
                                               {{"x", number(i % 700)},
                                                {"y", number(i / 100)},
                                                {"width", number(24)},
                                                {"height", number(16)}})});
            callAll("DrawShape", calls);
            break;
        }
        case Input::Slide: {
            QJsonArray many;
            for (int i = 0; i < count; ++i)
                many.append(vector(QStringLiteral("v%1").arg(i), kVectorTypes.at(i % 5),
                                   {{"x", number(i % 700)},
                                    {"y", number(i / 200)},
                                    {"width", number(30)},
                                    {"height", number(20)}}));
            rs->callClient("onPresentationLoad", {presentationOf(many)});
            break;
        }
        case Input::UpdatesThenJumps: {
            callAll("DrawShape", {QJsonArray{vector("u", "Star")}});
            QVERIFY(answersAServerCall());
            QTest::qWait(300);
            const qint64 before = testmemory::residentBytes();
            // The calls' own text is gone before the client is measured.
            [&] {
                QJsonArray updates;
                for (int i = 0; i < count; ++i)
                    updates.append(QJsonArray{vector("u", "Star",
                                                     {{"x", number(i % 500)},
                                                      {"y", number(i % 300)},
                                                      {"width", number(50 + i % 400)},
                                                      {"height", number(40 + i % 300)},
                                                      {"rotation", number(i % 360)}})});
                callAll("UpdateShape", updates);
            }();
            QVERIFY(answersAServerCall(120000));
            [&] {
                QJsonArray jumps;
                for (int i = 0; i < 2000; ++i)
                    jumps.append(QJsonArray{QStringLiteral("slide-%1").arg(1 + i % 3)});
                callAll("onSlideJump", jumps);
            }();
            QVERIFY(answersAServerCall(120000));
            QVERIFY(answersPromptly());
            // Memory returns to where it was before the bursts.
            heldWithin(before, 30);
            break;
        }
        }
        QVERIFY(answersAServerCall(300000));
        QVERIFY(answersPromptly());
        QCOMPARE(model()->currentState(), QStringLiteral("ConferenceState"));
        QVERIFY(board->shapeViews().size() <= shapegeometry::kMaxShapeViews);
        for (Shape *view : board->shapeViews()) {
            for (const double v : {view->x(), view->y(), view->width(), view->height(), view->rotation()})
                QVERIFY2(std::isfinite(v) && std::abs(v) <= shapegeometry::kMaxSize, qPrintable(view->cid()));
        }
        heldWithin(joined, 50);
        if (!logged.isEmpty()) {
            const QStringList lines = warningsSince(logFrom);
            QVERIFY2(std::any_of(lines.cbegin(), lines.cend(),
                                 [&](const QString &l) { return l.contains(logged); }),
                     qPrintable(lines.mid(0, 5).join(u'\n')));
        }
    }
};

ZV_TEST_MAIN(TestHostileShapes)
#include "tst_hostile_shapes.moc"
