/*
 * Turns method calls into application events, dispatches them at once and returns what dispatch()
 * reports. Records of the model arrive as raw pointers: held finds the shared pointer behind each,
 * and usable stops the call when a given object yielded none. Chat messages take another path,
 * where made builds new records from maps of fields. Each event lives on the stack and ends with
 * its method.
 */
#include "ScreenEvents.h"

#include "events/ApplicationEvent.h"
#include "events/admin/ActionEvent.h"
#include "events/chat/ChatMessageEvent.h"
#include "events/drawing/DrawingEvent.h"
#include "events/drawing/VideoEvent.h"
#include "events/media/ScreenCaptureEvent.h"
#include "events/media/SoundEvent.h"
#include "events/media/UserVideoEvent.h"
#include "vo/ChatMessage.h"
#include "vo/ScreenCaptureData.h"
#include "vo/SimpleUserData.h"
#include "vo/SoundData.h"
#include "vo/User.h"
#include "vo/UserVideoData.h"
#include "vo/graphics/ShapeVO.h"
#include "vo/graphics/VideoVO.h"

#include <QDebug>

namespace {

// The shared pointer that holds a record of the model; null for no record, for a record of
// another class and for an object no shared pointer holds.
template <class T>
QSharedPointer<T> held(QObject *object)
{
    VO *record = qobject_cast<VO *>(object);
    if (!record)
        return {};
    // Shares the reference count that already exists. A new QSharedPointer made from the raw
    // pointer would start a second count and delete the record twice.
    return qSharedPointerObjectCast<T>(record->sharedFromThis());
}

// A new record with the given fields; unknown names are reported and skipped.
template <class T>
QSharedPointer<T> made(const QVariantMap &fields)
{
    // An empty map means no record at all, so the event carries null and not a record of default
    // values.
    if (fields.isEmpty())
        return {};
    auto record = QSharedPointer<T>::create();
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        const QByteArray name = it.key().toUtf8();
        // Checked first because setProperty() would accept an unknown name as a dynamic property,
        // and a misspelt field would go unnoticed.
        if (record->metaObject()->indexOfProperty(name.constData()) < 0) {
            qWarning() << "no field" << it.key() << "in" << record->metaObject()->className();
            continue;
        }
        record->setProperty(name.constData(), it.value());
    }
    return record;
}

// A record the caller passed that no shared pointer of the model holds cannot travel.
template <class T>
bool usable(QObject *object, const QSharedPointer<T> &record)
{
    // Null passed in is no error, and the event then goes out without a record. Only an object
    // that was given but gave no record is refused.
    if (object && !record) {
        qWarning() << "not a record of the model:" << object;
        return false;
    }
    return true;
}

} // namespace

ScreenEvents::ScreenEvents(QObject *parent)
    : QObject(parent)
{}

bool ScreenEvents::application(const QString &type)
{
    ApplicationEvent event(type);
    return event.dispatch();
}

bool ScreenEvents::chatMessage(const QString &type, const QVariantMap &message, const QVariantMap &user)
{
    ChatMessageEvent event(type, made<ChatMessage>(message));
    // Set before dispatching, so that the listeners find the sender in the event.
    event.userData = made<SimpleUserData>(user);
    return event.dispatch();
}

bool ScreenEvents::drawing(const QString &type, ShapeVO *shape)
{
    const ShapeVOPtr record = held<ShapeVO>(shape);
    if (!usable(shape, record))
        return false;
    DrawingEvent event(type, record);
    return event.dispatch();
}

bool ScreenEvents::video(const QString &type, VideoVO *videoData)
{
    const VideoVOPtr record = held<VideoVO>(videoData);
    if (!usable(videoData, record))
        return false;
    VideoEvent event(type, record);
    return event.dispatch();
}

bool ScreenEvents::userVideo(const QString &type, MediaData *videoData)
{
    // The parameter is the wider MediaData, so the class is checked here: a media record that is
    // no UserVideoData becomes null and is refused below with a warning.
    const UserVideoDataPtr record = held<UserVideoData>(videoData);
    if (!usable(videoData, record))
        return false;
    UserVideoEvent event(type, record);
    return event.dispatch();
}

bool ScreenEvents::sound(const QString &type, MediaData *soundData)
{
    const SoundDataPtr record = held<SoundData>(soundData);
    if (!usable(soundData, record))
        return false;
    SoundEvent event(type, record);
    return event.dispatch();
}

bool ScreenEvents::screenCapture(const QString &type, MediaData *screenCaptureData)
{
    const ScreenCaptureDataPtr record = held<ScreenCaptureData>(screenCaptureData);
    if (!usable(screenCaptureData, record))
        return false;
    ScreenCaptureEvent event(type, record);
    return event.dispatch();
}

bool ScreenEvents::action(const QString &type, User *user)
{
    const UserPtr record = held<User>(user);
    // False can mean two things to the caller: the user was refused here and no event went out, or
    // dispatch() itself returned false. Only the refusal logs a warning here.
    if (!usable(user, record))
        return false;
    ActionEvent event(type, record);
    return event.dispatch();
}
