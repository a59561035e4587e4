// Participant list rebuild from the whole "users_so" data: managers and askers first, then
// raised hands, then everybody by name. A model listener reads every row after the reset,
// as a list view showing all participants would, so the notification cost is counted.
#include "BenchSupport.h"
#include "commands/application/CollationKeys.h"
#include "commands/application/UsersSyncCommand.h"
#include "events/UsersSyncEvent.h"
#include "framework/BindableList.h"
#include "model/DataLocator.h"
#include "support/SlotMap.h"
#include "vo/User.h"

#include <QAbstractItemModel>
#include <QCollator>
#include <QCoreApplication>
#include <QLocale>
#include <QRandomGenerator>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

DataLocator *model() { return DataLocator::getInstance(); }

// Lower-case entries and the letter yo are there on purpose for sorting: in code points capital yo
// comes before all other Russian capitals and small yo after all small letters, so plain
// comparison and collation give different orders.
const QStringList kRussianFirst = {
    QStringLiteral("Александр"), QStringLiteral("Мария"),  QStringLiteral("Дмитрий"),
    QStringLiteral("Елена"),     QStringLiteral("Сергей"), QStringLiteral("Ольга"),
    QStringLiteral("Юрий"),      QStringLiteral("ёжик"),   QStringLiteral("Наталья"),
    QStringLiteral("Ирина"),     QStringLiteral("андрей"), QStringLiteral("Татьяна")};
const QStringList kRussianLast = {
    QStringLiteral("Иванов"), QStringLiteral("Смирнова"), QStringLiteral("Кузнецов"),
    QStringLiteral("Попова"), QStringLiteral("Соколов"),  QStringLiteral("Лебедева"),
    QStringLiteral("Ёлкин"),  QStringLiteral("Щукина"),   QStringLiteral("Яковлев")};
// Mixed case and accented letters do the same for the Latin names.
const QStringList kLatinFirst = {QStringLiteral("John"), QStringLiteral("anna"), QStringLiteral("Peter"),
                                 QStringLiteral("Zoë"),  QStringLiteral("Mike"), QStringLiteral("Laura"),
                                 QStringLiteral("olga"), QStringLiteral("Émile")};
const QStringList kLatinLast = {QStringLiteral("Smith"),  QStringLiteral("Brown"),  QStringLiteral("Miller"),
                                QStringLiteral("Wilson"), QStringLiteral("Taylor"), QStringLiteral("Novak")};

// users_so data of n participants keyed by id: ~20 managers (lecturers), ~1% asking,
// ~10% raised hands, two thirds Russian names and a third Latin ones, with duplicates.
QVariantMap roomUsers(int n)
{
    // The seed depends on n alone, so a given size yields the same room in every run and results
    // stay comparable.
    QRandomGenerator rng(20261226u + quint32(n));
    const int managers = std::min(20, n);
    QVariantMap data;
    for (int i = 0; i < n; ++i) {
        auto u = UserPtr::create();
        // Eight hex digits padded with zeros: 42 becomes u0000002a. Two equal draws would share a
        // slot in the map and leave fewer than n participants, which the length checks in the
        // benchmarks would report; the fixed seed makes the outcome repeatable.
        u->ID = QStringLiteral("u%1").arg(rng.generate(), 8, 16, QLatin1Char('0'));
        // The draw is 0, 1 or 2, and two of the three values choose Russian.
        const bool russian = rng.bounded(3) != 0;
        const QStringList &first = russian ? kRussianFirst : kLatinFirst;
        const QStringList &last = russian ? kRussianLast : kLatinLast;
        // The suffix runs from 0 to 96. That allows 12 * 9 * 97 = 10,476 Russian and 8 * 6 * 97 =
        // 4,656 Latin names, so a room of 50,000 must contain duplicates and exercises the tie
        // handling of the sorts.
        u->username = first.at(rng.bounded(int(first.size()))) + QLatin1Char(' ')
            + last.at(rng.bounded(int(last.size()))) + QLatin1Char(' ') + QString::number(i % 97);
        if (i < managers) {
            u->setIsManager(true);
            u->roles = {QStringLiteral("lector")};
            // Of 20 managers, numbers 0, 5, 10 and 15 get the second role.
            if (i % 5 == 0)
                u->roles.append(QStringLiteral("admin"));
        } else {
            u->roles = {QStringLiteral("user")};
            if (rng.bounded(100) == 0)
                u->setAsking(true);
            // Emotion 1 is the raised hand that sorts first. The second draw happens only when the
            // first fails, so emotion 2 goes to about 9% of the ordinary users, not 10%.
            if (rng.bounded(10) == 0)
                u->emotion = 1;
            else if (rng.bounded(10) == 0)
                u->emotion = 2;
        }
        // The map orders its entries by ID, and the IDs are random, so whoever walks it meets
        // managers and names in no useful order and the sort has real work to do.
        data.insert(u->ID, vo::toVariant(u));
    }
    return data;
}

