#include "rtmp/Internal.h"

#include "amf/Amf.h"

#include <QHash>

namespace rtmp {

namespace {

enum SoEvent : quint8 {
    Use = 1,
    Release = 2,
    RequestChange = 3,
    Change = 4,
    Success = 5,
    SendMessage = 6,
    Status = 7,
    Clear = 8,
    Remove = 9,
    RequestRemove = 10,
    UseSuccess = 11,
};

QHash<QString, QPointer<SharedObject>> &registry()
{
    static QHash<QString, QPointer<SharedObject>> objects;
    return objects;
}

QString key(const QString &name, const QString &uri, bool persistent)
{
    return name + QLatin1Char('\n') + uri + QLatin1Char('\n') + (persistent ? u'1' : u'0');
}

void putU16(QByteArray &b, quint16 v) { b.append(char(v >> 8)).append(char(v)); }
void putU32(QByteArray &b, quint32 v)
{
    b.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

} // namespace

SharedObject *SharedObject::getRemote(const QString &name, const QString &uri, bool persistent)
{
    auto &objects = registry();
    const QString k = key(name, uri, persistent);
    if (auto existing = objects.value(k))
        return existing;
    auto *so = new SharedObject(name, persistent);
    so->d->uri = uri;
    objects.insert(k, so);
    return so;
}

SharedObject *SharedObject::getRemote(const QString &name, RtmpConnection *connection, bool persistent)
{
    return getRemote(name, connection ? connection->uri() : QString(), persistent);
}

SharedObject::SharedObject(const QString &name, bool persistent, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->q = this;
    d->name = name;
    d->persistent = persistent;
}

SharedObject::~SharedObject()
{
    if (d->connection) {
        auto &map = d->connection->d->sharedObjects;
        if (map.value(d->name) == this)
            map.remove(d->name);
    }
}

QString SharedObject::name() const { return d->name; }
bool SharedObject::persistent() const { return d->persistent; }
QString SharedObject::uri() const { return d->uri; }
bool SharedObject::isConnected() const { return d->joined; }
void SharedObject::setClient(Client *client) { d->client = client; }
Client *SharedObject::client() const { return d->client; }
QVariantMap SharedObject::data() const { return d->data; }

bool SharedObject::connect(RtmpConnection *connection)
{
    if (!connection)
        return false;
    if (!d->uri.isEmpty() && d->uri != connection->uri())
        return false;
    if (d->connection && d->connection != connection) {
        auto &old = d->connection->d->sharedObjects;
        if (old.value(d->name) == this)
            old.remove(d->name);
    }
    d->uri = connection->uri();
    d->connection = connection;
    d->wanted = true;
    d->joined = false;
    d->useSent = false;
    connection->d->sharedObjects.insert(d->name, this);
    if (connection->connected())
        d->sendUse();
    return true;
}

void SharedObject::close()
{
    if (d->connection && d->connection->connected() && (d->joined || d->wanted)) {
        auto *cd = d->connection->d.get();
        QByteArray msg;
        const QByteArray n = d->name.toUtf8();
        const bool amf3 = cd->amf3();
        if (amf3)
            msg.append('\0');
        putU16(msg, quint16(n.size()));
        msg += n;
        putU32(msg, d->version);
        putU32(msg, d->persistent ? 2 : 0);
        putU32(msg, 0);
        msg.append(char(Release));
        putU32(msg, 0);
        cd->sendRaw(3, amf3 ? MessageType::SharedObjectAmf3 : MessageType::SharedObjectAmf0, 0, 0, msg);
    }
    if (d->connection) {
        auto &map = d->connection->d->sharedObjects;
        if (map.value(d->name) == this)
            map.remove(d->name);
    }
    d->wanted = false;
    d->joined = false;
    d->useSent = false;
}

void SharedObject::Private::sendUse()
{
    useSent = true;
    auto *cd = connection->d.get();
    const bool amf3 = cd->amf3();
    QByteArray msg;
    if (amf3)
        msg.append('\0');
    const QByteArray n = name.toUtf8();
    putU16(msg, quint16(qMin<qsizetype>(n.size(), 0xFFFF)));
    msg += n.left(0xFFFF);
    putU32(msg, version);
    putU32(msg, persistent ? 2 : 0);
    putU32(msg, 0);
    msg.append(char(Use));
    putU32(msg, 0);
    cd->sendRaw(3, amf3 ? MessageType::SharedObjectAmf3 : MessageType::SharedObjectAmf0, 0, 0, msg);
}

// The payload starts with one byte (the AMF3 marker, or one the connection put in front),
// then name, version, flags, reserved and the events.
void SharedObject::Private::handle(const Message &m)
{
    const QByteArray &p = m.payload;
    const auto *u = reinterpret_cast<const uchar *>(p.constData());
    const qsizetype size = p.size();
    qsizetype at = 1;
    auto u16 = [&](qsizetype i) { return quint16((u[i] << 8) | u[i + 1]); };
    auto u32 = [&](qsizetype i) {
        return (quint32(u[i]) << 24) | (quint32(u[i + 1]) << 16) | (quint32(u[i + 2]) << 8) | u[i + 3];
    };
    if (size < at + 2)
        return;
    at += 2 + u16(at);
    if (size < at + 12)
        return;
    version = u32(at);
    at += 12;
    const amf::ClassRegistry *reg = connection ? connection->d->registry : nullptr;

    QVariantList changes;
    auto change = [&](const QString &code, const QString &slot, const QVariant &old) {
        QVariantMap c;
        c.insert(QStringLiteral("code"), code);
        if (!slot.isNull())
            c.insert(QStringLiteral("name"), slot);
        if (old.isValid())
            c.insert(QStringLiteral("oldValue"), old);
        changes.append(c);
    };
    QList<std::pair<QString, QVariantList>> messages;
    QList<QVariantMap> statuses;

    while (size - at >= 5) {
        const quint8 type = u[at];
        const quint32 len = u32(at + 1);
        at += 5;
        if (quint64(len) > quint64(size - at)) {
            qCWarning(zvRtmpLog) << "shared object event longer than its message";
            break;
        }
        const QByteArrayView ev(p.constData() + at, qsizetype(len));
        at += len;
        auto readKey = [&](qsizetype &pos, QString &out) -> bool {
            if (ev.size() - pos < 2)
                return false;
            const int l = (quint8(ev[pos]) << 8) | quint8(ev[pos + 1]);
            if (ev.size() - pos - 2 < l)
                return false;
            out = QString::fromUtf8(ev.data() + pos + 2, l);
            pos += 2 + l;
            return true;
        };
        switch (type) {
        case UseSuccess:
            joined = true;
            break;
        case Clear:
            data.clear();
            change(QStringLiteral("clear"), QString(), QVariant());
            break;
        case Change: {
            // Pairs of slot name and value; a value may use the AMF3 switch.
            qsizetype pos = 0;
            while (pos < ev.size()) {
                QString slot;
                if (!readKey(pos, slot))
                    break;
                amf::Reader r(ev.sliced(pos), reg);
                auto v = r.readAmf0();
                if (!v) {
                    qCWarning(zvRtmpLog) << "undecodable shared object value:" << r.error().toString();
                    break;
                }
                pos += r.position();
                const QVariant old = data.value(slot);
                data.insert(slot, *v);
                change(QStringLiteral("change"), slot, old);
            }
            break;
        }
        case Success: {
            qsizetype pos = 0;
            QString slot;
            if (readKey(pos, slot))
                change(QStringLiteral("success"), slot, QVariant());
            break;
        }
        case Remove: {
            qsizetype pos = 0;
            QString slot;
            if (readKey(pos, slot)) {
                const QVariant old = data.take(slot);
                change(QStringLiteral("delete"), slot, old);
            }
            break;
        }
        case Status: {
            amf::Reader r(ev, reg);
            auto code = r.readAmf0();
            auto level = code ? r.readAmf0() : std::nullopt;
            QVariantMap info;
            info.insert(QStringLiteral("code"), code ? code->toString() : QString());
            info.insert(QStringLiteral("level"), level ? level->toString() : QString());
            statuses.append(info);
            break;
        }
        case SendMessage: {
            amf::Reader r(ev, reg);
            auto handler = r.readAmf0();
            if (!handler)
                break;
            QVariantList args;
            while (!r.atEnd()) {
                auto v = r.readAmf0();
                if (!v)
                    break;
                args.append(*v);
            }
            messages.append({handler->toString(), args});
            break;
        }
        default:
            break;
        }
    }

    QPointer<SharedObject> guard(q);
    if (!changes.isEmpty())
        emit q->sync(changes);
    for (const auto &info : std::as_const(statuses)) {
        if (!guard)
            return;
        emit q->netStatus(info.value(QStringLiteral("code")).toString(), info);
    }
    for (const auto &[handler, args] : std::as_const(messages)) {
        if (!guard || !client)
            return;
        bool handled = false;
        client->invoke(handler, args, &handled);
    }
}

} // namespace rtmp
