#pragma once

#include "events/ApplicationEvent.h"
#include "events/admin/ActionEvent.h"
#include "events/chat/ChatMessageEvent.h"
#include "events/drawing/DrawingEvent.h"
#include "events/drawing/VideoEvent.h"
#include "events/media/ScreenCaptureEvent.h"
#include "events/media/SoundEvent.h"
#include "events/media/UserVideoEvent.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// An event type text of C++ as a constant property of the same name.
#define ZV_EVENT_TYPE(Name, Constant)                                                                        \
    Q_PROPERTY(QString Name READ Name CONSTANT)                                                              \
public:                                                                                                      \
    static QString Name() { return Constant; }                                                               \
                                                                                                             \
private:

class MediaData;
class ShapeVO;
class User;
class VideoVO;

// What the screens raise, reachable from QML: each call builds one application event of
// the named class with its type and payload and dispatches it; the mapped command has run
// when the call returns, which returns whether a command ran.
//
// Records the model already holds (a shape, a stream's record, a participant) are passed
// as they are, so the commands find them by identity. Records the screen makes (a chat
// message, the typing participant) are given as a map of field values; fields it does not
// name keep their defaults.
class ScreenEvents : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Events)
    QML_SINGLETON

    ZV_EVENT_TYPE(EXIT, ApplicationEvent::EXIT)
    ZV_EVENT_TYPE(SEND_MESSAGE, ChatMessageEvent::SEND_MESSAGE)
    ZV_EVENT_TYPE(TYPING_MESSAGE_LOCAL, ChatMessageEvent::TYPING_MESSAGE_LOCAL)
    ZV_EVENT_TYPE(DRAW_LOCAL, DrawingEvent::DRAW_LOCAL)
    ZV_EVENT_TYPE(UPDATE_SHAPE_LOCAL, DrawingEvent::UPDATE_LOCAL)
    ZV_EVENT_TYPE(DELETE_SHAPE_LOCAL, DrawingEvent::DELETE_LOCAL)
    ZV_EVENT_TYPE(VIDEO_TIME_CHANGED, VideoEvent::TIME_CHANGED)
    ZV_EVENT_TYPE(PUBLISH_USER_VIDEO_LOCAL, UserVideoEvent::PUBLISH_LOCAL)
    ZV_EVENT_TYPE(STOP_PUBLISH_USER_VIDEO, UserVideoEvent::STOP_PUBLISHING)
    ZV_EVENT_TYPE(PAUSE_USER_VIDEO, UserVideoEvent::PAUSE)
    ZV_EVENT_TYPE(RESUME_USER_VIDEO, UserVideoEvent::RESUME)
    ZV_EVENT_TYPE(PUBLISH_SOUND, SoundEvent::PUBLISH)
    ZV_EVENT_TYPE(STOP_SOUND_PUBLISHING, SoundEvent::STOP_PUBLISHING)
    ZV_EVENT_TYPE(PAUSE_SCREEN_CAPTURE, ScreenCaptureEvent::PAUSE)
    ZV_EVENT_TYPE(RESUME_SCREEN_CAPTURE, ScreenCaptureEvent::RESUME)
    ZV_EVENT_TYPE(BAN_USER, ActionEvent::BAN)

public:
    explicit ScreenEvents(QObject *parent = nullptr);

    // ApplicationEvent with no field set ("Exit").
    Q_INVOKABLE bool application(const QString &type);
    // ChatMessageEvent: messageData made from `message` (none when empty), userData made
    // from `user` (none when empty).
    Q_INVOKABLE bool chatMessage(const QString &type, const QVariantMap &message = {},
                                 const QVariantMap &user = {});
    // DrawingEvent with the model's shape record.
    Q_INVOKABLE bool drawing(const QString &type, ShapeVO *shape);
    // VideoEvent (an online video shape's playing position) with its record.
    Q_INVOKABLE bool video(const QString &type, VideoVO *videoData);
    // UserVideoEvent with a camera record, or none.
    Q_INVOKABLE bool userVideo(const QString &type, MediaData *videoData = nullptr);
    // SoundEvent with a sound record, or none.
    Q_INVOKABLE bool sound(const QString &type, MediaData *soundData = nullptr);
    // ScreenCaptureEvent with a screen-capture record, or none.
    Q_INVOKABLE bool screenCapture(const QString &type, MediaData *screenCaptureData = nullptr);
    // ActionEvent on a participant of the model.
    Q_INVOKABLE bool action(const QString &type, User *user);
};
