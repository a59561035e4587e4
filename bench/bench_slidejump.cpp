// A slide jump on the whiteboard: the shapes list is emptied and refilled with 1,000
// records, as the slide jump command does, and the time runs until the window has
// rendered and swapped the frame that shows them. Run on an offscreen window by default
// (QT_QPA_PLATFORM=xcb under Xvfb for GL: the offscreen software renderer repaints only
// what changed, so its unchanged redraw draws nothing). Figures are medians with their
// spread. A jump goes back and forth between two slides (the views of the slide left wait for
// its revisit), or with visit:1 to a slide never shown before. SlideJumpVsPeers interleaves, round by round, the jump, an unchanged redraw of
// the same slide (what the renderer alone costs) and the same jump in a plain QML scene
// (a Rectangle per vector shape, a rich Text per text box, made anew from the records) and,
// when chromium is on PATH and DISPLAY is set, in Chromium's SVG (ChromiumSvgPeer.h), all on
// the same display, timed to the swap. Chromium refuses llvmpipe and rasters and composites on the
// CPU; made to raster on llvmpipe as the whiteboard does, it is far slower, and is shown beside.
// Beside them, the vector documents drawn by the whiteboard's
// renderer and, as the peer, by QtSvg (which ignores their clip paths).
#include "framework/BindableList.h"
#include "model/DataLocator.h"
#include "presentation/SVGShape.h"
#include "presentation/TextBox.h"
#include "presentation/VectorDrawing.h"
#include "presentation/WhiteBoard.h"
#include "vo/VO.h"
#include "vo/graphics/SVGVO.h"
#include "vo/graphics/TextBoxVO.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTimer>
#include <QSvgRenderer>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "ChromiumSvgPeer.h"

#include <atomic>

namespace {

enum Mix { Mixed, VectorsOnly, TextsOnly };

const QStringList kClosed = {SVGShape::RECTANGLE, SVGShape::ELLIPSE, SVGShape::TRIANGLE, SVGShape::STAR,
                             SVGShape::HEXAGON};

// One slide's records: positions, sizes and colours differ from shape to shape, so every
// vector document is its own.
QVariantList slide(int count, Mix mix, quint32 seed)
{
    QRandomGenerator rng(seed);
    QVariantList out;
    for (int i = 0; i < count; ++i) {
        const double x = rng.bounded(640), y = rng.bounded(480);
        const double w = 30 + rng.bounded(90), h = 30 + rng.bounded(90);
        int kind = mix == VectorsOnly ? rng.bounded(10) % 7 : (mix == TextsOnly ? 9 : rng.bounded(10));
        if (kind <= 4 || kind == 5 || kind == 6) {
            auto r = SVGVOPtr::create();
            r->ID = QStringLiteral("s%1-%2").arg(seed).arg(i);
            r->shapeClassName = SVGShape::kShapeClassName;
            r->x = x;
            r->y = y;
            r->width = w;
            r->height = h;
            r->lineWidth = 1 + rng.bounded(4);
            r->lineColor = int(rng.generate() & 0xFFFFFF);
            r->fillStartColor = int(rng.generate() & 0xFFFFFF);
            r->fillEndColor = int(rng.generate() & 0xFFFFFF);
            r->opacity = 0.8;
            if (kind <= 4) {
                r->type = kClosed.at(kind);
            } else {
                r->type = SVGShape::CURVE;
                for (int p = 0; p < 16; ++p) {
                    auto point = PointVOPtr::create();
                    point->x = rng.bounded(int(w));
                    point->y = rng.bounded(int(h));
                    r->points.append(point);
                }
            }
            out.append(vo::toVariant(r));
        } else {
            auto r = TextBoxVOPtr::create();
            r->ID = QStringLiteral("t%1-%2").arg(seed).arg(i);
            r->shapeClassName = TextBox::kShapeClassName;
            r->x = x;
            r->y = y;
            r->width = 60 + w;
            r->height = 20 + h / 3;
            r->text = QStringLiteral("<P ALIGN=\"LEFT\"><FONT FACE=\"Arial\" SIZE=\"14\" COLOR=\"#333333\">"
                                     "<B>Пункт %1</B> текст слайда</FONT></P>")
                          .arg(i);
            out.append(vo::toVariant(r));
        }
    }
    return out;
}

// Waits for the frame of a window that shows the changes made after begin().
struct FrameClock
{
    QQuickWindow &window;
    // A number for each wait, and the number of the wait whose changes the render thread
    // last took in its sync and then swapped: a frame counts only when it was synchronised
    // after the changes it is to show, never a frame still on its way from before.
    std::atomic<int> wanted{0};
    std::atomic<int> synced{0};
    std::atomic<int> shown{0};
    std::atomic<int> frames{0};
    // Since the clock started, in nanoseconds: when the render thread last began and ended a
    // sync, and swapped a frame.
    QElapsedTimer since;
    std::atomic<qint64> syncBegan{0};
    std::atomic<qint64> syncEnded{0};
    std::atomic<qint64> swapped{0};

