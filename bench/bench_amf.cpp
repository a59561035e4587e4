// AMF3 decode and encode of a large room answer (participants, slides full of shapes, a
// long chat), beside librtmp's AMF0 decoder on an AMF0 encoding of the same data.
#include "TestRegistry.h"

#include <benchmark/benchmark.h>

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

// The same data as plain objects, for an AMF0 reader that knows no typed objects.
QVariant plain(const QVariant &v)
{
    const auto &reg = registry();
    if (const testrec::RecordPtr r = testrec::cast(v)) {
        QVariantMap m;
        for (const QString &f : r->cls->fields)
            m.insert(f, plain(r->get(f)));
        return m;
    }
    if (v.typeId() == QMetaType::QVariantList) {
        QVariantList l;
        for (const QVariant &i : v.toList())
            l.append(plain(i));
        return l;
    }
    if (v.typeId() == QMetaType::QVariantMap) {
        QVariantMap m;
        const QVariantMap in = v.toMap();
        for (auto it = in.begin(); it != in.end(); ++it)
            m.insert(it.key(), plain(it.value()));
        return m;
    }
    if (v.typeId() == QMetaType::Int)
        return double(v.toInt());
    (void)reg;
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
        w.writeAmf0(plain(answer()));
        return w.take();
    }();
    return b;
}

void BM_Amf3Decode(benchmark::State &state)
{
    const QByteArray &b = amf3Bytes();
    for (auto _ : state) {
        amf::Reader r(b, &registry());
        auto v = r.readAmf3();
        if (!v)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * b.size());
    state.counters["answer_bytes"] = double(b.size());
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
    const QByteArray &b = amf0Bytes();
    for (auto _ : state) {
        amf::Reader r(b);
        auto v = r.readAmf0();
        if (!v)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * b.size());
    state.counters["answer_bytes"] = double(b.size());
}
BENCHMARK(BM_Amf0Decode)->Unit(benchmark::kMillisecond);

void BM_LibrtmpAmf0Decode(benchmark::State &state)
{
    const QByteArray &b = amf0Bytes();
    for (auto _ : state) {
        AMFObject obj;
        const int used = AMF_Decode(&obj, b.constData(), int(b.size()), 0);
        if (used != int(b.size()))
            state.SkipWithError("librtmp decode failed");
        benchmark::DoNotOptimize(obj.o_props);
        AMF_Reset(&obj);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * b.size());
    state.counters["answer_bytes"] = double(b.size());
}
BENCHMARK(BM_LibrtmpAmf0Decode)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
