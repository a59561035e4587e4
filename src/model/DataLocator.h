#pragma once

#include "capture/Capture.h"
#include "framework/BindableList.h"
#include "framework/BindableField.h"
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

#include <limits>

namespace store {
class LocalStore;
}
namespace rtmp {
class SharedObject;
class RtmpStream;
} // namespace rtmp

// Value fields are ZV_BINDABLE(Type, name, Name, default); the other kinds follow.

// Getter, setter that notifies on a different object, signal and member of a field held by
// shared pointer.
#define ZV_MODEL_SHARED_(Type, name, Name, initial)                                                          \
public:                                                                                                      \
    QSharedPointer<Type> name() const { return m_##name; }                                                   \
    ZV_NOTIFYING_SETTER_(const QSharedPointer<Type> &, name, Name)                                           \
                                                                                                             \
private:                                                                                                     \
    QSharedPointer<Type> m_##name{initial};

// A record field: C++ holds it by shared pointer, QML sees the object itself.
#define ZV_MODEL_RECORD(Type, name, Name, initial)                                                           \
    Q_PROPERTY(Type *name READ name##Object NOTIFY name##Changed)                                            \
public:                                                                                                      \
    Type *name##Object() const { return m_##name.data(); }                                                   \
    ZV_MODEL_SHARED_(Type, name, Name, initial)

// A platform object (local store, shared object, stream) held by shared pointer, null at
// first; QML sees it as a plain QObject. Its type is only declared here, so xObject() is
// defined in DataLocator.cpp.
#define ZV_MODEL_OBJECT(Type, name, Name)                                                                    \
    Q_PROPERTY(QObject *name READ name##Object NOTIFY name##Changed)                                         \
public:                                                                                                      \
    QObject *name##Object() const;                                                                           \
    ZV_MODEL_SHARED_(Type, name, Name, nullptr)

// A capture device: the capture facility owns its devices, so the model only points at
// one (null at first, and again once the facility drops it).
#define ZV_MODEL_DEVICE(Type, name, Name)                                                                    \
    Q_PROPERTY(QObject *name READ name##Object NOTIFY name##Changed)                                         \
public:                                                                                                      \
    Type *name() const { return m_##name; }                                                                  \
    QObject *name##Object() const { return m_##name; }                                                       \
    ZV_NOTIFYING_SETTER_(Type *, name, Name)                                                                 \
                                                                                                             \
private:                                                                                                     \
    QPointer<Type> m_##name;

// A list or timer field, which the model may own (see "Lists and timers" below).
#define ZV_MODEL_OWNED_(Type, name, Name, initial)                                                           \
    Q_PROPERTY(Type *name READ name NOTIFY name##Changed)                                                    \
public:                                                                                                      \
    Type *name() const { return m_##name; }                                                                  \
    void set##Name(Type *value) { replaceOwned(m_##name, value, &DataLocator::name##Changed); }              \
    Q_SIGNAL void name##Changed();                                                                           \
                                                                                                             \
private:                                                                                                     \
    QPointer<Type> m_##name = initial;

// A bindable list field: null or a list the model owns at first.
#define ZV_MODEL_LIST(name, Name, initial) ZV_MODEL_OWNED_(BindableList, name, Name, initial)

// A timer field, null at first.
#define ZV_MODEL_TIMER(name, Name) ZV_MODEL_OWNED_(QTimer, name, Name, nullptr)

// The client's whole state for the run. One instance, reached through getInstance();
// commands change it, screens bind to it. Every field notifies its NOTIFY signal when it
// is given a value that differs from the one it holds (NaN equals NaN; records, lists and
// timers compare by identity; a null text differs from "").
//
// Each field is declared once below, with its default.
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
    ZV_BINDABLE(QString, version, Version, QStringLiteral("3.1"))
    ZV_BINDABLE(bool, appInitialized, AppInitialized, false)
    ZV_BINDABLE(QString, currentState, CurrentState, QStringLiteral(""))
    ZV_BINDABLE(QString, statusText, StatusText, lang("app_l__status_connecting") + QStringLiteral("..."))
    ZV_BINDABLE(bool, extConnect, ExtConnect, false)
    ZV_MODEL_RECORD(Connection, connection, Connection, nullptr)
    ZV_MODEL_RECORD(Location, location, Location, new Location)
    ZV_MODEL_TIMER(connectionTimer, ConnectionTimer)
    Q_PROPERTY(int TIMER_INTERVAL READ timerInterval CONSTANT)
    ZV_BINDABLE(bool, wasConnected, WasConnected, false)
    ZV_BINDABLE(bool, reconnectServer, ReconnectServer, false)
    ZV_BINDABLE(bool, allowSwitchToReserveServer, AllowSwitchToReserveServer, false)
    ZV_BINDABLE(QString, closeStatus, CloseStatus, QStringLiteral(""))
    ZV_BINDABLE(bool, captureCameraImages, CaptureCameraImages, false)
    ZV_BINDABLE(bool, loginWithCameraOnly, LoginWithCameraOnly, false)
    ZV_BINDABLE(int, captureCameraInterval, CaptureCameraInterval, 60000)
    ZV_BINDABLE(int, maxBandwidth, MaxBandwidth, 2048)
    // window name -> list of menu entries {label, event, url}
    ZV_BINDABLE(QVariantMap, windowsMenus, WindowsMenus, QVariantMap())
    ZV_MODEL_OBJECT(store::LocalStore, userSettings_so, UserSettings_so)
    ZV_MODEL_RECORD(StateVO, state, State, new StateVO)

    // User and room
    ZV_MODEL_RECORD(User, user, User, new User)
    ZV_MODEL_RECORD(RoomData, roomData, RoomData, nullptr)
    ZV_BINDABLE(QString, roomName, RoomName, QStringLiteral(""))
    ZV_BINDABLE(QString, companyId, CompanyId, QString())
    ZV_BINDABLE(QString, companyName, CompanyName, QString())
    ZV_BINDABLE(bool, isRoomFree, IsRoomFree, false)
    ZV_BINDABLE(bool, isRoomActivated, IsRoomActivated, false)
    ZV_BINDABLE(bool, isRoomRecording, IsRoomRecording, false)
    ZV_BINDABLE(double, roomStartTime, RoomStartTime, std::numeric_limits<double>::quiet_NaN())
    ZV_BINDABLE(QString, roomView, RoomView, QStringLiteral(""))
    ZV_BINDABLE(QString, roomStatus, RoomStatus, QStringLiteral(""))
    ZV_MODEL_RECORD(Test, currentTest, CurrentTest, nullptr)
    ZV_BINDABLE(bool, showLectorsPhoto, ShowLectorsPhoto, true)
    ZV_BINDABLE(QVariant, activeRooms, ActiveRooms, QVariant())

    // Participants and typing
    ZV_MODEL_OBJECT(rtmp::SharedObject, users_so, Users_so)
    ZV_MODEL_LIST(users, Users, ownedList({}))
    ZV_MODEL_LIST(lectors, Lectors, ownedList({}))
    // user id -> typing entry of the others (null once it ran out); the object stays, its
    // entries change
    Q_PROPERTY(TypingUsers *typingUsers READ typingUsers CONSTANT)
public:
    TypingUsers *typingUsers() const { return m_typingUsers; }

private:
    TypingUsers *m_typingUsers = new TypingUsers(this);
    ZV_BINDABLE(QString, typingText, TypingText, QStringLiteral(""))
    ZV_BINDABLE(bool, typing, Typing, false)

    // Chat and files
    ZV_MODEL_LIST(chatMessages, ChatMessages, nullptr)
    ZV_MODEL_LIST(chatMessagesAdminList, ChatMessagesAdminList, ownedList({}))
    ZV_MODEL_LIST(files, Files, ownedList({}))
    ZV_BINDABLE(bool, uploadingFile, UploadingFile, false)
    ZV_BINDABLE(QVariant, fileFoundList, FileFoundList, QVariant())
    ZV_BINDABLE(QVariant, videosFoundList, VideosFoundList, QVariant())
    ZV_BINDABLE(int, resourceParseWidth, ResourceParseWidth, 720)
    ZV_BINDABLE(int, resourceParseHeight, ResourceParseHeight, 540)

    // Presentation and whiteboard
    ZV_BINDABLE(int, presentationStatus, PresentationStatus, 0)
    ZV_MODEL_RECORD(Presentation, currentPresentation, CurrentPresentation, nullptr)
    ZV_BINDABLE(QString, currentPresentationName, CurrentPresentationName, QString())
    ZV_MODEL_LIST(slides, Slides, nullptr)
    ZV_MODEL_RECORD(Slide, currentSlide, CurrentSlide, nullptr)
    ZV_BINDABLE(QString, currentSlideId, CurrentSlideId, QString())
    ZV_BINDABLE(int, currentSlideNumber, CurrentSlideNumber, 0)
    ZV_MODEL_LIST(shapes, Shapes, nullptr)
    ZV_BINDABLE(bool, cachePresentationImages, CachePresentationImages, true)
    ZV_BINDABLE(int, slidesToCache, SlidesToCache, 0)
    ZV_BINDABLE(int, slidesCacheTimeStart, SlidesCacheTimeStart, 0)
    ZV_BINDABLE(int, slidesCacheTimeEnd, SlidesCacheTimeEnd, 0)
    ZV_BINDABLE(int, cachingSlideNumber, CachingSlideNumber, 0)
    ZV_MODEL_TIMER(cachingTimer, CachingTimer)
    ZV_MODEL_LIST(cachedImages, CachedImages, ownedList({}))
    ZV_BINDABLE(QString, drawingSelectedTool, DrawingSelectedTool, QStringLiteral("0"))
    ZV_BINDABLE(double, drawingBorderColor, DrawingBorderColor, 0xE7243B)
    ZV_BINDABLE(double, drawingBorderWidth, DrawingBorderWidth, 2)
    ZV_BINDABLE(double, drawingFillStartColor, DrawingFillStartColor, 0x5A93E2)
    ZV_BINDABLE(double, drawingFillEndColor, DrawingFillEndColor, 0xD8E8FF)
    ZV_BINDABLE(bool, drawingUseFillGradient, DrawingUseFillGradient, true)
    ZV_BINDABLE(double, drawingOpacity, DrawingOpacity, 0)

    // Own camera and microphone, and the others' streams
    ZV_MODEL_DEVICE(capture::Camera, cam, Cam)
    ZV_MODEL_DEVICE(capture::Microphone, mic, Mic)
    ZV_BINDABLE(QString, camName, CamName, QStringLiteral(""))
    ZV_BINDABLE(QString, micName, MicName, QStringLiteral(""))
    ZV_BINDABLE(QStringList, mics, Mics, QStringList())
    ZV_BINDABLE(double, cameraFPS, CameraFPS, 5)
    ZV_BINDABLE(int, cameraBW, CameraBW, 8192)
    ZV_BINDABLE(int, camWidth, CamWidth, 176)
    ZV_BINDABLE(int, camHeight, CamHeight, 144)
    ZV_BINDABLE(QString, defaultCameraMode, DefaultCameraMode, QStringLiteral("176 x 144"))
    ZV_BINDABLE(int, encodeQuality, EncodeQuality, 6)
    ZV_BINDABLE(int, micEchoPath, MicEchoPath, 128)
    ZV_BINDABLE(QString, micMode, MicMode, MIC_MODE_SPEAKER_MUTE)
    ZV_MODEL_RECORD(SoundStream, soundStream, SoundStream, nullptr)
    ZV_MODEL_RECORD(VideoStream, videoStream, VideoStream, nullptr)
    ZV_MODEL_LIST(audioStreams, AudioStreams, ownedList({}))
    ZV_MODEL_LIST(videoStreams, VideoStreams, ownedList({}))
    ZV_BINDABLE(int, allowedMediaBandwidth, AllowedMediaBandwidth, 0)

    // Screen capture
    ZV_MODEL_DEVICE(capture::Camera, scCam, ScCam)
    ZV_BINDABLE(QString, scCamName, ScCamName, QStringLiteral(""))
    ZV_BINDABLE(double, scFPS, ScFPS, 2)
    ZV_BINDABLE(int, scBW, ScBW, 16384)
    ZV_BINDABLE(int, scMaxPublishWidth, ScMaxPublishWidth, 1920)
    ZV_BINDABLE(QString, screenCodec, ScreenCodec, QStringLiteral("flashsv2"))
    ZV_MODEL_RECORD(ScreenCaptureData, capturingData, CapturingData, nullptr)
    ZV_MODEL_RECORD(ScreenCaptureData, screenCaptureData, ScreenCaptureData, nullptr)
    ZV_MODEL_OBJECT(rtmp::RtmpStream, screenCapturePublishStream, ScreenCapturePublishStream)
    ZV_MODEL_OBJECT(rtmp::RtmpStream, screenCaptureShowStream, ScreenCaptureShowStream)
    ZV_BINDABLE(bool, screenCaptureProgramRunning, ScreenCaptureProgramRunning, false)

    // Recording
    ZV_MODEL_RECORD(RecordInfo, recordInfo, RecordInfo, nullptr)
    ZV_MODEL_OBJECT(store::LocalStore, record_so, Record_so)
    ZV_BINDABLE(int, publicationProgressValue, PublicationProgressValue, 0)
    ZV_BINDABLE(int, publicationProgressMax, PublicationProgressMax, 0)
    ZV_BINDABLE(int, recordAppWidth, RecordAppWidth, 1200)
    ZV_BINDABLE(int, recordAppHeight, RecordAppHeight, 670)

    // Theme and branding
    ZV_BINDABLE(QString, splashImageSource, SplashImageSource, lang("app_logo"))
    ZV_BINDABLE(QString, logoImageSource, LogoImageSource, QStringLiteral("images/logo_dravisk.png"))
    ZV_BINDABLE(QString, currentStyle, CurrentStyle, STYLE_STANDARD)
    ZV_BINDABLE(bool, useDefaultTheme, UseDefaultTheme, true)
    ZV_BINDABLE(uint, themeFillColorDefault, ThemeFillColorDefault, 0x5D7CA9)
    ZV_BINDABLE(uint, themeTextColorDefault, ThemeTextColorDefault, 0xFFFFFF)
    ZV_BINDABLE(uint, themeControlsPanelBgColorDefault, ThemeControlsPanelBgColorDefault, 0x5D7CA9)
    ZV_BINDABLE(uint, themeControlsPanelButtonsColorDefault, ThemeControlsPanelButtonsColorDefault, 0xFFFFFF)
    ZV_BINDABLE(uint, themeFillColor, ThemeFillColor, 0)
    ZV_BINDABLE(uint, themeTextColor, ThemeTextColor, 0)
    ZV_BINDABLE(uint, themeControlsPanelBgColor, ThemeControlsPanelBgColor, 0)
    ZV_BINDABLE(uint, themeControlsPanelButtonsColor, ThemeControlsPanelButtonsColor, 0)

    // Option lists: the choices of the device settings, in order
    ZV_BINDABLE(QStringList, camModes, CamModes, ALL_CAM_MODES)
    ZV_BINDABLE(QStringList, camBWArray, CamBWArray, ALL_CAM_BW)
    ZV_BINDABLE(QStringList, SCBWArray, SCBWArray,
                (QStringList{QStringLiteral("128"), QStringLiteral("256"), QStringLiteral("512")}))
    // {label, value}
    ZV_MODEL_LIST(screenCodecs, ScreenCodecs,
                  ownedList({option(QStringLiteral("Screen Video 1"), QStringLiteral("flashsv1")),
                             option(QStringLiteral("Screen Video 2"), QStringLiteral("flashsv2"))}))
    ZV_MODEL_LIST(micEchoModes, MicEchoModes,
                  ownedList({option(lang("settings_cbi__mic_aec_level_normal"), 128),
                             option(lang("settings_cbi__mic_aec_level_strong"), 256)}))
    ZV_MODEL_LIST(encodeQualities, EncodeQualities,
                  ownedList({option(lang("settings_cbi__mic_quality_low"), 3),
                             option(lang("settings_cbi__mic_quality_normal"), 6),
                             option(lang("settings_cbi__mic_quality_high"), 9)}))
    ZV_MODEL_LIST(micModes, MicModes,
                  ownedList({option(lang("settings_cbi__mic_sound_optimization_headset"), MIC_MODE_HEADSET),
                             option(lang("settings_cbi__mic_sound_external_mic"), MIC_MODE_FULL_DUPLEX),
                             option(lang("settings_cbi__mic_sound_usb_mic"), MIC_MODE_HALF_DUPLEX),
                             option(lang("settings_cbi__mic_sound_disable_aec"), MIC_MODE_SPEAKER_MUTE)}))
    // {label, data}
    ZV_MODEL_LIST(stylesList, StylesList,
                  ownedList({option(lang("settings_l__theme_standard"), STYLE_STANDARD, "data"),
                             option(lang("settings_l__theme_winxp"), STYLE_WINXP, "data"),
                             option(lang("settings_l__theme_macos"), STYLE_MACOS, "data"),
                             option(QStringLiteral("Modern"), STYLE_MODERN, "data")}))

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
    // Throws when a model already exists, else hands the parent on: it runs before the
    // QObject base is built, so a refused model touches nothing, not even the parent.
    static QObject *claimInstance(QObject *parent);

    // Takes a parentless object, releases the replaced one it owns, notifies.
    template <class T>
    void replaceOwned(QPointer<T> &slot, T *object, void (DataLocator::*changed)());
    bool heldByAnotherField(const QObject *object) const;

    // Makers of the fields' defaults.
    BindableList *ownedList(const QVariantList &items);
    static QVariantMap option(const QString &label, const QVariant &value, const char *key = "value");
    static QString lang(const char *key);
};
