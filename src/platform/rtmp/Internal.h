#pragma once

// Shared between the connection, its streams and shared objects. Not a public interface.
#include "amf/Amf.h"
#include "log/LogRtmp.h"
#include "support/ByteCursor.h"
#include "support/SlotMap.h"
#include "rtmp/Chunk.h"
#include "rtmp/RtmpConnection.h"
#include "rtmp/RtmpStream.h"
#include "rtmp/SharedObject.h"
#include "rtmp/Transport.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace rtmp {

using support::ByteCursor;

// Values of a command, data or shared-object message.
// In AMF3 mode the leading name, transaction id and command object stay AMF0; the
// arguments after the first `plain` values go through the 0x11 switch when switchAll is set.
QByteArray encodeValues(const QVariantList &values, bool amf3, const amf::ClassRegistry *registry,
                        bool switchAll = false, int plain = 3);
// One argument of an AMF3-mode message: primitives stay AMF0 (peers that only skip the
// leading byte of type 17 still read them), anything else goes through the 0x11 switch.
void writeArgument(amf::Writer &w, const QVariant &value, bool amf3);
QVariantMap statusInfo(const QString &code, const QString &level, const QString &description);

struct RtmpConnection::Private
{
    enum State { Idle, Opening, Handshake, ConnectSent, Connected };

    RtmpConnection *q = nullptr;
    State state = Idle;
    QString url;
    QString protocol;
    QString host;
    quint16 port = 0;
    QString app;
    QVariantList args;
    int objectEncoding = 3;
    QString proxyType = QStringLiteral("none");
    const amf::ClassRegistry *registry = nullptr;
    Client *client = nullptr;
    int connectTimeoutMs = 4000;

    detail::Transport *transport = nullptr;
    QByteArray handshake;
    QByteArray c1;
    ChunkReader reader;
    ChunkWriter writer;
    QTimer connectTimer;

    quint32 ackWindow = 2500000;
    quint64 lastAck = 0;
    quint64 received = 0;

    struct Handlers
    {
        ResultHandler onResult;
        ResultHandler onError;
    };
    quint32 nextTransaction = 2; // 1 is connect
    QHash<quint32, Handlers> pending;
    QHash<quint32, QPointer<RtmpStream>> streams;
    QList<QPointer<RtmpStream>> awaitingStream;
    QHash<QString, QPointer<SharedObject>> sharedObjects;

    bool amf3() const { return objectEncoding == 3; }
    void startAttempt();
    void onOpened();
    void onReceived(const QByteArray &bytes);
    void onTransportFailed(const QString &why);
    void sendConnect();
    // Incoming messages, by message class.
    void handle(Message &m);
    void handleProtocolControl(const Message &m);
    void handleUserControl(const Message &m);
    void handleAggregate(const Message &m);
    void handleStreamMessage(const Message &m);
    void handleSharedObjectMessage(Message &m);
    void handleCommandMessage(const Message &m);
    support::Expected<void, amf::Error> decodeValues(const Message &m, bool amf3Type,
                                                     QVariantList &values) const;
    // Commands, by what they are: answers to our calls, status notices, calls of the server.
    void handleCommand(const Message &m, const QVariantList &values);
    void handleAnswer(bool ok, quint32 txn, const QVariant &first);
    void handleConnectAnswer(bool ok, QVariantMap info);
    void handleStatus(const Message &m, const QVariantMap &info);
    void handleServerCall(const Message &m, const QString &name, quint32 txn, const QVariantList &args);
    void finishAttempt(const QString &code, const QString &description, const QVariantMap &info = {});
    // Ends the session; with report set, emits Closed (connected) or Failed (attempt).
    void teardown(const QString &reason, bool report);
    void sendRaw(quint32 csid, quint8 type, quint32 streamId, quint32 ts, const QByteArray &payload);
    // Remote calls and answers send every argument in AMF3 (switchAll); stream commands
    // keep primitives in AMF0, which servers that only skip the leading byte still read.
    void sendCommand(quint32 csid, quint32 streamId, const QString &name, quint32 transaction,
                     const QVariantList &args, bool switchAll = false);
    void sendControl(quint8 type, const QByteArray &payload);
    void sendUserControl(quint16 event, quint32 a, qint64 b = -1);
    quint32 transactionFor(ResultHandler onResult, ResultHandler onError);
    void requestStream(RtmpStream *stream);
    void streamsLost();
};

