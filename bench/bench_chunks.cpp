// Chunk stream reading: our ChunkReader beside librtmp's RTMP_ReadPacket on the same bytes.
//
// The stream is a live session's mix (video frames of 3-30 KB, 20 ms audio frames, a few
// commands) on four chunk streams with every header format, at chunk size 128 and 4096.
// "Memory" feeds the reader 16 KB pieces from memory (parsing only); "Socket" reads the
// bytes from a socketpair filled by a writer thread, which is how librtmp always reads;
// "VsLibrtmp" reads that way on both sides in turn and prints the ratio.
#include "BenchSupport.h"
#include "rtmp/Chunk.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <librtmp/log.h>
#include <librtmp/rtmp.h>
}

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

namespace {

struct Stream
{
    QByteArray bytes;
    int messages = 0;
};

const Stream &makeStream(quint32 chunkSize)
{
    static std::map<quint32, Stream> cache;
    auto it = cache.find(chunkSize);
    if (it != cache.end())
        return it->second;
    Stream s;
    rtmp::ChunkWriter w;
    w.setChunkSize(chunkSize);
    std::mt19937 rng(42);
    quint32 t = 0;
    for (int frame = 0; frame < 1000; ++frame) {
        t += 100;
        rtmp::Message v;
        v.chunkStreamId = 6;
        v.type = 9;
        v.streamId = 1;
        v.timestamp = t;
        const int size = frame % 20 == 0 ? 30000 : 3000 + int(rng() % 6000);
        v.payload = QByteArray(size, char(frame));
        w.write(v, s.bytes);
        ++s.messages;
        for (int a = 0; a < 5; ++a) {
            rtmp::Message m;
            m.chunkStreamId = 4;
            m.type = 8;
            m.streamId = 1;
            m.timestamp = t + quint32(a) * 20;
            m.payload = QByteArray(a == 4 ? 180 : 200, char(a)); // format 3, 2 and 1 headers
            w.write(m, s.bytes);
            ++s.messages;
        }
        if (frame % 50 == 0) {
            rtmp::Message c;
            c.chunkStreamId = 3;
            c.type = 20;
            c.timestamp = 0;
            c.payload = QByteArray(300, 'c');
            w.write(c, s.bytes);
            ++s.messages;
        }
    }
    return cache.emplace(chunkSize, std::move(s)).first->second;
}

void writerThread(int fd, const QByteArray &bytes)
{
    qsizetype at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
        if (n <= 0)
            break;
        at += n;
    }
    ::shutdown(fd, SHUT_WR);
}

void BM_ChunkReader_Memory(benchmark::State &state)
{
    const Stream &s = makeStream(quint32(state.range(0)));
    for (auto _ : state) {
        rtmp::ChunkReader r;
        r.setChunkSize(quint32(state.range(0)));
        rtmp::Message m;
        int got = 0;
        for (qsizetype at = 0; at < s.bytes.size(); at += 16384) {
            r.append(QByteArrayView(s.bytes).sliced(at, qMin<qsizetype>(16384, s.bytes.size() - at)));
            while (r.read(m) == rtmp::ChunkReader::GotMessage) {
                benchmark::DoNotOptimize(m.payload.constData());
                ++got;
            }
        }
        if (got != s.messages)
            state.SkipWithError("message count differs");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * s.bytes.size());
    state.counters["messages"] = s.messages;
}

// One socket read of the stream by each side; the messages it got.
int readOurs(const Stream &s, quint32 chunkSize)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        return -1;
    std::thread writer(writerThread, fds[1], std::cref(s.bytes));
    rtmp::ChunkReader r;
    r.setChunkSize(chunkSize);
    rtmp::Message m;
    int got = 0;
    for (;;) {
        // Received straight into the reader's buffer, as librtmp receives into its own.
        const ssize_t n = ::read(fds[0], r.appendBuffer(16384), 16384);
        r.commit(n > 0 ? n : 0);
        if (n <= 0)
            break;
        while (r.read(m) == rtmp::ChunkReader::GotMessage) {
            benchmark::DoNotOptimize(m.payload.constData());
            ++got;
        }
    }
    writer.join();
    ::close(fds[0]);
    ::close(fds[1]);
    return got;
}

int readLibrtmp(const Stream &s, quint32 chunkSize)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        return -1;
    std::thread writer(writerThread, fds[1], std::cref(s.bytes));
    RTMP *r = RTMP_Alloc();
    RTMP_Init(r);
    r->m_sb.sb_socket = fds[0];
    r->m_inChunkSize = int(chunkSize);
    r->m_bSendCounter = 0; // no acknowledgements back into the pair
    RTMPPacket p;
    memset(&p, 0, sizeof p);
    int got = 0;
    while (RTMP_ReadPacket(r, &p)) {
        if (RTMPPacket_IsReady(&p)) {
            benchmark::DoNotOptimize(p.m_body);
            ++got;
            RTMPPacket_Free(&p);
        }
    }
    RTMPPacket_Free(&p);
    writer.join();
    RTMP_Close(r); // closes fds[0]
    RTMP_Free(r);
    ::close(fds[1]);
    return got;
}

using SocketRead = int (*)(const Stream &, quint32);

void readEachIteration(benchmark::State &state, SocketRead read)
{
    const quint32 chunkSize = quint32(state.range(0));
    const Stream &s = makeStream(chunkSize);
    RTMP_LogSetLevel(RTMP_LOGCRIT);
    for (auto _ : state) {
        if (read(s, chunkSize) != s.messages) {
            state.SkipWithError("message count differs");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * s.bytes.size());
}

void BM_ChunkReader_Socket(benchmark::State &state) { readEachIteration(state, readOurs); }
void BM_Librtmp_ReadPacket_Socket(benchmark::State &state) { readEachIteration(state, readLibrtmp); }

// Both sides in the same run, round by round: each round times a few reads of each, in
// turn, and the ratio is ours over librtmp's.
void BM_ChunkReader_VsLibrtmp_Socket(benchmark::State &state)
{
    constexpr int kRounds = 9;
    constexpr int kReadsPerRound = 10;
    const quint32 chunkSize = quint32(state.range(0));
    const Stream &s = makeStream(chunkSize);
    RTMP_LogSetLevel(RTMP_LOGCRIT);
    const auto timeReads = [&](SocketRead read) {
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 0; i < kReadsPerRound; ++i) {
            if (read(s, chunkSize) != s.messages)
                return -1.0;
        }
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    };
    for (auto _ : state) {
        std::vector<double> ours, theirs, ratios;
        for (int round = 0; round < kRounds; ++round) {
            ours.push_back(timeReads(readOurs));
            theirs.push_back(timeReads(readLibrtmp));
            if (ours.back() < 0 || theirs.back() < 0) {
                state.SkipWithError("message count differs");
                return;
            }
            ratios.push_back(ours.back() / theirs.back());
        }
        bench::reportSpread(state, "ours_ms", ours);
        bench::reportSpread(state, "librtmp_ms", theirs);
        bench::reportRatio(state, "time_ratio", ratios, 0, QStringLiteral("librtmp"));
    }
}

} // namespace

BENCHMARK(BM_ChunkReader_Memory)->Arg(128)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChunkReader_Socket)->Arg(128)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Librtmp_ReadPacket_Socket)->Arg(128)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChunkReader_VsLibrtmp_Socket)->Arg(128)->Arg(4096)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