    explicit FrameClock(QQuickWindow &w)
        : window(w)
    {
        since.start();
        // On the render thread, while the GUI thread is blocked (sync) or free (swap).
        QObject::connect(
            &window, &QQuickWindow::beforeSynchronizing, &window,
            [this] {
                synced = wanted.load();
                syncBegan = since.nsecsElapsed();
            },
            Qt::DirectConnection);
        QObject::connect(
            &window, &QQuickWindow::afterSynchronizing, &window, [this] { syncEnded = since.nsecsElapsed(); },
            Qt::DirectConnection);
        QObject::connect(
            &window, &QQuickWindow::frameSwapped, &window,
            [this] {
                swapped = since.nsecsElapsed();
                shown = synced.load();
                ++frames;
                // Wakes the waiting GUI thread.
                QMetaObject::invokeMethod(
                    &window, [] {}, Qt::QueuedConnection);
            },
            Qt::DirectConnection);
    }

    void show()
    {
        window.resize(1280, 800);
        window.setColor(Qt::white);
        window.show();
        while (!window.isExposed())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        waitForFrame(begin());
    }

    // Starts a wait: what changes from here on is what the awaited frame shows.
    int begin() { return ++wanted; }

    // Until a frame synchronised after begin() has been swapped; false when none came
    // within 30 s. The GUI thread sleeps while it waits.
    bool waitForFrame(int wait)
    {
        window.update();
        QTimer tick; // wakes the loop to look at the clock
        tick.start(100);
        QElapsedTimer t;
        t.start();
        while (shown < wait && t.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        return shown >= wait;
    }
};

struct Stage
{
    QQuickWindow window;
    FrameClock clock{window};
    WhiteBoard *board = nullptr;
    BindableList list;
    // Of the list changes, the nanoseconds spent emptying the list, summed over the jumps.
    qint64 removed = 0;
    // Of the frames waited for, summed: from the list changes' end (or the wait's start) to
    // the sync (the views' polish, their drawing among it), the sync, and from it to the swap
    // (the render).
    qint64 polished = 0, synced = 0, rendered = 0;

    Stage()
    {
        board = new WhiteBoard(window.contentItem());
        board->setSize(QSizeF(720, 540));
        board->setScale(1280.0 / 720.0);
        board->setTransformOrigin(QQuickItem::TopLeft);
        board->setShapes(&list);
        clock.show();
    }

    // What the slide jump command does to the list, then until the frame is on screen.
    // Returns the nanoseconds spent on the list changes (the views' building).
    qint64 jump(const QVariantList &records)
    {
        const int wait = clock.begin();
        QElapsedTimer t;
        t.start();
        list.removeAll();
        removed += t.nsecsElapsed();
        for (const QVariant &r : records)
            list.addItem(r);
        const qint64 built = t.nsecsElapsed();
        return waitAndCount(wait) ? built : -1;
    }

    bool redraw() { return waitAndCount(clock.begin()); }

    bool waitAndCount(int wait)
    {
        const qint64 from = clock.since.nsecsElapsed();
        if (!clock.waitForFrame(wait))
            return false;
        polished += clock.syncBegan - from;
        synced += clock.syncEnded - clock.syncBegan;
        rendered += clock.swapped - clock.syncEnded;
        return true;
    }

