// AMF decode and encode of a large room answer (participants, slides full of shapes, a
// long chat). The comparison is the same work on both sides: identical AMF0 bytes into Qt
// values (QVariantMap, QVariantList, QString, double, bool), by our reader and by librtmp's
// decoder followed by the conversion of its tree, in interleaved rounds. Beside it, our own
// figures: AMF3 into the client's typed records (the path a room answer takes), into the
// codec tests' record model, and encoding; librtmp's bare pointer walk is shown for
// reference only, since it neither decodes UTF-8 nor allocates values.
#include "TestRegistry.h"
#include "vo/Records.h"
#include "vo/Registry.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"

extern "C" {
#include <librtmp/amf.h>
}

namespace {

testrec::Registry &registry()
{
    static testrec::Registry *reg = [] {
        auto *r = new testrec::Registry;
        testrec::defineStandard(*r);
        return r;
    }();
    return *reg;
}

// 400 participants, 30 slides of 60 shapes (every fifth a video), 3,000 chat lines.
QVariant roomAnswer()
{
    auto &reg = registry();
    QVariantList users;
    QList<testrec::RecordPtr> people;
    for (int i = 0; i < 400; ++i) {
        auto u = reg.make("Person");
        u->set("ID", QStringLiteral("user-%1").arg(i));
        u->set("name", QStringLiteral("Участник %1").arg(i));
        u->set("roles",
               QVariantList{QStringLiteral("user"),
                            i % 50 == 0 ? QStringLiteral("lector") : QStringLiteral("guest")});
        u->set("emotion", i % 7);
        u->set("isManager", i % 50 == 0);
        people.append(u);
        users.append(testrec::toVariant(u));
    }
    QVariantList slides;
    for (int s = 0; s < 30; ++s) {
        auto slide = reg.make("Slide");
        slide->set("id", QStringLiteral("slide-%1").arg(s));
        slide->set("owner", testrec::toVariant(people.at(s * 50 % people.size())));
        QVariantList shapes;
        for (int k = 0; k < 60; ++k) {
            auto sh = reg.make(k % 5 == 4 ? "VideoShape" : "Shape");
            sh->set("id", QStringLiteral("shape-%1-%2").arg(s).arg(k));
            sh->set("x", 10.5 * k);
            sh->set("y", 7.25 * k);
            sh->set("color", 0x336699 + k);
            sh->set("visible", true);
            if (k % 5 == 4)
                sh->set("url", QStringLiteral("rtmp://127.0.0.1/vod/clip%1.flv").arg(k));
            shapes.append(testrec::toVariant(sh));
        }
        slide->set("shapes", shapes);
        slides.append(testrec::toVariant(slide));
    }
    QVariantList chat;
    for (int m = 0; m < 3000; ++m) {
        auto msg = reg.make("Message");
        const auto &from = people.at(m * 13 % people.size());
        msg->set("ID", QStringLiteral("msg-%1").arg(m));
        msg->set("text",
                 QStringLiteral("Сообщение номер %1: добрый день, коллеги, вопрос по слайду %2")
                     .arg(m)
                     .arg(m % 30));
        msg->set("senderId", from->get("ID"));
        msg->set("senderName", from->get("name"));
        msg->set("time", QStringLiteral("%1:%2").arg(10 + m / 600).arg(m % 60, 2, 10, QLatin1Char('0')));
        msg->set("isPrivate", m % 97 == 0);
        chat.append(testrec::toVariant(msg));
    }
    return QVariantMap{{"users", users},
                       {"slides", slides},
                       {"chat", chat},
                       {"roomName", QStringLiteral("Вебинар")},
                       {"isFree", false}};
}

// A record's fields as an anonymous object, for an AMF0 reader that knows no typed objects.
QVariant plain(const amf::ClassRegistry &reg, const QVariant &v)
{
    if (!reg.className(v).isEmpty()) {
        QVariantMap m;
        for (const QString &f : reg.fieldNames(v))
            m.insert(f, plain(reg, reg.field(v, f)));
        return m;
    }
    if (v.typeId() == QMetaType::QVariantList) {
        QVariantList l;
        for (const QVariant &i : v.toList())
            l.append(plain(reg, i));
        return l;
    }
    if (v.typeId() == QMetaType::QVariantMap) {
        QVariantMap m;
        const QVariantMap in = v.toMap();
        for (auto it = in.begin(); it != in.end(); ++it)
            m.insert(it.key(), plain(reg, it.value()));
        return m;
    }
    if (v.typeId() == QMetaType::Int)
        return double(v.toInt());
    return v;
}

const QVariant &answer()
{
    static const QVariant a = roomAnswer();
    return a;
}

const QByteArray &amf3Bytes()
{
    static const QByteArray b = [] {
        amf::Writer w(&registry());
        w.writeAmf3(answer());
        return w.take();
    }();
    return b;
}

const QByteArray &amf0Bytes()
{
    static const QByteArray b = [] {
        amf::Writer w;
        w.writeAmf0(plain(registry(), answer()));
        return w.take();
    }();
    return b;
}

// The same room in the client's records: 400 User, 30 Slide of 60 shapes (every fifth a
// VideoVO), 3,000 ChatMessage.
QVariant clientRoomAnswer()
{
    QVariantList users;
    QList<UserPtr> people;
    for (int i = 0; i < 400; ++i) {
        auto u = UserPtr::create();
        u->ID = QStringLiteral("user-%1").arg(i);
        u->username = QStringLiteral("Участник %1").arg(i);
        u->shortname = QStringLiteral("Уч. %1").arg(i);
        u->roles = {QStringLiteral("user"), i % 50 == 0 ? QStringLiteral("lector") : QStringLiteral("guest")};
        u->emotion = i % 7;
        u->setIsManager(i % 50 == 0);
        people.append(u);
        users.append(vo::toVariant(u));
    }
    QVariantList slides;
    for (int s = 0; s < 30; ++s) {
        auto slide = SlidePtr::create();
        slide->ID = QStringLiteral("slide-%1").arg(s);
        slide->name = QStringLiteral("Слайд %1").arg(s);
        slide->number = s;
        for (int k = 0; k < 60; ++k) {
            QSharedPointer<ShapeVO> sh;
            if (k % 5 == 4) {
                auto v = QSharedPointer<VideoVO>::create();
                v->source = QStringLiteral("rtmp://127.0.0.1/vod/clip%1.flv").arg(k);
                sh = v;
            } else {
                sh = QSharedPointer<ShapeVO>::create();
            }
            sh->ID = QStringLiteral("shape-%1-%2").arg(s).arg(k);
            sh->ownerId = people.at(s * 50 % people.size())->ID;
            sh->x = 10.5 * k;
            sh->y = 7.25 * k;
            sh->width = 100;
            sh->height = 50;
            slide->shapes.append(sh);
        }
        slides.append(vo::toVariant(slide));
    }
    QVariantList chat;
    for (int m = 0; m < 3000; ++m) {
        auto msg = ChatMessagePtr::create();
        const auto &from = people.at(m * 13 % people.size());
        msg->ID = QStringLiteral("msg-%1").arg(m);
        msg->text = QStringLiteral("Сообщение номер %1: добрый день, коллеги, вопрос по слайду %2")
                        .arg(m)
                        .arg(m % 30);
        msg->senderId = from->ID;
        msg->senderName = from->shortname;
        msg->time = QStringLiteral("%1:%2").arg(10 + m / 600).arg(m % 60, 2, 10, QLatin1Char('0'));
        msg->isPrivate = m % 97 == 0;
        chat.append(vo::toVariant(msg));
    }
    return QVariantMap{{"users", users},
                       {"slides", slides},
                       {"chat", chat},
                       {"roomName", QStringLiteral("Вебинар")},
                       {"isFree", false}};
}

const QVariant &clientAnswer()
{
    static const QVariant a = clientRoomAnswer();
    return a;
}

const QByteArray &clientAmf3Bytes()
{
    static const QByteArray b = [] {
        amf::Writer w(&vo::Registry::instance());
        w.writeAmf3(clientAnswer());
        return w.take();
    }();
    return b;
}

const QByteArray &clientAmf0Bytes()
{
    static const QByteArray b = [] {
        amf::Writer w;
        w.writeAmf0(plain(vo::Registry::instance(), clientAnswer()));
        return w.take();
    }();
    return b;
}

// Decodes the bytes once per iteration with `decode`, which says whether it got the room.
template <typename Decode>
void decodeLoop(benchmark::State &state, const QByteArray &b, Decode decode)
{
    for (auto _ : state)
        if (!decode(b))
            state.SkipWithError("decode failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * b.size());
    state.counters["answer_bytes"] = double(b.size());
}

// librtmp's AMF0 walk: every record an anonymous object.
bool librtmpWalk(const QByteArray &b)
{
    AMFObject obj;
    const int used = AMF_Decode(&obj, b.constData(), int(b.size()), 0);
    benchmark::DoNotOptimize(obj.o_props);
    AMF_Reset(&obj);
    return used == int(b.size());
}

QVariant fromLibrtmp(const AMFObjectProperty &p);

// An object's properties as a map by name, or, for a strict array, as a list.
QVariant fromLibrtmp(const AMFObject &o, bool list)
{
    if (list) {
        QVariantList l;
        l.reserve(o.o_num);
        for (int i = 0; i < o.o_num; ++i)
            l.append(fromLibrtmp(o.o_props[i]));
        return l;
    }
    QVariantMap m;
    for (int i = 0; i < o.o_num; ++i) {
        const AVal &name = o.o_props[i].p_name;
        m.insert(QString::fromUtf8(name.av_val, name.av_len), fromLibrtmp(o.o_props[i]));
    }
    return m;
}

QVariant fromLibrtmp(const AMFObjectProperty &p)
{
    switch (p.p_type) {
    case AMF_NUMBER:
        return p.p_vu.p_number;
    case AMF_BOOLEAN:
        return p.p_vu.p_number != 0;
    case AMF_STRING:
    case AMF_LONG_STRING:
        return QString::fromUtf8(p.p_vu.p_aval.av_val, p.p_vu.p_aval.av_len);
    case AMF_OBJECT:
    case AMF_ECMA_ARRAY:
        return fromLibrtmp(p.p_vu.p_object, false);
    case AMF_STRICT_ARRAY:
        return fromLibrtmp(p.p_vu.p_object, true);
    default:
        return {};
    }
}

// librtmp's decoder, then its tree as Qt values: the same result our AMF0 reader gives.
bool librtmpToQt(const QByteArray &b)
{
    AMFObject obj;
    const int used = AMF_Decode(&obj, b.constData(), int(b.size()), 0);
    const QVariant v = obj.o_num == 1 ? fromLibrtmp(obj.o_props[0]) : QVariant();
    benchmark::DoNotOptimize(v);
    AMF_Reset(&obj);
    return used == int(b.size()) && v.toMap().value("chat").toList().size() == 3000;
}

bool ourAmf0ToQt(const QByteArray &b)
{
    amf::Reader r(b);
    auto v = r.readAmf0();
    benchmark::DoNotOptimize(v);
    return v && v->toMap().value("chat").toList().size() == 3000;
}

// Seconds for `reps` decodes of `b`; negative when one failed.
template <typename Decode>
double timed(const QByteArray &b, int reps, Decode decode)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < reps; ++i)
        if (!decode(b))
            return -1;
    return t.nsecsElapsed() / 1e9;
}