// Reads every row once the list has been reset, as a view showing everybody would.
struct Listener
{
    qint64 resets = 0;
    qint64 rowsRead = 0;
    void attach(QAbstractItemModel *list)
    {
        // The list is the connection's context, so the connection ends with the list. The handler
        // also captures this, so the list must not be reset once the Listener is gone.
        QObject::connect(list, &QAbstractItemModel::modelReset, list, [this, list] {
            ++resets;
            const int rows = list->rowCount();
            for (int r = 0; r < rows; ++r) {
                const QVariant v = list->data(list->index(r, 0), BindableList::ModelDataRole);
                // Adds 1 for a valid row and 0 otherwise, so the total reaches rows times resets
                // only if each row could be read.
                rowsRead += v.isValid();
            }
        });
    }
};

void setUpModel(const QVariantMap &data)
{
    // Our own participant is in the room too: the rebuild copies its asking flag.
    auto own = UserPtr::create();
    // Needs at least one participant, since an empty map has no last key. This is a separate
    // object that shares only the ID with the record in the data.
    own->ID = data.lastKey();
    model()->setUser(own);
    // Fresh lists for each set-up, so no rows or listeners carry over from an earlier benchmark.
    model()->setUsers(new BindableList);
    model()->setLectors(new BindableList);
}

