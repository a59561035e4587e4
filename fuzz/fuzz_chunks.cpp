// The chunk reader, and the whole client session after the handshake, fed untrusted bytes.
#include "rtmp/Internal.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {

struct Sink : rtmp::detail::Transport
{
    void open(const QString &, quint16, const QString &) override {}
    void send(const QByteArray &) override {}
    void close() override {}
};

// Answers every server call with its first argument, so decoded values are encoded again.
struct Echo : rtmp::Client
{
    QVariant invoke(const QString &, const QVariantList &args, bool *handled) override
    {
        *handled = true;
        return args.value(0);
    }
};

void readerAlone(QByteArrayView bytes)
{
    rtmp::ChunkLimits limits;
    limits.maxMessageLength = 1 << 20;
    limits.maxPendingBytes = 4 << 20;
    rtmp::ChunkReader reader(limits);
    const qsizetype half = bytes.size() / 2;
    rtmp::Message m;
    for (QByteArrayView part : {bytes.first(half), bytes.sliced(half)}) {
        reader.append(part);
        while (reader.read(m) == rtmp::ChunkReader::GotMessage) {}
    }
}

void session(QByteArrayView bytes)
{
    using rtmp::detail::Access;
    Echo echo;
    rtmp::RtmpConnection connection;
    auto *d = Access::of(&connection);
    d->url = QStringLiteral("rtmp://127.0.0.1/zelvane/room");
    Access::markConnected(&connection, new Sink);
    connection.setClient(&echo);

    rtmp::SharedObject so(QStringLiteral("users_so"));
    so.setClient(&echo);
    so.connect(&connection);
    rtmp::RtmpStream stream(&connection);
    stream.setClient(&echo);
    d->streams.insert(1, &stream);
    Access::of(&stream)->created(1);
    stream.play(QStringLiteral("x"));

    d->onReceived(bytes.toByteArray());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_chunks";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    readerAlone(bytes);
    session(bytes);
    return 0;
}