// The comparison: identical AMF0 bytes of the client's room into Qt values, ours and
// librtmp's in turn, round by round; the ratio is our time over librtmp's.
void BM_Amf0ToQtValues_OursVsLibrtmp(benchmark::State &state)
{
    constexpr int kRounds = 7;
    constexpr int kReps = 10;
    const QByteArray &b = clientAmf0Bytes();
    for (auto _ : state) {
        std::vector<double> ours, peer, ratios;
        for (int round = 0; round < kRounds; ++round) {
            const double o = timed(b, kReps, ourAmf0ToQt);
            const double p = timed(b, kReps, librtmpToQt);
            if (o < 0 || p < 0) {
                state.SkipWithError("decode failed");
                return;
            }
            ours.push_back(o / kReps * 1e3);
            peer.push_back(p / kReps * 1e3);
            ratios.push_back(o / p);
        }
        bench::reportSpread(state, "ours_ms", ours);
        bench::reportSpread(state, "librtmp_ms", peer);
        bench::reportRatio(state, "time_ratio", ratios, 0, QStringLiteral("librtmp + Qt values"));
    }
    state.counters["answer_bytes"] = double(b.size());
}
BENCHMARK(BM_Amf0ToQtValues_OursVsLibrtmp)->Iterations(1)->Unit(benchmark::kMillisecond);

