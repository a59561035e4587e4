#pragma once

#include "capture/Capture.h"
#include "framework/BindableList.h"
#include "framework/SameValue.h"
#include "model/TypingUsers.h"
#include "classes/Connection.h"
#include "classes/Location.h"
#include "vo/Forward.h"
#include "vo/RoomData.h"
#include "vo/ScreenCaptureData.h"
#include "vo/SoundStream.h"
#include "vo/StateVO.h"
#include "vo/User.h"
#include "vo/VideoStream.h"
#include "vo/presentation/Presentation.h"
#include "vo/presentation/Slide.h"
#include "vo/record/RecordInfo.h"
#include "vo/test/Test.h"

#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVariantMap>

#include <cmath>

namespace store {
class LocalStore;
}
namespace rtmp {
class SharedObject;
class RtmpStream;
} // namespace rtmp

// A plain value field: getter, setter that notifies only on a different value, signal.
#define ZV_MODEL_VALUE(Type, name, Name)                                                                     \
    Q_PROPERTY(Type name READ name WRITE set##Name NOTIFY name##Changed)                                     \
public:                                                                                                      \
    Type name() const { return m_##name; }                                                                   \
    void set##Name(const Type &value)                                                                        \
    {                                                                                                        \
        if (valuechange::same(m_##name, value))                                                              \
            return;                                                                                          \
        m_##name = value;                                                                                    \
        emit name##Changed();                                                                                \
    }                                                                                                        \
    Q_SIGNAL void name##Changed();                                                                           \
                                                                                                             \
private:                                                                                                     \
    Type m_##name;

// Getter, setter that notifies on a different object, signal and member of a field held by
// shared pointer.
#define ZV_MODEL_SHARED_(Type, name, Name)                                                                   \
public:                                                                                                      \
    QSharedPointer<Type> name() const { return m_##name; }                                                   \
    void set##Name(const QSharedPointer<Type> &value)                                                        \
    {                                                                                                        \
        if (m_##name == value)                                                                               \
            return;                                                                                          \
        m_##name = value;                                                                                    \
        emit name##Changed();                                                                                \
    }                                                                                                        \
    Q_SIGNAL void name##Changed();                                                                           \
                                                                                                             \
private:                                                                                                     \
    QSharedPointer<Type> m_##name;

// A record field: C++ holds it by shared pointer, QML sees the object itself.
#define ZV_MODEL_RECORD(Type, name, Name)                                                                    \
    Q_PROPERTY(Type *name READ name##Object NOTIFY name##Changed)                                            \
public:                                                                                                      \
    Type *name##Object() const { return m_##name.data(); }                                                   \
    ZV_MODEL_SHARED_(Type, name, Name)

// A platform object (local store, shared object, stream) held by shared pointer; QML
// sees it as a plain QObject.
#define ZV_MODEL_OBJECT(Type, name, Name)                                                                    \
    Q_PROPERTY(QObject *name READ name##Object NOTIFY name##Changed)                                         \
public:                                                                                                      \
    QObject *name##Object() const;                                                                           \
    ZV_MODEL_SHARED_(Type, name, Name)

// A capture device: the capture facility owns its devices, so the model only points at
// one (null again once the facility drops it).
#define ZV_MODEL_DEVICE(Type, name, Name)                                                                    \
    Q_PROPERTY(QObject *name READ name##Object NOTIFY name##Changed)                                         \
public:                                                                                                      \
    Type *name() const { return m_##name; }                                                                  \
    QObject *name##Object() const { return m_##name; }                                                       \
    void set##Name(Type *value)                                                                              \
    {                                                                                                        \
        if (m_##name == value)                                                                               \
            return;                                                                                          \
        m_##name = value;                                                                                    \
        emit name##Changed();                                                                                \
    }                                                                                                        \
    Q_SIGNAL void name##Changed();                                                                           \
                                                                                                             \
private:                                                                                                     \
    QPointer<Type> m_##name;

// A bindable list field. See setList() for who owns the list.
#define ZV_MODEL_LIST(name, Name)                                                                            \
    Q_PROPERTY(BindableList *name READ name NOTIFY name##Changed)                                            \
public:                                                                                                      \
    BindableList *name() const { return m_##name; }                                                          \
    void set##Name(BindableList *list) { setList(m_##name, list, &DataLocator::name##Changed); }             \
    Q_SIGNAL void name##Changed();                                                                           \
                                                                                                             \
private:                                                                                                     \
    QPointer<BindableList> m_##name;

// A timer field; ownership as for lists.
#define ZV_MODEL_TIMER(name, Name)                                                                           \
    Q_PROPERTY(QTimer *name READ name NOTIFY name##Changed)                                                  \
public:                                                                                                      \
    QTimer *name() const { return m_##name; }                                                                \
    void set##Name(QTimer *timer) { setTimer(m_##name, timer, &DataLocator::name##Changed); }                \
    Q_SIGNAL void name##Changed();                                                                           \
                                                                                                             \
private:                                                                                                     \
    QPointer<QTimer> m_##name;

// The client's whole state for the run. One instance, reached through getInstance();
// commands change it, screens bind to it. Every field notifies its NOTIFY signal when it
// is given a value that differs from the one it holds (NaN equals NaN; records, lists and
// timers compare by identity; a null text differs from "").
//
// Records are held by QSharedPointer; QML reads them through the same-named property as
// plain object pointers (xObject() in C++).
//
// Platform objects: local stores, "users_so" and the screen streams are held by shared
// pointer like records; capture devices (cam, mic, scCam) stay the capture facility's and
// are held by QPointer.
//
// Lists and timers: the model takes ownership of a parentless list or timer it is given
// (a parented one stays with its parent). A replaced list or timer that the model owns and
// no other field holds is released with deleteLater(), so code that still holds it in the
// current call stack can finish with it; hold a QPointer to keep it safely beyond that.
//
// "XML list" fields (activeRooms, fileFoundList, videosFoundList) hold a QVariant: invalid
// while unset (null), else a QList<http::XmlElement> with the portal's elements kept whole.
class DataLocator : public QObject
{
    Q_OBJECT

    // Start and connection
    ZV_MODEL_VALUE(QString, version, Version)
    ZV_MODEL_VALUE(bool, appInitialized, AppInitialized)
    ZV_MODEL_VALUE(QString, currentState, CurrentState)
    ZV_MODEL_VALUE(QString, statusText, StatusText)
    ZV_MODEL_VALUE(bool, extConnect, ExtConnect)
    ZV_MODEL_RECORD(Connection, connection, Connection)
    ZV_MODEL_RECORD(Location, location, Location)
    ZV_MODEL_TIMER(connectionTimer, ConnectionTimer)
    Q_PROPERTY(int TIMER_INTERVAL READ timerInterval CONSTANT)
    ZV_MODEL_VALUE(bool, wasConnected, WasConnected)
    ZV_MODEL_VALUE(bool, reconnectServer, ReconnectServer)
    ZV_MODEL_VALUE(bool, allowSwitchToReserveServer, AllowSwitchToReserveServer)
    ZV_MODEL_VALUE(QString, closeStatus, CloseStatus)
    ZV_MODEL_VALUE(bool, captureCameraImages, CaptureCameraImages)
    ZV_MODEL_VALUE(bool, loginWithCameraOnly, LoginWithCameraOnly)
    ZV_MODEL_VALUE(int, captureCameraInterval, CaptureCameraInterval)
    ZV_MODEL_VALUE(int, maxBandwidth, MaxBandwidth)
    // window name -> list of menu entries {label, event, url}
    ZV_MODEL_VALUE(QVariantMap, windowsMenus, WindowsMenus)
    ZV_MODEL_OBJECT(store::LocalStore, userSettings_so, UserSettings_so)
    ZV_MODEL_RECORD(StateVO, state, State)

    // User and room
    ZV_MODEL_RECORD(User, user, User)
    ZV_MODEL_RECORD(RoomData, roomData, RoomData)
    ZV_MODEL_VALUE(QString, roomName, RoomName)
    ZV_MODEL_VALUE(QString, companyId, CompanyId)
    ZV_MODEL_VALUE(QString, companyName, CompanyName)
    ZV_MODEL_VALUE(bool, isRoomFree, IsRoomFree)
    ZV_MODEL_VALUE(bool, isRoomActivated, IsRoomActivated)
    ZV_MODEL_VALUE(bool, isRoomRecording, IsRoomRecording)
    ZV_MODEL_VALUE(double, roomStartTime, RoomStartTime)
    ZV_MODEL_VALUE(QString, roomView, RoomView)
    ZV_MODEL_VALUE(QString, roomStatus, RoomStatus)
    ZV_MODEL_RECORD(Test, currentTest, CurrentTest)
    ZV_MODEL_VALUE(bool, showLectorsPhoto, ShowLectorsPhoto)
    ZV_MODEL_VALUE(QVariant, activeRooms, ActiveRooms)

    // Participants and typing
    ZV_MODEL_OBJECT(rtmp::SharedObject, users_so, Users_so)
    ZV_MODEL_LIST(users, Users)
    ZV_MODEL_LIST(lectors, Lectors)
    // user id -> typing entry of the others (null once it ran out); the object stays, its
    // entries change
    Q_PROPERTY(TypingUsers *typingUsers READ typingUsers CONSTANT)
public:
    TypingUsers *typingUsers() const { return m_typingUsers; }

private:
    TypingUsers *m_typingUsers;
    ZV_MODEL_VALUE(QString, typingText, TypingText)
    ZV_MODEL_VALUE(bool, typing, Typing)

    // Chat and files
    ZV_MODEL_LIST(chatMessages, ChatMessages)
    ZV_MODEL_LIST(chatMessagesAdminList, ChatMessagesAdminList)
    ZV_MODEL_LIST(files, Files)
    ZV_MODEL_VALUE(bool, uploadingFile, UploadingFile)
    ZV_MODEL_VALUE(QVariant, fileFoundList, FileFoundList)
    ZV_MODEL_VALUE(QVariant, videosFoundList, VideosFoundList)
    ZV_MODEL_VALUE(int, resourceParseWidth, ResourceParseWidth)
    ZV_MODEL_VALUE(int, resourceParseHeight, ResourceParseHeight)

    // Presentation and whiteboard
    ZV_MODEL_VALUE(int, presentationStatus, PresentationStatus)
    ZV_MODEL_RECORD(Presentation, currentPresentation, CurrentPresentation)
    ZV_MODEL_VALUE(QString, currentPresentationName, CurrentPresentationName)
    ZV_MODEL_LIST(slides, Slides)
    ZV_MODEL_RECORD(Slide, currentSlide, CurrentSlide)
    ZV_MODEL_VALUE(QString, currentSlideId, CurrentSlideId)
    ZV_MODEL_VALUE(int, currentSlideNumber, CurrentSlideNumber)
    ZV_MODEL_LIST(shapes, Shapes)
    ZV_MODEL_VALUE(bool, cachePresentationImages, CachePresentationImages)
    ZV_MODEL_VALUE(int, slidesToCache, SlidesToCache)
    ZV_MODEL_VALUE(int, slidesCacheTimeStart, SlidesCacheTimeStart)
    ZV_MODEL_VALUE(int, slidesCacheTimeEnd, SlidesCacheTimeEnd)
    ZV_MODEL_VALUE(int, cachingSlideNumber, CachingSlideNumber)
    ZV_MODEL_TIMER(cachingTimer, CachingTimer)
    ZV_MODEL_LIST(cachedImages, CachedImages)
    ZV_MODEL_VALUE(QString, drawingSelectedTool, DrawingSelectedTool)
    ZV_MODEL_VALUE(double, drawingBorderColor, DrawingBorderColor)
    ZV_MODEL_VALUE(double, drawingBorderWidth, DrawingBorderWidth)
    ZV_MODEL_VALUE(double, drawingFillStartColor, DrawingFillStartColor)
    ZV_MODEL_VALUE(double, drawingFillEndColor, DrawingFillEndColor)
    ZV_MODEL_VALUE(bool, drawingUseFillGradient, DrawingUseFillGradient)
    ZV_MODEL_VALUE(double, drawingOpacity, DrawingOpacity)

    // Own camera and microphone, and the others' streams
    ZV_MODEL_DEVICE(capture::Camera, cam, Cam)
    ZV_MODEL_DEVICE(capture::Microphone, mic, Mic)
    ZV_MODEL_VALUE(QString, camName, CamName)
    ZV_MODEL_VALUE(QString, micName, MicName)
    ZV_MODEL_VALUE(QStringList, mics, Mics)
    ZV_MODEL_VALUE(double, cameraFPS, CameraFPS)
    ZV_MODEL_VALUE(int, cameraBW, CameraBW)
    ZV_MODEL_VALUE(int, camWidth, CamWidth)
    ZV_MODEL_VALUE(int, camHeight, CamHeight)
    ZV_MODEL_VALUE(QString, defaultCameraMode, DefaultCameraMode)
    ZV_MODEL_VALUE(int, encodeQuality, EncodeQuality)
    ZV_MODEL_VALUE(int, micEchoPath, MicEchoPath)
    ZV_MODEL_VALUE(QString, micMode, MicMode)
    ZV_MODEL_RECORD(SoundStream, soundStream, SoundStream)
    ZV_MODEL_RECORD(VideoStream, videoStream, VideoStream)
    ZV_MODEL_LIST(audioStreams, AudioStreams)
    ZV_MODEL_LIST(videoStreams, VideoStreams)
    ZV_MODEL_VALUE(int, allowedMediaBandwidth, AllowedMediaBandwidth)

    // Screen capture
    ZV_MODEL_DEVICE(capture::Camera, scCam, ScCam)
    ZV_MODEL_VALUE(QString, scCamName, ScCamName)
    ZV_MODEL_VALUE(double, scFPS, ScFPS)
    ZV_MODEL_VALUE(int, scBW, ScBW)
    ZV_MODEL_VALUE(int, scMaxPublishWidth, ScMaxPublishWidth)
    ZV_MODEL_VALUE(QString, screenCodec, ScreenCodec)
    ZV_MODEL_RECORD(ScreenCaptureData, capturingData, CapturingData)
    ZV_MODEL_RECORD(ScreenCaptureData, screenCaptureData, ScreenCaptureData)
    ZV_MODEL_OBJECT(rtmp::RtmpStream, screenCapturePublishStream, ScreenCapturePublishStream)
    ZV_MODEL_OBJECT(rtmp::RtmpStream, screenCaptureShowStream, ScreenCaptureShowStream)
    ZV_MODEL_VALUE(bool, screenCaptureProgramRunning, ScreenCaptureProgramRunning)

    // Recording
    ZV_MODEL_RECORD(RecordInfo, recordInfo, RecordInfo)
    ZV_MODEL_OBJECT(store::LocalStore, record_so, Record_so)
    ZV_MODEL_VALUE(int, publicationProgressValue, PublicationProgressValue)
    ZV_MODEL_VALUE(int, publicationProgressMax, PublicationProgressMax)
    ZV_MODEL_VALUE(int, recordAppWidth, RecordAppWidth)
    ZV_MODEL_VALUE(int, recordAppHeight, RecordAppHeight)

    // Theme and branding
    ZV_MODEL_VALUE(QString, splashImageSource, SplashImageSource)
    ZV_MODEL_VALUE(QString, logoImageSource, LogoImageSource)
    ZV_MODEL_VALUE(QString, currentStyle, CurrentStyle)
    ZV_MODEL_VALUE(bool, useDefaultTheme, UseDefaultTheme)
    ZV_MODEL_VALUE(uint, themeFillColorDefault, ThemeFillColorDefault)
    ZV_MODEL_VALUE(uint, themeTextColorDefault, ThemeTextColorDefault)
    ZV_MODEL_VALUE(uint, themeControlsPanelBgColorDefault, ThemeControlsPanelBgColorDefault)
    ZV_MODEL_VALUE(uint, themeControlsPanelButtonsColorDefault, ThemeControlsPanelButtonsColorDefault)
    ZV_MODEL_VALUE(uint, themeFillColor, ThemeFillColor)
    ZV_MODEL_VALUE(uint, themeTextColor, ThemeTextColor)
    ZV_MODEL_VALUE(uint, themeControlsPanelBgColor, ThemeControlsPanelBgColor)
    ZV_MODEL_VALUE(uint, themeControlsPanelButtonsColor, ThemeControlsPanelButtonsColor)

    // Option lists: the choices of the device settings, in order
    ZV_MODEL_VALUE(QStringList, camModes, CamModes)
    ZV_MODEL_VALUE(QStringList, camBWArray, CamBWArray)
    ZV_MODEL_VALUE(QStringList, SCBWArray, SCBWArray)
    // {label, value}
    ZV_MODEL_LIST(screenCodecs, ScreenCodecs)
    ZV_MODEL_LIST(micEchoModes, MicEchoModes)
    ZV_MODEL_LIST(encodeQualities, EncodeQualities)
    ZV_MODEL_LIST(micModes, MicModes)
    // {label, data}
    ZV_MODEL_LIST(stylesList, StylesList)

public:
    // Period of the server-information poll, in milliseconds.
    static constexpr int TIMER_INTERVAL = 10000;

    // Modes of the echo-cancelling microphone (values of micModes).
    static inline const QString MIC_MODE_HEADSET = QStringLiteral("headset");
    static inline const QString MIC_MODE_FULL_DUPLEX = QStringLiteral("fullDuplex");
    static inline const QString MIC_MODE_HALF_DUPLEX = QStringLiteral("halfDuplex");
    static inline const QString MIC_MODE_SPEAKER_MUTE = QStringLiteral("speakerMute");

    // Theme style files (values of stylesList).
    static inline const QString STYLE_STANDARD = QStringLiteral("styles/standard.json");
    static inline const QString STYLE_WINXP = QStringLiteral("styles/winxp.json");
    static inline const QString STYLE_MACOS = QStringLiteral("styles/macos.json");
    static inline const QString STYLE_MODERN = QStringLiteral("styles/modern.json");

    // Every camera mode and its bandwidth, entry for entry; the portal's limit cuts the tail.
    static inline const QStringList ALL_CAM_MODES{QStringLiteral("176 x 144"),  QStringLiteral("320 x 240"),
                                                  QStringLiteral("352 x 288"),  QStringLiteral("640 x 480"),
                                                  QStringLiteral("800 x 600"),  QStringLiteral("1280 x 720"),
                                                  QStringLiteral("1920 x 1080")};
    static inline const QStringList ALL_CAM_BW{
        QStringLiteral("32"),  QStringLiteral("64"),   QStringLiteral("128"), QStringLiteral("256"),
        QStringLiteral("512"), QStringLiteral("1024"), QStringLiteral("2048")};

    static inline const QString SINGLE_INSTANCE_ERROR = QStringLiteral(
        "Only one ModelLocator instance should be instantiated");

    // The model, created on the first call; lives until the process ends.
    static DataLocator *getInstance();

    // Throws std::logic_error (SINGLE_INSTANCE_ERROR) when a model already exists; the
    // existing one is left as it was. Prefer getInstance().
    explicit DataLocator(QObject *parent = nullptr);
    ~DataLocator() override;

    int timerInterval() const { return TIMER_INTERVAL; }

private:
    static bool claimInstance();

    void setList(QPointer<BindableList> &slot, BindableList *list, void (DataLocator::*changed)());
    void setTimer(QPointer<QTimer> &slot, QTimer *timer, void (DataLocator::*changed)());
    // Takes a parentless object, releases the replaced one it owns, notifies.
    template <class T>
    void replaceOwned(QPointer<T> &slot, T *object, void (DataLocator::*changed)());
    bool heldByAnotherField(const QObject *object) const;
    BindableList *ownedList(const QVariantList &items);

    QList<QPointer<BindableList> *> listFields() const;
};