    // The phases of the frames since `before` (a copy of the stage's sums) as counters, per
    // iteration.
    struct Phases
    {
        qint64 polished, synced, rendered;
    };
    Phases phases() const { return {polished, synced, rendered}; }
    void reportPhases(benchmark::State &state, const Phases &before) const
    {
        const auto perIteration = [](qint64 ns) {
            return benchmark::Counter(double(ns) / 1e6, benchmark::Counter::kAvgIterations);
        };
        state.counters["polish_ms"] = perIteration(polished - before.polished);
        state.counters["sync_ms"] = perIteration(synced - before.synced);
        state.counters["render_ms"] = perIteration(rendered - before.rendered);
    }
};

// The peer: the same slide as a plain QML scene, a Rectangle for each vector shape and a rich
// Text for each text box, in a window of the same size on the same renderer. A jump destroys
// the scene's items and makes new ones from the records.
struct QmlScene
{
    QQmlEngine engine;
    QQuickWindow window;
    FrameClock clock{window};
    QQuickItem *board = nullptr;
    QQmlComponent rectangle{&engine};
    QQmlComponent text{&engine};

    QmlScene()
    {
        rectangle.setData("import QtQuick\nRectangle { }\n", QUrl());
        text.setData("import QtQuick\nText { wrapMode: Text.Wrap; textFormat: Text.RichText }\n", QUrl());
        board = new QQuickItem(window.contentItem());
        board->setSize(QSizeF(720, 540));
        board->setScale(1280.0 / 720.0);
        board->setTransformOrigin(QQuickItem::TopLeft);
        clock.show();
    }

    void make(QQmlComponent &component, const QVariantMap &properties)
    {
        auto *item = qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties));
        if (!item)
            return;
        item->setParentItem(board);
        item->setParent(board);
    }

    bool jump(const QVariantList &records)
    {
        const int wait = clock.begin();
        for (QQuickItem *old : board->childItems())
            delete old;
        for (const QVariant &r : records) {
            const auto shape = vo::cast<ShapeVO>(r);
            const QVariantMap place{
                {"x", shape->x}, {"y", shape->y}, {"width", shape->width}, {"height", shape->height}};
            if (const auto box = vo::cast<TextBoxVO>(r)) {
                QVariantMap p = place;
                p.insert("text", box->text);
                make(text, p);
            } else if (const auto vector = vo::cast<SVGVO>(r)) {
                QVariantMap p = place;
                p.insert("color", QColor::fromRgb(QRgb(vector->fillStartColor)));
                p.insert("opacity", vector->opacity);
                p.insert("radius", vector->type == SVGShape::ELLIPSE ? vector->width / 2 : 0.0);
                make(rectangle, p);
            }
        }
        return clock.waitForFrame(wait);
    }
};

// Lives until the process ends: the window outlasts every benchmark, not the application.
Stage &stage()
{
    static Stage *s = new Stage;
    return *s;
}

