#include "rtmp/Internal.h"

#include "amf/Amf.h"
#include "log/LogRtmp.h"

#include <QRandomGenerator>
#include <QUrl>

#include <cmath>
#include <optional>

namespace rtmp {

namespace {

constexpr int kHandshakeSize = 1536;
constexpr quint32 kOutChunkSize = 4096;
constexpr quint32 kControlCsid = 2;
constexpr quint32 kCommandCsid = 3;

QByteArray be32(quint32 v)
{
    QByteArray b(4, Qt::Uninitialized);
    b[0] = char(v >> 24);
    b[1] = char(v >> 16);
    b[2] = char(v >> 8);
    b[3] = char(v);
    return b;
}

// The stream id of a createStream answer: a whole number within 1..65535, sent as an integer
// or a double; checked before any conversion (NaN, fractions and huge values are refused).
std::optional<quint32> streamIdOf(const QVariant &v)
{
    double d;
    if (v.typeId() == QMetaType::Int)
        d = v.toInt();
    else if (v.typeId() == QMetaType::Double)
        d = v.toDouble();
    else
        return std::nullopt;
    if (!std::isfinite(d) || d < 1 || d > 65535 || std::trunc(d) != d)
        return std::nullopt;
    return quint32(d);
}

bool isPrimitive(const QVariant &v)
{
    if (!v.isValid())
        return true;
    switch (v.metaType().id()) {
    case QMetaType::Nullptr:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QString:
        return true;
    default:
        return false;
    }
}

// Stops the attempt's timer and lets the transport go, no longer heard by `owner`: whatever
// it still delivers belongs to a session that has ended.
void endSession(QTimer &connectTimer, detail::Transport *&transport, QObject *owner)
{
    connectTimer.stop();
    if (transport) {
        transport->disconnect(owner);
        transport->close();
        transport->dispose();
        transport = nullptr;
    }
}

} // namespace

void writeArgument(amf::Writer &w, const QVariant &value, bool amf3)
{
    if (!amf3 || isPrimitive(value)) {
        // AMF0 numbers are doubles; integers are written as such.
        const int id = value.metaType().id();
        if (id == QMetaType::Int || id == QMetaType::UInt || id == QMetaType::LongLong
            || id == QMetaType::ULongLong || id == QMetaType::Float)
            w.writeAmf0(value.toDouble());
        else
            w.writeAmf0(value);
    } else {
        w.writeAmf0SwitchToAmf3(value);
    }
}

QByteArray encodeValues(const QVariantList &values, bool amf3, const amf::ClassRegistry *registry,
                        bool switchAll, int plain)
{
    amf::Writer w(registry);
    if (amf3)
        w.writeRawByte(0);
    for (int i = 0; i < values.size(); ++i) {
        if (amf3 && switchAll && i >= plain)
            w.writeAmf0SwitchToAmf3(values[i]);
        else
            writeArgument(w, values[i], amf3);
    }
    return w.take();
}

QVariantMap statusInfo(const QString &code, const QString &level, const QString &description)
{
    return {{QStringLiteral("code"), code},
            {QStringLiteral("level"), level},
            {QStringLiteral("description"), description}};
}

// --- RtmpConnection --------------------------------------------------------------------

RtmpConnection::RtmpConnection(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->q = this;
    d->connectTimer.setSingleShot(true);
    QObject::connect(&d->connectTimer, &QTimer::timeout, this, [this] {
        d->teardown(QStringLiteral("no answer from the server within %1 ms").arg(d->connectTimeoutMs), true);
    });
}

RtmpConnection::~RtmpConnection()
{
    d->teardown(QString(), false);
    for (auto &so : d->sharedObjects)
        if (so)
            so->d->connection = nullptr;
}

void RtmpConnection::connect(const QString &url, const QVariantList &args)
{
    d->teardown(QString(), false);
    d->url = url;
    d->args = args;
    const QUrl u(url);
    d->protocol = u.scheme().toLower();
    d->host = u.host();
    // Encoded delimiters ("%2F", "%3F") stay encoded: they belong to one path segment.
    d->app = u.path(QUrl::PrettyDecoded | QUrl::EncodeDelimiters);
    while (d->app.startsWith(QLatin1Char('/')))
        d->app.remove(0, 1);
    const bool tunnel = d->protocol == QLatin1String("rtmpt");
    d->port = quint16(u.port(tunnel ? 80 : 1935));
    if (!u.isValid() || d->host.isEmpty() || (d->protocol != QLatin1String("rtmp") && !tunnel)) {
        // Report asynchronously, as for every other failure of an attempt.
        d->state = Private::Opening;
        QMetaObject::invokeMethod(
            this,
            [this, url] {
                if (d->state == Private::Opening && d->url == url && !d->transport)
                    d->finishAttempt(QStringLiteral("NetConnection.Connect.Failed"),
                                     QStringLiteral("unusable address"));
            },
            Qt::QueuedConnection);
        return;
    }
    d->startAttempt();
}

void RtmpConnection::close()
{
    d->teardown(QStringLiteral("closed by the client"), d->state == Private::Connected);
}

bool RtmpConnection::connected() const { return d->state == Private::Connected; }
QString RtmpConnection::uri() const { return d->url; }
QString RtmpConnection::protocol() const { return d->protocol; }
void RtmpConnection::setObjectEncoding(int encoding) { d->objectEncoding = encoding == 0 ? 0 : 3; }
int RtmpConnection::objectEncoding() const { return d->objectEncoding; }
void RtmpConnection::setProxyType(const QString &type) { d->proxyType = type; }
QString RtmpConnection::proxyType() const { return d->proxyType; }
void RtmpConnection::setClassRegistry(const amf::ClassRegistry *registry) { d->registry = registry; }
const amf::ClassRegistry *RtmpConnection::classRegistry() const { return d->registry; }
void RtmpConnection::setClient(Client *client) { d->client = client; }
Client *RtmpConnection::client() const { return d->client; }
void RtmpConnection::setConnectTimeoutMs(int ms) { d->connectTimeoutMs = qMax(1, ms); }
int RtmpConnection::connectTimeoutMs() const { return d->connectTimeoutMs; }

void RtmpConnection::call(const QString &method, const QVariantList &args, ResultHandler onResult,
                          ResultHandler onError)
{
    if (d->state != Private::Connected) {
        qCDebug(zvRtmpLog) << "call dropped while not connected:" << method;
        return;
    }
    const quint32 txn = d->transactionFor(std::move(onResult), std::move(onError));
    d->sendCommand(kCommandCsid, 0, method, txn, args, true);
}

// --- session ---------------------------------------------------------------------------

quint32 RtmpConnection::Private::transactionFor(ResultHandler onResult, ResultHandler onError)
{
    if (!onResult && !onError)
        return 0;
    quint32 txn = nextTransaction++;
    if (nextTransaction == 0 || nextTransaction > 0x7FFFFFFF)
        nextTransaction = 2;
    pending.insert(txn, Handlers{std::move(onResult), std::move(onError)});
    return txn;
}

void RtmpConnection::Private::startAttempt()
{
    state = Opening;
    reader = ChunkReader();
    writer = ChunkWriter();
    handshake.clear();
    received = 0;
    lastAck = 0;
    ackWindow = 2500000;
    nextTransaction = 2;
    pending.clear();
    connectTimer.start(connectTimeoutMs);
    if (protocol == QLatin1String("rtmpt"))
        transport = new detail::TunnelTransport(q);
    else
        transport = new detail::TcpTransport(q);
    QObject::connect(transport, &detail::Transport::opened, q, [this] { onOpened(); });
    QObject::connect(transport, &detail::Transport::received, q,
                     [this](const QByteArray &b) { onReceived(b); });
    QObject::connect(transport, &detail::Transport::failed, q,
                     [this](const QString &why) { onTransportFailed(why); });
    qCDebug(zvRtmpLog) << "connecting" << protocol << host << port << "proxy" << proxyType;
    transport->open(host, port, proxyType);
}

void RtmpConnection::Private::onOpened()
{
    state = Handshake;
    // C0: version 3. C1: time, zero (plain handshake), random bytes.
    c1 = QByteArray(kHandshakeSize, '\0');
    auto *rng = QRandomGenerator::global();
    for (int i = 8; i < kHandshakeSize; i += 4) {
        const quint32 r = rng->generate();
        memcpy(c1.data() + i, &r, qMin(4, kHandshakeSize - i));
    }
    transport->send(QByteArray(1, '\x03') + c1);
}

void RtmpConnection::Private::onReceived(const QByteArray &bytes)
{
    received += quint64(bytes.size());
    QPointer<RtmpConnection> guard(q);
    if (state == Handshake) {
        handshake += bytes;
        if (handshake.size() < 1 + 2 * kHandshakeSize)
            return;
        if (quint8(handshake[0]) != 3) {
            teardown(
                QStringLiteral("server answered the handshake with version %1").arg(quint8(handshake[0])),
                true);
            return;
        }
        // C2 echoes S1, with our read time in the second field.
        QByteArray c2 = handshake.mid(1, kHandshakeSize);
        transport->send(c2);
        const QByteArray rest = handshake.mid(1 + 2 * kHandshakeSize);
        handshake.clear();
        state = ConnectSent;
        sendControl(MessageType::SetChunkSize, be32(kOutChunkSize));
        writer.setChunkSize(kOutChunkSize);
        sendConnect();
        if (rest.isEmpty())
            return;
        reader.append(rest);
    } else if (state == ConnectSent || state == Connected) {
        reader.append(bytes);
    } else {
        return;
    }
    Message m;
    while (guard && transport && (state == ConnectSent || state == Connected)) {
        const auto r = reader.read(m);
        if (!r) {
            teardown(QStringLiteral("protocol error: %1").arg(r.error().reason), true);
            return;
        }
        if (*r == ChunkReader::NeedMore)
            break;
        handle(m);
    }
    if (guard && transport && received - lastAck >= ackWindow && ackWindow > 0) {
        lastAck = received;
        sendControl(MessageType::Acknowledgement, be32(quint32(received)));
    }
}

void RtmpConnection::Private::onTransportFailed(const QString &why) { teardown(why, true); }

void RtmpConnection::Private::sendConnect()
{
    QVariantMap cmd;
    cmd.insert(QStringLiteral("app"), app);
    cmd.insert(QStringLiteral("flashVer"), QStringLiteral("LNX 11,2,202,0"));
    cmd.insert(QStringLiteral("tcUrl"), url);
    cmd.insert(QStringLiteral("fpad"), false);
    cmd.insert(QStringLiteral("capabilities"), 239.0);
    cmd.insert(QStringLiteral("audioCodecs"), 3575.0);
    cmd.insert(QStringLiteral("videoCodecs"), 252.0);
    cmd.insert(QStringLiteral("videoFunction"), 1.0);
    cmd.insert(QStringLiteral("objectEncoding"), double(objectEncoding));
    amf::Writer w(registry);
    w.writeAmf0(QStringLiteral("connect"));
    w.writeAmf0(1.0);
    w.writeAmf0(QVariant(cmd));
    for (const QVariant &a : std::as_const(args))
        writeArgument(w, a, amf3());
    // The connect command is always AMF0 (type 20); AMF3 values ride on the switch marker.
    sendRaw(kCommandCsid, MessageType::CommandAmf0, 0, 0, w.take());
}

void RtmpConnection::Private::sendRaw(quint32 csid, quint8 type, quint32 streamId, quint32 ts,
                                      const QByteArray &payload)
{
    if (!transport)
        return;
    Message m;
    m.chunkStreamId = csid;
    m.type = type;
    m.streamId = streamId;
    m.timestamp = ts;
    m.payload = payload;
    QByteArray out;
    writer.write(m, out);
    transport->send(out);
}

void RtmpConnection::Private::sendCommand(quint32 csid, quint32 streamId, const QString &name,
                                          quint32 transaction, const QVariantList &cmdArgs, bool switchAll)
{
    QVariantList values;
    values.reserve(cmdArgs.size() + 3);
    values << name << double(transaction) << QVariant::fromValue(nullptr);
    values += cmdArgs;
    sendRaw(csid, amf3() ? MessageType::CommandAmf3 : MessageType::CommandAmf0, streamId, 0,
            encodeValues(values, amf3(), registry, switchAll));
}

void RtmpConnection::Private::sendControl(quint8 type, const QByteArray &payload)
{
    sendRaw(kControlCsid, type, 0, 0, payload);
}

void RtmpConnection::Private::sendUserControl(quint16 event, quint32 a, qint64 b)
{
    QByteArray p;
    p.append(char(event >> 8)).append(char(event));
    p += be32(a);
    if (b >= 0)
        p += be32(quint32(b));
    sendControl(MessageType::UserControl, p);
}

void RtmpConnection::Private::handle(Message &m)
{
    switch (m.type) {
    case MessageType::SetChunkSize:
    case MessageType::Abort:
    case MessageType::Acknowledgement:
    case MessageType::WindowAckSize:
    case MessageType::SetPeerBandwidth:
    case MessageType::UserControl:
        handleProtocolControl(m);
        return;
    case MessageType::Aggregate:
        handleAggregate(m);
        return;
    case MessageType::Audio:
    case MessageType::Video:
    case MessageType::DataAmf0:
    case MessageType::DataAmf3:
        handleStreamMessage(m);
        return;
    case MessageType::SharedObjectAmf0:
    case MessageType::SharedObjectAmf3:
        handleSharedObjectMessage(m);
        return;
    case MessageType::CommandAmf0:
    case MessageType::CommandAmf3:
        handleCommandMessage(m);
        return;
    default:
        return;
    }
}

void RtmpConnection::Private::handleProtocolControl(const Message &m)
{
    ByteCursor in(m.payload);
    quint32 value;
    switch (m.type) {
    case MessageType::WindowAckSize:
        if (in.u32(value))
            ackWindow = value;
        return;
    case MessageType::SetPeerBandwidth:
        if (in.u32(value))
            sendControl(MessageType::WindowAckSize, be32(value));
        return;
    case MessageType::UserControl:
        handleUserControl(m);
        return;
    default:
        return; // Set Chunk Size and Abort are applied by the reader; nothing to do for the rest
    }
}

// Values of a data or command message, after the leading byte of the AMF3 types; stops at the
// first undecodable value (what decoded so far is kept in `values`, the failure is returned).
support::Expected<void, amf::Error> RtmpConnection::Private::decodeValues(const Message &m, bool amf3Type,
                                                                          QVariantList &values) const
{
    amf::Reader r(m.payload, registry);
    if (amf3Type && !r.atEnd())
        r.skip(1);
    while (!r.atEnd()) {
        auto v = r.readAmf0();
        if (!v)
            return v.error();
        values.append(*v);
    }
    return {};
}

void RtmpConnection::Private::handleStreamMessage(const Message &m)
{
    auto s = streams.value(m.streamId);
    if (!s)
        return;
    QVariantList values;
    if (m.type == MessageType::DataAmf0 || m.type == MessageType::DataAmf3) {
        if (const auto decoded = decodeValues(m, m.type == MessageType::DataAmf3, values); !decoded) {
            qCWarning(zvRtmpLog) << "undecodable data message:" << decoded.error().toString();
            return;
        }
    }
    s->d->handle(m, values);
}

void RtmpConnection::Private::handleSharedObjectMessage(Message &m)
{
    // The object's name leads the message (after the AMF3 leading byte).
    const int at = m.type == MessageType::SharedObjectAmf3 ? 1 : 0;
    auto nameAt = [&](qsizetype offset) {
        ByteCursor in(m.payload, offset);
        QString name;
        return in.text16(name) ? name : QString();
    };
    QString name = nameAt(at);
    if (!sharedObjects.value(name) && at == 1) {
        // Some servers send type 16 without the leading byte.
        const QString plain = nameAt(0);
        if (sharedObjects.value(plain)) {
            name = plain;
            m.payload.prepend('\0');
        }
    } else if (at == 0) {
        m.payload.prepend('\0');
    }
    if (auto so = sharedObjects.value(name))
        so->d->handle(m);
}

void RtmpConnection::Private::handleCommandMessage(const Message &m)
{
    QVariantList values;
    if (const auto decoded = decodeValues(m, m.type == MessageType::CommandAmf3, values); !decoded) {
        qCWarning(zvRtmpLog) << "undecodable command:" << decoded.error().toString();
        if (values.size() < 2)
            return;
    }
    if (values.size() < 2 || values[0].metaType().id() != QMetaType::QString)
        return;
    handleCommand(m, values);
}

void RtmpConnection::Private::handleCommand(const Message &m, const QVariantList &values)
{
    const QString name = values[0].toString();
    const double txnValue = values[1].toDouble();
    const quint32 txn = txnValue >= 0 && txnValue < 4294967296.0 ? quint32(txnValue) : 0;
    const QVariantList rest = values.mid(3); // after the command object
    if (name == QLatin1String("_result") || name == QLatin1String("_error"))
        handleAnswer(name == QLatin1String("_result"), txn, rest.value(0));
    else if (name == QLatin1String("onStatus"))
        handleStatus(m, rest.value(0).toMap());
    else if (state == Connected)
        handleServerCall(m, name, txn, rest);
}

void RtmpConnection::Private::handleAnswer(bool ok, quint32 txn, const QVariant &first)
{
    if (state == ConnectSent && txn == 1) {
        handleConnectAnswer(ok, first.toMap());
        return;
    }
    auto it = pending.find(txn);
    if (it == pending.end())
        return;
    Handlers h = std::move(it.value());
    pending.erase(it);
    if (ok && h.onResult)
        h.onResult(first);
    else if (!ok && h.onError)
        h.onError(first);
}

void RtmpConnection::Private::handleConnectAnswer(bool ok, QVariantMap info)
{
    if (!ok) {
        info.insert(QStringLiteral("code"), QStringLiteral("NetConnection.Connect.Rejected"));
        finishAttempt(QStringLiteral("NetConnection.Connect.Rejected"), QString(), info);
        return;
    }
    connectTimer.stop();
    state = Connected;
    QPointer<RtmpConnection> guard(q);
    emit q->connectedChanged(true);
    if (!guard)
        return;
    const QString code = info.value(QStringLiteral("code")).toString();
    if (code != QLatin1String("NetConnection.Connect.Success"))
        info.insert(QStringLiteral("code"), QStringLiteral("NetConnection.Connect.Success"));
    emit q->netStatus(QStringLiteral("NetConnection.Connect.Success"), info);
    if (!guard || state != Connected)
        return;
    const auto waiting = std::exchange(awaitingStream, {});
    for (const auto &s : waiting)
        if (s)
            requestStream(s);
    // Objects joined before the connection was up; a join made from the Success handler
    // itself has already been sent.
    const auto objects = sharedObjects;
    for (const auto &so : objects)
        if (so && so->d->wanted && !so->d->useSent)
            so->d->sendUse();
}

void RtmpConnection::Private::handleStatus(const Message &m, const QVariantMap &info)
{
    const QString code = info.value(QStringLiteral("code")).toString();
    if (m.streamId != 0) {
        if (auto s = streams.value(m.streamId))
            emit s->netStatus(code, info);
        return;
    }
    // The connection's own codes come from the session's course, not from here.
    if (code.startsWith(QLatin1String("NetConnection.Connect.")))
        return;
    emit q->netStatus(code, info);
}

// A call of the server on the client object (of the connection or of a stream), answered
// when it carries a transaction id.
void RtmpConnection::Private::handleServerCall(const Message &m, const QString &name, quint32 txn,
                                               const QVariantList &args)
{
    Client *target = client;
    if (m.streamId != 0) {
        auto s = streams.value(m.streamId);
        target = s ? s->d->client : nullptr;
    }
    bool handled = false;
    QVariant result;
    QPointer<RtmpConnection> guard(q);
    if (target)
        result = target->invoke(name, args, &handled);
    if (!guard || state != Connected || txn == 0)
        return;
    if (handled) {
        sendCommand(kCommandCsid, m.streamId, QStringLiteral("_result"), txn, {result}, true);
    } else {
        sendCommand(kCommandCsid, m.streamId, QStringLiteral("_error"), txn,
                    {statusInfo(QStringLiteral("NetConnection.Call.Failed"), QStringLiteral("error"),
                                QStringLiteral("Method not found (%1).").arg(name))});
    }
}

void RtmpConnection::Private::handleUserControl(const Message &m)
{
    ByteCursor in(m.payload);
    quint16 event;
    quint32 value;
    if (!in.u16(event) || !in.u32(value))
        return;
    switch (event) {
    case 6: // ping request
        sendUserControl(7, value);
        break;
    case 0: // stream begin
    case 1: // stream EOF
    case 2: // stream dry
    case 4: // stream is recorded
    default:
        break;
    }
}

void RtmpConnection::Private::handleAggregate(const Message &m)
{
    // Sub-messages: type(1) size(3) timestamp(3+1) stream id(3) data, back-pointer(4).
    ByteCursor in(m.payload);
    qint64 base = -1;
    QPointer<RtmpConnection> guard(q);
    while (guard) {
        quint8 type, tsHigh;
        quint32 size, tsLow, streamId;
        QByteArrayView data;
        if (!in.u8(type) || !in.u24(size) || !in.u24(tsLow) || !in.u8(tsHigh) || !in.u24(streamId)
            || !in.bytes(size, data) || !in.skip(4))
            return;
        const quint32 ts = (quint32(tsHigh) << 24) | tsLow;
        if (base < 0)
            base = ts;
        if (type == MessageType::Aggregate || type <= MessageType::SetPeerBandwidth)
            continue;
        Message sub;
        sub.type = type;
        sub.streamId = m.streamId;
        sub.timestamp = m.timestamp + quint32(ts - quint32(base));
        sub.payload = data.toByteArray();
        handle(sub);
    }
}

void RtmpConnection::Private::requestStream(RtmpStream *stream)
{
    if (state != Connected) {
        if (!awaitingStream.contains(stream))
            awaitingStream.append(stream);
        return;
    }
    QPointer<RtmpStream> s(stream);
    const quint32 txn = transactionFor(
        [this, s](const QVariant &result) {
            if (!s)
                return;
            const std::optional<quint32> id = streamIdOf(result);
            if (!id) {
                emit s->asyncError(
                    QStringLiteral("createStream answered with %1, no stream id").arg(amf::describe(result)));
                return;
            }
            streams.insert(*id, s);
            s->d->created(*id);
        },
        [s](const QVariant &error) {
            if (s)
                emit s->asyncError(error.toMap().value(QStringLiteral("description")).toString());
        });
    sendCommand(kCommandCsid, 0, QStringLiteral("createStream"), txn, {});
}

void RtmpConnection::Private::streamsLost()
{
    const auto all = std::exchange(streams, {});
    for (const auto &s : all)
        if (s)
            s->d->lost();
    for (auto &so : sharedObjects)
        if (so) {
            so->d->joined = false;
            so->d->useSent = false;
        }
}

void RtmpConnection::Private::finishAttempt(const QString &code, const QString &description,
                                            const QVariantMap &info)
{
    endSession(connectTimer, transport, q);
    state = Idle;
    pending.clear();
    QVariantMap i = info.isEmpty() ? statusInfo(code, QStringLiteral("error"), description) : info;
    qCDebug(zvRtmpLog) << code << description;
    emit q->netStatus(code, i);
}

void RtmpConnection::Private::teardown(const QString &reason, bool report)
{
    const State was = state;
    if (was == Idle && !transport)
        return;
    endSession(connectTimer, transport, q);
    state = Idle;
    pending.clear();
    QPointer<RtmpConnection> guard(q);
    if (was == Connected) {
        streamsLost();
        emit q->connectedChanged(false);
        if (!guard)
            return;
    }
    if (!report)
        return;
    qCDebug(zvRtmpLog) << "session ended:" << reason;
    if (was == Connected)
        emit q->netStatus(
            QStringLiteral("NetConnection.Connect.Closed"),
            statusInfo(QStringLiteral("NetConnection.Connect.Closed"), QStringLiteral("status"), reason));
    else
        emit q->netStatus(
            QStringLiteral("NetConnection.Connect.Failed"),
            statusInfo(QStringLiteral("NetConnection.Connect.Failed"), QStringLiteral("error"), reason));
}

} // namespace rtmp
