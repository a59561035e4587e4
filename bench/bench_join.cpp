// Join: from the invitation link to "ConferenceState" against the room service on
// loopback (demo room), with the client's own CPU time and the network round trips.
//
// Round trips counted: portal requests (HTTP), the RTMP handshake, every RTMP command
// that waits for an answer (connect, init.GetRoomData, ...) and the users_so join. The
// floor is about six: GetServerData (TCP + request), TCP connect to the media server,
// handshake, connect, and the room load with the shared object join in parallel.
#include "BenchSupport.h"
#include "adapters/CallbackAdapter.h"
#include "adapters/StateLog.h"
#include "controllers/AdminController.h"
#include "controllers/ChatController.h"
#include "controllers/DrawController.h"
#include "controllers/FilesController.h"
#include "controllers/MainController.h"
#include "controllers/PresentationController.h"
#include "controllers/RecordController.h"
#include "controllers/ZelvaneController.h"
#include "model/DataLocator.h"
#include "store/LocalStore.h"
#include "utils/Utils.h"
#include "vo/User.h"

#include "DropConnection.h"
#include "RoomService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

using bench::cpuSeconds;

// Runs the event loop (sleeping while idle, so the CPU figure is the client's own work)
// until done() holds or the time is up.
void spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QEventLoop loop;
    QTimer check;
    check.setInterval(1);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QObject::connect(DataLocator::getInstance(), &DataLocator::currentStateChanged, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (done())
        return;
    check.start();
    loop.exec();
}

void leave()
{
    DataLocator *m = DataLocator::getInstance();
    dropConnection(m);
    m->setAppInitialized(false);
    m->setUser(UserPtr::create());
    m->setCurrentState(QStringLiteral(""));
    spinUntil([] { return false; }, 50);
}

RoomService *g_rs = nullptr;

void BM_Join(benchmark::State &state)
{
    DataLocator *m = DataLocator::getInstance();
    const auto params = Utils::ParseUrl(
        g_rs->invitationLink(QStringLiteral("demo-room"), QStringLiteral("demo-student"))
            .mid(QStringLiteral("zelvane://").size()));
    // 0: RTMP accepted; 1: RTMP port closed, the ladder falls back to RTMPT.
    const bool tunnel = state.range(0) == 1;
    g_rs->setConnectBehaviour(tunnel ? QStringLiteral("down") : QStringLiteral("accept"),
                              QStringLiteral("accept"));
    double cpu = 0, http = 0, rtmp = 0, trips = 0;
    int n = 0;
    for (auto _ : state) {
        g_rs->resetRecords();
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        CallbackAdapter::getInstance()->ApplicationInit(params);
        spinUntil([m] { return m->currentState() == QLatin1String("ConferenceState"); }, 20000);
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        cpu += cpuSeconds() - cpu0;
        if (m->currentState() != QLatin1String("ConferenceState")) {
            state.SkipWithError("no conference");
            break;
        }
        state.SetIterationTime(seconds);

        const int portal = g_rs->portalRequests().size();
        int answered = 0;
        for (const QJsonValue &c : g_rs->calls())
            answered += c.toObject().value(QStringLiteral("txn")).toInt() > 0 ? 1 : 0;
        int soUse = 0;
        for (const QJsonValue &e : g_rs->events())
            soUse += e.toObject().value(QStringLiteral("event")).toString() == QLatin1String("client-so") ? 1
                                                                                                          : 0;
        soUse = qMin(soUse, 1); // the join's first exchange; updates come unasked
        http += portal;
        rtmp += answered + soUse;
        trips += portal + 1 /* handshake */ + answered + soUse;
        ++n;
        leave();
    }
    if (n) {
        state.counters["cpu_ms"] = cpu * 1000 / n;
        state.counters["http_requests"] = http / n;
        state.counters["rtmp_exchanges"] = rtmp / n;
        state.counters["round_trips"] = trips / n;
        state.counters["round_trip_floor"] = 6;
    }
}
BENCHMARK(BM_Join)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir stores;
    store::LocalStore::setBaseDirectory(stores.path());
    AdminController admin;
    ChatController chat;
    DrawController draw;
    FilesController files;
    PresentationController presentation;
    RecordController record;
    ZelvaneController zelvane;
    MainController main;
    StateLog::install();

    RoomService rs;
    if (!rs.start({}, true)) {
        fprintf(stderr, "room service: %s\n", qPrintable(rs.errorString()));
        return 1;
    }
    g_rs = &rs;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    leave();
    return 0;
}