void BM_SlideJump(benchmark::State &state)
{
    const int count = int(state.range(0));
    const Mix mix = Mix(state.range(1));
    const bool firstVisits = state.range(2) != 0;
    Stage &s = stage();
    // Two slides taken in turn, or a new slide each time (held by the list alone, so that
    // its views go once it is left).
    const QVariantList slides[2] = {slide(count, mix, 1), slide(count, mix, 2)};
    quint32 seed = 100;
    int turn = 0;
    s.jump(slides[1]);
    double built = 0;
    double deleted = 0;
    const int framesBefore = s.clock.frames;
    const qint64 removedBefore = s.removed;
    const Stage::Phases phasesBefore = s.phases();
    std::vector<double> jumps;
    for (auto _ : state) {
        const QVariantList unseen = firstVisits ? slide(count, mix, seed++) : QVariantList();
        QElapsedTimer t;
        t.start();
        const qint64 b = s.jump(firstVisits ? unseen : slides[turn]);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        jumps.push_back(t.nsecsElapsed() / 1e6);
        if (b < 0) {
            state.SkipWithError("no frame was rendered");
            break;
        }
        built += double(b);
        turn ^= 1;
        // Views taken out on the last jump go away before the next measurement.
        QElapsedTimer d;
        d.start();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        deleted += double(d.nsecsElapsed());
    }
    bench::reportSpread(state, "jump_ms", jumps);
    s.reportPhases(state, phasesBefore);
    state.counters["shapes"] = double(s.board->shapeViews().size());
    // Frames rendered per jump: 1 unless a view asks for more after its first.
    state.counters["frames"] = benchmark::Counter(double(s.clock.frames - framesBefore),
                                                  benchmark::Counter::kAvgIterations);
    // Of each jump, the part before the frame: emptying the list and building the views.
    state.counters["build_ms"] = benchmark::Counter(built / 1e6, benchmark::Counter::kAvgIterations);
    // Of it, emptying the list (taking the views out).
    state.counters["remove_ms"] = benchmark::Counter(double(s.removed - removedBefore) / 1e6,
                                                     benchmark::Counter::kAvgIterations);
    // After the frame, not timed: deleting the views taken out.
    state.counters["delete_ms"] = benchmark::Counter(deleted / 1e6, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SlideJump)
    ->ArgsProduct({{100, 1000}, {Mixed, VectorsOnly, TextsOnly}, {0, 1}})
    ->ArgNames({"shapes", "mix", "visit"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Beside the jump: the same slide drawn again with nothing changed, which is what the
// renderer alone costs for these shapes on this machine's GL.
void BM_Redraw(benchmark::State &state)
{
    Stage &s = stage();
    s.jump(slide(int(state.range(0)), Mix(state.range(1)), 1));
    const Stage::Phases phasesBefore = s.phases();
    std::vector<double> redraws;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (!s.redraw()) {
            state.SkipWithError("no frame was rendered");
            break;
        }
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        redraws.push_back(t.nsecsElapsed() / 1e6);
    }
    bench::reportSpread(state, "redraw_ms", redraws);
    s.reportPhases(state, phasesBefore);
}
BENCHMARK(BM_Redraw)
    ->ArgsProduct({{100, 1000}, {Mixed, VectorsOnly, TextsOnly}})
    ->ArgNames({"shapes", "mix"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Round by round on 1,000 mixed shapes: jumps on the whiteboard between two slides (each a
// revisit, as a presenter going back and forth: the views of the slide left wait for it),
// unchanged redraws of its slide, jumps in the plain QML scene, and jumps to slides never shown
// before, on a whiteboard of their own (first visits: every view built and drawn), each the
// median of a few; the ratios are per round.
void BM_SlideJumpVsPeers(benchmark::State &state)
{
    constexpr int kRounds = 5;
    constexpr int kPerRound = 5;
    const int count = int(state.range(0));
    Stage &s = stage();
    static QmlScene *scene = new QmlScene; // outlives the benchmarks, as the stage
    static Stage *firstVisits = new Stage;
    quint32 seed = 100;
    const QVariantList slides[2] = {slide(count, Mixed, 1), slide(count, Mixed, 2)};
    const auto median = [](std::vector<double> v) { return bench::spread(std::move(v)).median; };
    for (auto _ : state) {
        std::vector<double> jumps, redraws, qml, browser, browserFrame, browserGl, toRedraw, toQml, toBrowser,
            toBrowserGl, first, firstToRedraw;
        QString glName;
        int turn = 0;
        s.jump(slides[1]);
        scene->jump(slides[1]);
        for (int round = 0; round < kRounds; ++round) {
            std::vector<double> j, r, q, f;
            for (int i = 0; i < kPerRound; ++i, turn ^= 1) {
                QElapsedTimer t;
                t.start();
                if (s.jump(slides[turn]) < 0) {
                    state.SkipWithError("no frame was rendered");
                    return;
                }
                j.push_back(t.nsecsElapsed() / 1e6);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            for (int i = 0; i < kPerRound; ++i) {
                QElapsedTimer t;
                t.start();
                if (!s.redraw()) {
                    state.SkipWithError("no frame was rendered");
                    return;
                }
                r.push_back(t.nsecsElapsed() / 1e6);
            }
            for (int i = 0; i < kPerRound; ++i, turn ^= 1) {
                QElapsedTimer t;
                t.start();
                if (!scene->jump(slides[turn])) {
                    state.SkipWithError("no frame was rendered");
                    return;
                }
                q.push_back(t.nsecsElapsed() / 1e6);
            }
            for (int i = 0; i < kPerRound; ++i) {
                // Only the list holds the records: once left, the slide's views go.
                const QVariantList unseen = slide(count, Mixed, seed++);
                QElapsedTimer t;
                t.start();
                if (firstVisits->jump(unseen) < 0) {
                    state.SkipWithError("no frame was rendered");
                    return;
                }
                f.push_back(t.nsecsElapsed() / 1e6);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            const chromium::Jumps c = chromium::jumpTimes(slides[0], slides[1], kPerRound);
            const chromium::Jumps gl = chromium::jumpTimes(slides[0], slides[1], kPerRound,
                                                           chromium::Renderer::SameGl);
            jumps.push_back(median(j));
            redraws.push_back(median(r));
            qml.push_back(median(q));
            toRedraw.push_back(jumps.back() / redraws.back());
            toQml.push_back(jumps.back() / qml.back());
            first.push_back(median(f));
            firstToRedraw.push_back(first.back() / redraws.back());
            if (!c.presented.isEmpty()) {
                browser.push_back(median(std::vector<double>(c.presented.begin(), c.presented.end())));
                toBrowser.push_back(jumps.back() / browser.back());
            }
            if (!c.secondFrame.isEmpty())
                browserFrame.push_back(
                    median(std::vector<double>(c.secondFrame.begin(), c.secondFrame.end())));
            if (!gl.presented.isEmpty()) {
                browserGl.push_back(median(std::vector<double>(gl.presented.begin(), gl.presented.end())));
                toBrowserGl.push_back(jumps.back() / browserGl.back());
                glName = gl.webglRenderer;
            }
        }
        bench::reportSpread(state, "jump_ms", jumps);
        bench::reportSpread(state, "redraw_ms", redraws);
        bench::reportSpread(state, "qml_scene_ms", qml);
        bench::reportSpread(state, "to_redraw", toRedraw);
        bench::reportSpread(state, "to_qml_scene", toQml);
        bench::reportSpread(state, "first_visit_ms", first);
        bench::reportSpread(state, "first_visit_to_redraw", firstToRedraw);
        QString label = bench::ratioLabel("jump", toRedraw, 1.3, QStringLiteral("the unchanged redraw"))
            + QStringLiteral("; ")
            + bench::ratioLabel("jump", toQml, 0, QStringLiteral("the plain QML scene"))
            + QStringLiteral("; ")
            + bench::ratioLabel("first visit", firstToRedraw, 0, QStringLiteral("the unchanged redraw"))
            + QStringLiteral("; ");
        if (browser.empty()) {
            label += QStringLiteral("Chromium's SVG not run (no chromium on PATH or no DISPLAY)");
        } else {
            bench::reportSpread(state, "chromium_svg_ms", browser);
            bench::reportSpread(state, "to_chromium_svg", toBrowser);
            if (!browserFrame.empty())
                bench::reportSpread(state, "chromium_svg_second_raf_ms", browserFrame);
            label += bench::ratioLabel("jump", toBrowser, 0.5, QStringLiteral("Chromium's SVG, to its swap"));
            if (!browserGl.empty()) {
                bench::reportSpread(state, "chromium_svg_same_gl_ms", browserGl);
                bench::reportSpread(state, "to_chromium_svg_same_gl", toBrowserGl);
                label += QStringLiteral("; ")
                    + bench::ratioLabel("jump", toBrowserGl, 0,
                                        QStringLiteral("Chromium's SVG made to raster on ") + glName);
            }
        }
        state.SetLabel(label.toStdString());
    }
}
BENCHMARK(BM_SlideJumpVsPeers)->Arg(1000)->ArgName("shapes")->Iterations(1)->Unit(benchmark::kSecond);

// The vector documents of one slide, as built by the views.
QStringList documents(int count)
{
    QStringList out;
    for (const QVariant &v : slide(count, VectorsOnly, 3)) {
        SVGShape shape;
        shape.SetShapeData(vo::cast<ShapeVO>(v));
        out << shape.svgSource();
    }
    return out;
}

void BM_DrawDocuments_Whiteboard(benchmark::State &state)
{
    const QStringList docs = documents(int(state.range(0)));
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        for (const QString &d : docs) {
            const auto drawing = VectorDrawing::parse(d);
            image.fill(Qt::transparent);
            QPainter p(&image);
            drawing->render(p, QRectF(0, 0, 100, 100));
        }
    }
    state.counters["documents"] = double(docs.size());
}
BENCHMARK(BM_DrawDocuments_Whiteboard)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_DrawDocuments_QtSvg(benchmark::State &state)
{
    const QStringList docs = documents(int(state.range(0)));
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        for (const QString &d : docs) {
            QSvgRenderer renderer(d.toUtf8());
            image.fill(Qt::transparent);
            QPainter p(&image);
            renderer.render(&p, QRectF(0, 0, 100, 100));
        }
    }
    state.counters["documents"] = double(docs.size());
}
BENCHMARK(BM_DrawDocuments_QtSvg)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
