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
support::SlotMap SharedObject::data() const { return d->data; }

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
    ByteCursor in(m.payload, 1);
    QString objectName;
    quint32 flags, reserved;
    if (!in.text16(objectName) || !in.u32(version) || !in.u32(flags) || !in.u32(reserved))
        return;

    Update update;
    while (!in.atEnd()) {
        quint8 type;
        quint32 len;
        QByteArrayView ev;
        if (!in.u8(type) || !in.u32(len))
            break;
        if (!in.bytes(len, ev)) {
            qCWarning(zvRtmpLog) << "shared object event longer than its message";
            break;
        }
        handleEvent(type, ev, update);
    }
    reportRefusals(update);
    deliver(update);
}

void SharedObject::Private::handleEvent(quint8 type, QByteArrayView ev, Update &update)
{
    switch (type) {
    case UseSuccess:
        joined = true;
        break;
    case Clear:
        data.clear();
        slotCosts.clear();
        dataCost = 0;
        update.change(QStringLiteral("clear"), QString(), QVariant());
        break;
    case Change:
        applyChanges(ev, update);
        break;
    case Success: {
        ByteCursor in(ev);
        QString slot;
        if (in.text16(slot))
            update.change(QStringLiteral("success"), slot, QVariant());
        break;
    }
    case Remove: {
        ByteCursor in(ev);
        QString slot;
        if (in.text16(slot)) {
            dataCost -= slotCosts.take(slot);
            const QVariant old = data.take(slot);
            update.change(QStringLiteral("delete"), slot, old);
        }
        break;
    }
    case Status: {
        amf::Reader r(ev, registry());
        const auto code = r.readAmf0();
        // After an undecodable code the level fails too.
        const auto level = r.readAmf0();
        if (!level)
            qCWarning(zvRtmpLog) << "undecodable shared object status:" << r.error().toString();
        QVariantMap info;
        info.insert(QStringLiteral("code"), code ? code->toString() : QString());
        info.insert(QStringLiteral("level"), level ? level->toString() : QString());
        update.statuses.append(info);
        break;
    }
    case SendMessage: {
        amf::Reader r(ev, registry());
        const auto handler = r.readAmf0();
        if (!handler) {
            qCWarning(zvRtmpLog) << "undecodable shared object message:" << r.error().toString();
            break;
        }
        QVariantList args;
        while (!r.atEnd()) {
            auto v = r.readAmf0();
            if (!v) {
                qCWarning(zvRtmpLog) << "undecodable shared object message argument:" << r.error().toString();
                break;
            }
            args.append(std::move(*v));
        }
        update.messages.append({handler->toString(), args});
        break;
    }
    default:
        break;
    }
}

// Pairs of slot name and value; a value may use the AMF3 switch. A value larger than a slot
// may hold, or one that would take the object's data (or all shared objects' data on the
// connection) over its limit, is refused with an error status; the slot keeps what it held.
void SharedObject::Private::applyChanges(QByteArrayView ev, Update &update)
{
    ByteCursor in(ev);
    while (!in.atEnd()) {
        QString slot;
        if (!in.text16(slot))
            break;
        amf::Reader r(in.rest(), registry());
        auto v = r.readAmf0();
        if (!v) {
            qCWarning(zvRtmpLog) << "undecodable shared object value:" << r.error().toString();
            break;
        }
        in.skip(r.position());
        const qsizetype cost = r.decodedSize() + 2 * slot.size();
        const qsizetype oldCost = slotCosts.value(slot);
        const qsizetype total = dataCost - oldCost + cost;
        const qsizetype connectionTotal = connectionDataCost() - oldCost + cost;
        if (cost > kMaxSharedObjectSlot) {
            refuse(slot, cost, Limit::Slot, update);
            continue;
        }
        if (total > kMaxSharedObjectData || connectionTotal > kMaxSharedObjectDataPerConnection) {
            refuse(slot, cost, total > kMaxSharedObjectData ? Limit::Object : Limit::Connection, update);
            continue;
        }
        slotCosts.insert(slot, cost);
        dataCost = total;
        const QVariant old = data.exchange(slot, std::move(*v));
        update.change(QStringLiteral("change"), slot, old);
    }
}

void SharedObject::Private::refuse(const QString &slot, qsizetype cost, Limit limit, Update &update)
{
    if (update.firstRefusal >= 0) {
        ++update.refusedMore;
        return;
    }
    QString over;
    switch (limit) {
    case Limit::Slot:
        over = QStringLiteral("is larger than a slot's limit of %1 bytes").arg(kMaxSharedObjectSlot);
        break;
    case Limit::Object:
        over = QStringLiteral("would take its data over the limit of %1 bytes").arg(kMaxSharedObjectData);
        break;
    case Limit::Connection:
        over = QStringLiteral("would take the shared objects of the connection over %1 bytes")
                   .arg(kMaxSharedObjectDataPerConnection);
        break;
    }
    const QString description =
        QStringLiteral("shared object \"%1\": slot \"%2\" (about %3 bytes decoded) %4; the change is refused")
            .arg(name, slot)
            .arg(cost)
            .arg(over);
    update.firstRefusal = update.statuses.size();
    update.statuses.append(
        statusInfo(QStringLiteral("SharedObject.DataLimit"), QStringLiteral("error"), description));
}

void SharedObject::Private::reportRefusals(Update &update)
{
    if (update.firstRefusal < 0)
        return;
    QVariantMap &info = update.statuses[update.firstRefusal];
    QString description = info.value(QStringLiteral("description")).toString();
    if (update.refusedMore > 0)
        description += QStringLiteral(", and %1 more changes of the same message").arg(update.refusedMore);
    info.insert(QStringLiteral("description"), description);
    qCWarning(zvRtmpLog).noquote() << description;
}

qsizetype SharedObject::Private::connectionDataCost() const
{
    if (!connection)
        return dataCost;
    qsizetype total = 0;
    for (const auto &so : std::as_const(connection->d->sharedObjects))
        if (so)
            total += so->d->dataCost;
    if (connection->d->sharedObjects.value(name) != q)
        total += dataCost; // not (or no longer) joined there, still holding its data
    return total;
}

const amf::ClassRegistry *SharedObject::Private::registry() const
{
    return connection ? connection->d->registry : nullptr;
}

void SharedObject::Private::Update::change(const QString &code, const QString &slot, const QVariant &old)
{
    changes.append({code, slot, old});
}

void SharedObject::Private::deliver(Update &update)
{
    QPointer<SharedObject> guard(q);
    if (!update.changes.isEmpty()) {
        QVariantList list;
        list.reserve(update.changes.size());
        for (SlotChange &change : update.changes) {
            QVariantMap c;
            c.insert(QStringLiteral("code"), change.code);
            if (!change.slot.isNull())
                c.insert(QStringLiteral("name"), change.slot);
            if (change.old.isValid())
                c.insert(QStringLiteral("oldValue"), std::move(change.old));
            list.append(std::move(c));
        }
        update.changes = {};
        emit q->sync(list);
    }
    for (const auto &info : std::as_const(update.statuses)) {
        if (!guard)
            return;
        emit q->netStatus(info.value(QStringLiteral("code")).toString(), info);
    }
    for (const auto &[handler, args] : std::as_const(update.messages)) {
        if (!guard || !client)
            return;
        bool handled = false;
        client->invoke(handler, args, &handled);
    }
}

} // namespace rtmp
