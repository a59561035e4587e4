/*
 * Builds small records for the tests and puts the single DataLocator instance into a fixed start
 * state. Because that instance is shared, what one test writes stays there until resetModel() or
 * another setter replaces it. The record builders only return objects and leave the model alone,
 * while connect() stores its connection in the model once the room service has accepted it. The
 * idsOf() overloads turn shape lists into plain strings, so that order and gaps can be compared in
 * one step.
 */
#pragma once

// Shared set-up of the feature tests: a model in a known state, and a connection to the
// room service for the remote calls.
#include "classes/Connection.h"
#include "commands/chat/TypingIndicator.h"
#include "classes/Location.h"
#include "framework/BindableList.h"
#include "model/DataLocator.h"
#include "vo/Records.h"

#include "RoomService.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

namespace fixture {

inline UserPtr makeUser(const QString &id = QStringLiteral("me"),
                        const QString &lectorId = QStringLiteral(""))
{
    auto user = UserPtr::create();
    user->ID = id;
    user->lectorID = lectorId;
    user->roomID = QStringLiteral("room-1");
    user->shortname = QStringLiteral("Я");
    return user;
}

// The fields the feature commands read and write, back to a room just entered.
inline void resetModel(const QString &portalUrl = QStringLiteral("http://127.0.0.1:9"))
{
    DataLocator *m = DataLocator::getInstance();
    m->setUser(makeUser());
    auto room = RoomDataPtr::create();
    room->ID = QStringLiteral("room-record-1");
    m->setRoomData(room);
    // An existing location is changed in place, so its other fields keep their values and everyone
    // who holds the same pointer sees the new URL.
    auto location = m->location() ? m->location() : LocationPtr::create();
    location->httpUrl = portalUrl;
    m->setLocation(location);
    m->setStatusText(QStringLiteral(""));
    m->setChatMessages(new BindableList());
    m->setChatMessagesAdminList(new BindableList());
    TypingIndicator::instance()->clear();
    m->setTypingText(QStringLiteral(""));
    m->setTyping(false);
    m->setFiles(new BindableList());
    m->setUploadingFile(false);
    m->setFileFoundList({});
    m->setVideosFoundList({});
    m->setPresentationStatus(0);
    // The timer is stopped, not replaced, so that a caching run begun earlier doesn't fire into
    // the fresh state.
    if (QTimer *t = m->cachingTimer())
        t->stop();
    m->setCurrentPresentation({});
    m->setSlides(nullptr);
    m->setShapes(nullptr);
    m->setCurrentSlide({});
    m->setCurrentSlideId(QString());
    m->setCurrentSlideNumber(0);
    m->setCachePresentationImages(true);
    m->setSlidesToCache(0);
    m->setSlidesCacheTimeStart(0);
    m->setSlidesCacheTimeEnd(0);
    m->setCachingSlideNumber(0);
    m->setCachedImages(new BindableList());
    m->setDrawingSelectedTool(QStringLiteral("0"));
}

// T can be any default-constructible type with an ID that takes a QString; the other fields keep
// their defaults.
template <class T>
QSharedPointer<T> shape(const QString &id)
{
    auto s = QSharedPointer<T>::create();
    s->ID = id;
    return s;
}

inline ImageVOPtr picture(const QString &id, const QString &fileId)
{
    auto s = shape<ImageVO>(id);
    s->fileID = fileId;
    return s;
}

inline SlidePtr slide(const QString &id, const QList<ShapeVOPtr> &shapes = {}, int number = 0)
{
    auto s = SlidePtr::create();
    s->ID = id;
    s->shapes = shapes;
    s->number = number;
    return s;
}

// The current id is stored without a check against the slides, so it may name one that isn't in
// the list.
inline PresentationPtr presentation(const QList<SlidePtr> &slides, const QString &current)
{
    auto p = PresentationPtr::create();
    p->ID = QStringLiteral("p-1");
    p->name = QStringLiteral("Геометрия");
    p->slides = slides;
    p->currentSlideId = current;
    return p;
}

// IDs of the shapes list, "-" for a null entry.
inline QStringList idsOf(const BindableList *list)
{
    QStringList ids;
    // A missing list gives one marker entry, which keeps it distinct from an empty list, whose
    // result has no entries. A list of a, null, b gives "a", "-", "b".
    if (!list)
        return {QStringLiteral("<no list>")};
    for (const QVariant &item : list->toList()) {
        const ShapeVOPtr s = vo::cast<ShapeVO>(item);
        ids << (s ? s->ID : QStringLiteral("-"));
    }
    return ids;
}

inline QStringList idsOf(const QList<ShapeVOPtr> &array)
{
    QStringList ids;
    for (const ShapeVOPtr &s : array)
        ids << (s ? s->ID : QStringLiteral("-"));
    return ids;
}

// Connects a Connection to the room service as `user` and makes it the model's.
inline ConnectionPtr connect(RoomService &rs, const UserPtr &user)
{
    // deleteLater as the deleter puts off destruction to the event loop, so the last reference may
    // be dropped inside one of the connection's own signals.
    ConnectionPtr connection(new Connection, &QObject::deleteLater);
    // The spy must exist before connect() is called, or an early status could be missed.
    QSignalSpy status(connection.data(), &rtmp::RtmpConnection::netStatus);
    connection->connect(QStringLiteral("rtmp://127.0.0.1:%1/zelvane/room-1").arg(rs.rtmpPort()),
                        {vo::toVariant(user), rs.portalUrl()});
    // Waits up to 15 seconds and judges by the first status alone. On a timeout or any other code
    // the caller gets a null pointer and the model keeps the connection it had.
    if (!status.wait(15000)
        || status.first().first().toString() != QLatin1String("NetConnection.Connect.Success"))
        return {};
    DataLocator::getInstance()->setConnection(connection);
    return connection;
}

} // namespace fixture