struct RtmpStream::Private
{
    RtmpStream *q = nullptr;
    QPointer<RtmpConnection> connection;
    quint32 id = 0;
    bool requested = false;
    bool closed = false;
    QList<std::function<void()>> queued;
    Client *client = nullptr;
    int bufferTime = 100;
    bool checkPolicy = false;
    QPointer<MediaSource> camera;
    QPointer<MediaSource> microphone;
    QMetaObject::Connection cameraLink;
    QMetaObject::Connection microphoneLink;
    bool publishing = false;
    bool playing = false;
    bool paused = false;
    bool configSent = false;
    quint32 lastTimestamp = 0;

    quint32 csidBase() const { return 4 + ((id - 1) % 20) * 3; }
    void whenReady(std::function<void()> action);
    void created(quint32 streamId);
    void lost();
    void handle(const Message &m, const QVariantList &values);
    void sendConfig();
};

// The decoded data one slot of a shared object may hold, one shared object, and all shared
// objects of one connection. A participant's record takes about 2 KiB, a room of 20,000
// participants about 36 MiB.
constexpr qsizetype kMaxSharedObjectSlot = 1024 * 1024;
constexpr qsizetype kMaxSharedObjectData = 48 * 1024 * 1024;
constexpr qsizetype kMaxSharedObjectDataPerConnection = 64 * 1024 * 1024;

struct SharedObject::Private
{
    SharedObject *q = nullptr;
    QString name;
    bool persistent = false;
    QString uri;
    QPointer<RtmpConnection> connection;
    bool joined = false;
    bool wanted = false;
    bool useSent = false;
    quint32 version = 0;
    support::SlotMap data;
    // What the slots' values hold once decoded (amf::Reader::decodedSize), per slot and in all.
    QHash<QString, qsizetype> slotCosts;
    qsizetype dataCost = 0;
    Client *client = nullptr;

    // What one server message brings, delivered once it is all taken in. The changes stay
    // compact until then: their maps are made after the message's values are in place, so
    // the values are not interleaved in the heap with what the delivery frees again.
    struct SlotChange
    {
        QString code;
        QString slot;
        QVariant old;
    };
    struct Update
    {
        QList<SlotChange> changes;
        QList<QVariantMap> statuses;
        // One refusal status per message, however many changes it refuses.
        qsizetype firstRefusal = -1;
        qsizetype refusedMore = 0;
        QList<std::pair<QString, QVariantList>> messages;
        void change(const QString &code, const QString &slot, const QVariant &old);
    };

    void sendUse();
    void handle(const Message &m);
    void handleEvent(quint8 type, QByteArrayView event, Update &update);
    void applyChanges(QByteArrayView event, Update &update);
    enum class Limit { Slot, Object, Connection };
    void refuse(const QString &slot, qsizetype cost, Limit limit, Update &update);
    void reportRefusals(Update &update);
    void deliver(Update &update);
    qsizetype connectionDataCost() const;
    const amf::ClassRegistry *registry() const;
};

namespace detail {
struct Access
{
    static RtmpConnection::Private *of(RtmpConnection *c) { return c->d.get(); }
    // Puts a session straight into the connected state over the given transport.
    static void markConnected(RtmpConnection *c, Transport *t)
    {
        t->setParent(c);
        c->d->transport = t;
        c->d->state = RtmpConnection::Private::Connected;
    }
    static RtmpStream::Private *of(RtmpStream *s) { return s->d.get(); }
    static SharedObject::Private *of(SharedObject *s) { return s->d.get(); }
};
} // namespace detail

} // namespace rtmp