void BM_UsersRebuild(benchmark::State &state)
{
    const int n = int(state.range(0));
    const QVariantMap room = roomUsers(n);
    const support::SlotMap data(room);
    setUpModel(room);
    Listener listener;
    listener.attach(model()->users());

    for (auto _ : state)
        UsersSyncCommand::rebuild(data);

    if (model()->users()->length() != n || model()->lectors()->length() != std::min(20, n)
        || listener.rowsRead != qint64(n) * listener.resets) {
        state.SkipWithError("rebuild gave the wrong lists");
        return;
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["resets"] = benchmark::Counter(double(listener.resets),
                                                  benchmark::Counter::kAvgIterations);
    state.counters["s_per_user"] = benchmark::Counter(
        double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // Each rebuild releases the previous list's items; let deferred deletes run.
    QCoreApplication::processEvents();
}
BENCHMARK(BM_UsersRebuild)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity();

// Users joining one by one, one shared-object message per slot, as a room fills: each
// message changes one slot, and the list takes in that one participant. The joining records
// are made before the joins are timed.
struct Joins
{
    QVariantMap all;
    std::vector<std::pair<QString, QVariant>> order;
};

// shuffled: false joins in the order of the slots' names, true in an order of its own (as ids arrive).
Joins joinsOf(int n, bool shuffled)
{
    Joins joins{roomUsers(n), {}};
    for (auto it = joins.all.constBegin(); it != joins.all.constEnd(); ++it)
        joins.order.emplace_back(it.key(), it.value());
    if (shuffled) {
        QRandomGenerator rng(7);
        std::shuffle(joins.order.begin(), joins.order.end(), rng);
    }
    return joins;
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A copy of a joining record made just before its join, as the shared object decodes each
// record right before the sync that brings it: its memory is near, not where the records made
// before all the joins lie.
QVariant freshCopy(const QVariant &value)
{
    const UserPtr from = vo::cast<User>(value);
    auto u = UserPtr::create();
    u->ID = QString(from->ID.constData(), from->ID.size());
    u->username = QString(from->username.constData(), from->username.size());
    u->roles = QStringList(from->roles.cbegin(), from->roles.cend());
    u->setIsManager(from->isManager());
    u->setAsking(from->asking());
    u->emotion = from->emotion;
    return vo::toVariant(u);
}

enum class Joining {
    Listed,   // into the shared object's data and the lists
    DataOnly, // into the shared object's data only, without the lists
    Fresh,    // as Listed, each record copied just before its join (the copy not timed)
};

// Seconds of the joins alone, into lists set up afresh; negative when the lists missed one.
// CPU time of the thread, or for Fresh, the steady clock's time of each join.
double timeJoins(const Joins &joins, Joining joining = Joining::Listed)
{
    QObject sharedObject; // the one sender of every sync
    setUpModel(joins.all);
    support::SlotMap data;
    UsersSyncCommand::rebuild(data, &sharedObject);
    const bool fresh = joining == Joining::Fresh;
    std::chrono::steady_clock::duration joined{};
    const double start = threadCpuSeconds();
    for (const auto &[id, made] : joins.order) {
        const QVariant value = fresh ? freshCopy(made) : made;
        const auto begin = fresh ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
        data.insert(id, value);
        if (joining == Joining::DataOnly) {
            benchmark::DoNotOptimize(data.find(id));
            continue;
        }
        UsersSyncEvent sync(
            UsersSyncEvent::USERS_SYNC, data,
            {QVariantMap{{QStringLiteral("code"), QStringLiteral("change")}, {QStringLiteral("name"), id}}},
            &sharedObject);
        UsersSyncCommand().execute(sync);
        if (fresh)
            joined += std::chrono::steady_clock::now() - begin;
    }
    const double seconds = fresh ? std::chrono::duration<double>(joined).count() : threadCpuSeconds() - start;
    const bool complete = joining == Joining::DataOnly || model()->users()->length() == joins.all.size();
    data.clear();
    QCoreApplication::processEvents();
    return complete ? seconds : -1;
}

void BM_UsersJoinOneByOne(benchmark::State &state)
{
    const int n = int(state.range(0));
    const Joins joins = joinsOf(n, state.range(1) == 1);
    for (auto _ : state) {
        const double seconds = timeJoins(joins);
        if (seconds < 0) {
            state.SkipWithError("the list missed joining users");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_UsersJoinOneByOne)
    ->ArgsProduct({{2000, 20000}, {0, 1}})
    ->ArgNames({"users", "shuffled"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// How the joins' time grows from 2,000 to 20,000 users, in interleaved rounds (2,000, 20,000,
// 2,000, ...) with one run of each size per round, so that neither size gets more chances at a
// quiet moment of the machine. The growth is the ratio of the two sizes' medians; its spread, the
// least and greatest ratio of one round. Beside it, the same slots put into the shared object's
// data alone, which grows with its memory only, and what the lists add to that; and the joins of
// records copied just before each join, which tells the growth of the data and lists from the
// cost of reading 20,000 records made long before.
void BM_UsersJoinGrowth(benchmark::State &state)
{
    constexpr int kRounds = 9;
    const bool shuffled = state.range(0) == 1;
    const Joins small = joinsOf(2000, shuffled), large = joinsOf(20000, shuffled);
    // Per kind of joining, one time of each size per round.
    struct Sizes
    {
        std::vector<double> small, large;
    };
    Sizes listed, data, fresh;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            for (auto [joining, times] :
                 {std::pair{Joining::Listed, &listed}, std::pair{Joining::DataOnly, &data},
                  std::pair{Joining::Fresh, &fresh}}) {
                const double a = timeJoins(small, joining), b = timeJoins(large, joining);
                if (a <= 0 || b <= 0) {
                    state.SkipWithError("the list missed joining users");
                    return;
                }
                times->small.push_back(a);
                times->large.push_back(b);
            }
        }
    }
    const auto perRound = [](const std::vector<double> &large, const std::vector<double> &small) {
        std::vector<double> ratios;
        for (size_t i = 0; i < large.size(); ++i)
            ratios.push_back(large[i] / small[i]);
        return ratios;
    };
    std::vector<double> listsSmall, listsLarge, smallMs, largeMs;
    for (size_t i = 0; i < listed.small.size(); ++i) {
        listsSmall.push_back(listed.small[i] - data.small[i]);
        listsLarge.push_back(listed.large[i] - data.large[i]);
        smallMs.push_back(listed.small[i] * 1e3);
        largeMs.push_back(listed.large[i] * 1e3);
    }
    // The median of one size's times over the other's, with the least and greatest ratio of a
    // single round beside it.
    struct Growth
    {
        double min, medians, max;
    };
    const auto growth = [&perRound](const std::vector<double> &large, const std::vector<double> &small) {
        const std::vector<double> ratios = perRound(large, small);
        const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
        return Growth{*lo, bench::spread(large).median / bench::spread(small).median, *hi};
    };
    const auto report = [&state](const std::string &name, const Growth &g) {
        state.counters[name] = g.medians;
        state.counters[name + "_min"] = g.min;
        state.counters[name + "_max"] = g.max;
    };
    bench::reportSpread(state, "ms_2000", smallMs);
    bench::reportSpread(state, "ms_20000", largeMs);
    report("data_only_x", growth(data.large, data.small));
    report("lists_only_x", growth(listsLarge, listsSmall));
    report("fresh_records_x", growth(fresh.large, fresh.small));
    const Growth joins = growth(listed.large, listed.small);
    report("joins_20000_over_2000", joins);
    state.SetLabel(
        QStringLiteral("joins_20000_over_2000 = %1x the time of 2,000 (10x the users; ratio of "
                       "medians; per-round min %2, max %3; %4 interleaved rounds); goal <= 12.00x, %5")
            .arg(joins.medians, 0, 'f', 2)
            .arg(joins.min, 0, 'f', 2)
            .arg(joins.max, 0, 'f', 2)
            .arg(listed.small.size())
            .arg(joins.medians <= 12.0 ? "met" : "NOT met")
            .toStdString());
}
BENCHMARK(BM_UsersJoinGrowth)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("shuffled")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The shared object's data beside a QVariantMap doing the same work, in interleaved rounds: n
// slots arrive one by one, each taking the value it replaces, and the sync finds each again.
void BM_SlotDataBesideMap(benchmark::State &state)
{
    const Joins joins = joinsOf(int(state.range(0)), true);
    const auto least = [&joins](auto &&join) {
        double best = 1e9;
        for (int run = 0; run < 3; ++run) {
            const double start = threadCpuSeconds();
            join();
            best = std::min(best, threadCpuSeconds() - start);
        }
        return best;
    };
    std::vector<double> ratios, slotMs, mapMs;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            const double slotData = least([&joins] {
                support::SlotMap data;
                for (const auto &[id, value] : joins.order) {
                    benchmark::DoNotOptimize(data.exchange(id, value));
                    benchmark::DoNotOptimize(data.find(id));
                }
            });
            const double map = least([&joins] {
                QVariantMap data;
                for (const auto &[id, value] : joins.order) {
                    benchmark::DoNotOptimize(data.value(id));
                    data.insert(id, value);
                    benchmark::DoNotOptimize(data.constFind(id));
                }
            });
            ratios.push_back(slotData / map);
            slotMs.push_back(slotData * 1e3);
            mapMs.push_back(map * 1e3);
        }
    }
    bench::reportSpread(state, "slot_data_ms", slotMs);
    bench::reportSpread(state, "map_ms", mapMs);
    bench::reportSpread(state, "slot_data_over_map", ratios);
}
BENCHMARK(BM_SlotDataBesideMap)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Where the time goes: only the name sort the rebuild does (raised hands first, then the
// locale's case-sensitive collation), on the same records. Arg 1 picks the name order:
// 0 collator compare, 1 precomputed collator sort keys, 2 plain code-point compare (a floor,
// not a valid order for the list), 3 the key bytes in one buffer compared by std::sort, 4 the
// same keys radix-sorted as the rebuild sorts them.
void BM_NameSortOnly(benchmark::State &state)
{
    const int n = int(state.range(0));
    const int mode = int(state.range(1));
    const QVariantMap data = roomUsers(n);
    // The records are unpacked once, in ID order, and this list is never sorted itself, so each
    // iteration starts from the same order.
    QList<UserPtr> base;
    for (const QVariant &v : data)
        base.append(vo::cast<User>(v));
    QCollator collator{QLocale::system()};
    collator.setCaseSensitivity(Qt::CaseSensitive);
    // Takes the same locale as the collator above, so the modes that use collation are comparable.
    const CollationKeys keys{QLocale::system()};
    // Summed over all iterations and divided by their number at the end. Mode 4 adds nothing to
    // it, as its sort calls no comparison counted here.
    qint64 compares = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // This shares the data with base; the list of pointers is really copied at the first
        // non-const access, which falls into the timed part in each mode alike.
        QList<UserPtr> others = base;
        state.ResumeTiming();
        if (mode == 1) {
            struct Keyed
            {
                QCollatorSortKey key;
                UserPtr user;
            };
            std::vector<Keyed> keyed;
            keyed.reserve(others.size());
            for (const UserPtr &u : others)
                keyed.push_back({collator.sortKey(u->username), u});
            // Stable, so participants with equal names keep their ID order. Raised hands are
            // compared before the keys, as in the other comparing modes.
            std::stable_sort(keyed.begin(), keyed.end(), [&compares](const Keyed &a, const Keyed &b) {
                ++compares;
                const bool handA = a.user->emotion == 1;
                const bool handB = b.user->emotion == 1;
                if (handA != handB)
                    return handA;
                return a.key.compare(b.key) < 0;
            });
            // Overwriting in place loses nobody, because keyed holds its own reference to each
            // user.
            for (qsizetype i = 0; i < others.size(); ++i)
                others[i] = keyed[size_t(i)].user;
        } else if (mode == 4) {
            // One buffer takes the bytes of all keys. It may move while it grows, so its address
            // is passed to the sorts after the last append and not kept before.
            QByteArray bytes;
            std::vector<CollationKey> hands, rest;
            // Map a position within a group back to the position in others. If only user 2 of four
            // has a hand up, handIndex is {2} and restIndex is {0, 1, 3}. Splitting into groups
            // replaces the hand comparison, as the radix sort looks at keys alone.
            std::vector<quint32> handIndex, restIndex;
            for (qsizetype i = 0; i < others.size(); ++i) {
                const UserPtr &u = others[i];
                const bool hand = u->emotion == 1;
                (hand ? hands : rest).push_back(keys.append(u->username, bytes));
                (hand ? handIndex : restIndex).push_back(quint32(i));
            }
            QList<UserPtr> sorted;
            sorted.reserve(others.size());
            // The sort returns positions within the group, hence the step through handIndex. The
            // hands must be appended before the rest to come out on top.
            for (const quint32 i : sortedByKey(hands.data(), hands.size(), bytes.constData()))
                sorted.append(others[handIndex[i]]);
            for (const quint32 i : sortedByKey(rest.data(), rest.size(), bytes.constData()))
                sorted.append(others[restIndex[i]]);
            others = sorted;
        } else if (mode == 3) {
            struct Keyed
            {
                CollationKey key;
                // An index in place of the shared pointer keeps reference counting out of the
                // moves std::sort makes.
                quint32 index;
                bool hand;
            };
            QByteArray bytes;
            std::vector<Keyed> keyed;
            keyed.reserve(others.size());
            // The size before the push is the user's own position, so index counts 0, 1, 2 and so
            // on in the order of others.
            for (const UserPtr &u : others)
                keyed.push_back({keys.append(u->username, bytes), quint32(keyed.size()), u->emotion == 1});
            std::sort(keyed.begin(), keyed.end(), [&](const Keyed &a, const Keyed &b) {
                ++compares;
                if (a.hand != b.hand)
                    return a.hand;
                const int c = compare(a.key, b.key, bytes.constData());
                // std::sort is not stable, so equal keys fall back to the index: users 3 and 7
                // with the same name stay in that order, as the stable modes leave them.
                return c != 0 ? c < 0 : a.index < b.index;
            });
            QList<UserPtr> sorted;
            sorted.reserve(others.size());
            for (const Keyed &k : keyed)
                sorted.append(others[k.index]);
            others = sorted;
        } else {
            // Modes 0 and 2 share this sort and differ only in how two names are compared. Mode 0
            // has the collator work on both strings anew at each comparison, the cost that the
            // modes with prepared keys avoid.
            std::stable_sort(others.begin(), others.end(), [&](const UserPtr &a, const UserPtr &b) {
                ++compares;
                const bool handA = a->emotion == 1;
                const bool handB = b->emotion == 1;
                if (handA != handB)
                    return handA;
                return (mode == 0 ? collator.compare(a->username, b->username)
                                  : a->username.compare(b->username))
                    < 0;
            });
        }
        // Keeps the sorted result in use, so the compiler cannot drop the work.
        benchmark::DoNotOptimize(others.constData());
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["compares_per_user"] = double(compares) / double(state.iterations()) / n;
    // The whole iteration's time spread over its comparisons, so in modes 1 and 3 the cost of
    // building the keys is included.
    state.counters["s_per_compare"] = benchmark::Counter(double(compares) / double(state.iterations()),
                                                         benchmark::Counter::kIsIterationInvariantRate
                                                             | benchmark::Counter::kInvert);
}
BENCHMARK(BM_NameSortOnly)
    ->ArgsProduct({{500, 5000, 50000}, {0, 1, 2, 3, 4}})
    ->ArgNames({"users", "order"})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Collate as a Russian-speaking device does; the names mix Cyrillic and Latin.
    qputenv("LC_ALL", "ru_RU.UTF-8");
    QCoreApplication app(argc, argv);
    // The default applies to locales built without arguments. The sort benchmark asks for
    // QLocale::system() instead, which follows the environment set above, so both settings are
    // needed.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    benchmark::Initialize(&argc, argv);
    // A mistyped option ends the run with an error instead of being ignored.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
