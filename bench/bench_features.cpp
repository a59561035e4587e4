// Feature commands on the model: a slide jump with 1,000 shapes, and chat messages
// appended to a long transcript (the cost per message should not grow with its length).
#include "controllers/ChatController.h"
#include "controllers/PresentationController.h"
#include "events/chat/ChatMessageEvent.h"
#include "events/presentation/PresentationEvent.h"
#include "events/presentation/SlideEvent.h"
#include "framework/BindableList.h"
#include "model/DataLocator.h"
#include "vo/Records.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

DataLocator *model() { return DataLocator::getInstance(); }

SlidePtr slideOf(const QString &id, int shapes)
{
    auto slide = SlidePtr::create();
    slide->ID = id;
    for (int i = 0; i < shapes; ++i) {
        auto shape = SVGVOPtr::create();
        shape->ID = QStringLiteral("%1-%2").arg(id).arg(i);
        shape->x = i;
        slide->shapes.append(shape);
    }
    return slide;
}

// A view that follows the list as the whiteboard does: it reads every added item.
struct Follower
{
    qint64 seen = 0;
    void attach(BindableList *list)
    {
        QObject::connect(list, &BindableList::collectionChanged, list,
                         [this](const CollectionChange &change) { seen += change.items.size(); });
    }
};

void BM_SlideJump(benchmark::State &state)
{
    const int shapes = int(state.range(0));
    PresentationController controller;
    model()->setCachePresentationImages(false);
    auto presentation = PresentationPtr::create();
    presentation->slides = {slideOf(QStringLiteral("a"), shapes), slideOf(QStringLiteral("b"), shapes)};
    presentation->currentSlideId = QStringLiteral("a");
    PresentationEvent load(PresentationEvent::LOAD, presentation);
    load.dispatch();
    Follower follower;
    follower.attach(model()->shapes());

    bool toB = true;
    for (auto _ : state) {
        SlideEvent jump(SlideEvent::JUMP, toB ? QStringLiteral("b") : QStringLiteral("a"));
        jump.dispatch();
        toB = !toB;
    }
    benchmark::DoNotOptimize(follower.seen);
    state.SetItemsProcessed(state.iterations() * shapes);
    state.counters["shapes"] = shapes;
    PresentationEvent close(PresentationEvent::CLOSE);
    close.dispatch();
}
BENCHMARK(BM_SlideJump)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Appends a batch of messages to a transcript that already holds range(0) messages; the
// batch is taken out again untimed, so the length stays put.
void BM_ChatAppend(benchmark::State &state)
{
    const int existing = int(state.range(0));
    constexpr int batch = 1000;
    ChatController controller;
    QVariantList transcript;
    for (int i = 0; i < existing; ++i) {
        auto m = ChatMessagePtr::create();
        m->text = QStringLiteral("сообщение %1").arg(i);
        transcript.append(vo::toVariant(m));
    }
    auto *list = new BindableList(transcript);
    model()->setChatMessages(list);
    Follower follower;
    follower.attach(list);

    QList<ChatMessagePtr> messages;
    for (int i = 0; i < batch; ++i) {
        auto m = ChatMessagePtr::create();
        m->text = QStringLiteral("новое %1").arg(i);
        messages.append(m);
    }
    for (auto _ : state) {
        for (const ChatMessagePtr &m : std::as_const(messages)) {
            ChatMessageEvent e(ChatMessageEvent::RECEIVE_MESSAGE, m);
            e.dispatch();
        }
        state.PauseTiming();
        for (int i = 0; i < batch; ++i)
            list->removeItemAt(list->length() - 1);
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(follower.seen);
    state.SetItemsProcessed(state.iterations() * batch);
    model()->setChatMessages(nullptr);
}
BENCHMARK(BM_ChatAppend)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
