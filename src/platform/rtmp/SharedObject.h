#pragma once

#include "rtmp/Client.h"
#include "support/SlotMap.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

namespace rtmp {

namespace detail {
struct Access;
}

class RtmpConnection;

// A remote shared object: slots (name -> value) that the server holds and keeps in step.
// sync is emitted once per server update, after data() has taken all of it in; each entry
// of the change list is a map {"code": "change" | "delete" | "clear" | "success" |
// "reject", "name": slot name, "oldValue": previous value}.
class SharedObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(bool persistent READ persistent CONSTANT)

public:
    // The shared object of that name at that address: the same instance while it lives.
    // The caller owns it (delete it, or give it a parent).
    static SharedObject *getRemote(const QString &name, const QString &uri, bool persistent = false);
    static SharedObject *getRemote(const QString &name, RtmpConnection *connection, bool persistent = false);

    SharedObject(const QString &name, bool persistent = false, QObject *parent = nullptr);
    ~SharedObject() override;

    QString name() const;
    bool persistent() const;
    QString uri() const;

    // Joins the object over the connection (now, or as soon as it is connected). False
    // when the connection's address differs from the one the object was made for.
    bool connect(RtmpConnection *connection);
    // Leaves the object on the server; data() stays as it was.
    void close();
    bool isConnected() const;

    // Receives the server's "send" handler calls on the object; not owned.
    void setClient(Client *client);
    Client *client() const;

    // Visited in the order of the slots' names.
    support::SlotMap data() const;

signals:
    void sync(const QVariantList &changeList);
    void netStatus(const QString &code, const QVariantMap &info);

private:
    friend class RtmpConnection;
    friend struct detail::Access; // fuzz targets and benchmarks reach the session
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace rtmp