// Our own figure: the room answer into the client's records, as a room entry receives it.
void BM_Amf3DecodeClientRecords(benchmark::State &state)
{
    decodeLoop(state, clientAmf3Bytes(), [](const QByteArray &b) {
        amf::Reader r(b, &vo::Registry::instance());
        auto v = r.readAmf3();
        benchmark::DoNotOptimize(v);
        return v && v->toMap().value("chat").toList().size() == 3000;
    });
}
BENCHMARK(BM_Amf3DecodeClientRecords)->Unit(benchmark::kMillisecond);

// For reference: librtmp's pointer walk of the same room, without Qt values.
void BM_LibrtmpAmf0DecodeClientRoom(benchmark::State &state)
{
    decodeLoop(state, clientAmf0Bytes(), librtmpWalk);
}
BENCHMARK(BM_LibrtmpAmf0DecodeClientRoom)->Unit(benchmark::kMillisecond);

void BM_Amf3Decode(benchmark::State &state)
{
    decodeLoop(state, amf3Bytes(), [](const QByteArray &b) {
        amf::Reader r(b, &registry());
        auto v = r.readAmf3();
        benchmark::DoNotOptimize(v);
        return v.has_value();
    });
}
BENCHMARK(BM_Amf3Decode)->Unit(benchmark::kMillisecond);

void BM_Amf3Encode(benchmark::State &state)
{
    const QVariant &a = answer();
    qsizetype size = 0;
    for (auto _ : state) {
        amf::Writer w(&registry());
        w.writeAmf3(a);
        size = w.data().size();
        benchmark::DoNotOptimize(w.data().constData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
    state.counters["answer_bytes"] = double(size);
}
BENCHMARK(BM_Amf3Encode)->Unit(benchmark::kMillisecond);

void BM_Amf0Decode(benchmark::State &state)
{
    decodeLoop(state, amf0Bytes(), [](const QByteArray &b) {
        amf::Reader r(b);
        auto v = r.readAmf0();
        benchmark::DoNotOptimize(v);
        return v.has_value();
    });
}
BENCHMARK(BM_Amf0Decode)->Unit(benchmark::kMillisecond);

void BM_LibrtmpAmf0Decode(benchmark::State &state) { decodeLoop(state, amf0Bytes(), librtmpWalk); }
BENCHMARK(BM_LibrtmpAmf0Decode)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
