#include "model/DataLocator.h"

#include "Lang.h"
#include "rtmp/RtmpStream.h"
#include "rtmp/SharedObject.h"
#include "store/LocalStore.h"

#include <limits>
#include <stdexcept>

namespace {

DataLocator *s_instance = nullptr;

QVariantMap option(const QString &label, const QVariant &value, const char *key = "value")
{
    return QVariantMap{{QStringLiteral("label"), label}, {QString::fromLatin1(key), value}};
}

QString text(const char *key) { return Lang::getConstant(QString::fromLatin1(key)); }

} // namespace

bool DataLocator::claimInstance()
{
    if (s_instance)
        throw std::logic_error(SINGLE_INSTANCE_ERROR.toStdString());
    return true;
}

DataLocator *DataLocator::getInstance()
{
    if (!s_instance)
        new DataLocator; // registers itself; never deleted, the model lives for the run
    return s_instance;
}

// claimInstance() runs before the QObject base is built, so a refused second model
// touches nothing, not even the parent's child list.
DataLocator::DataLocator(QObject *parent)
    : QObject((claimInstance(), parent))
    // Start and connection
    , m_version(QStringLiteral("3.1"))
    , m_appInitialized(false)
    , m_currentState(QStringLiteral(""))
    , m_statusText(text("app_l__status_connecting") + QStringLiteral("..."))
    , m_extConnect(false)
    , m_location(new Location)
    , m_wasConnected(false)
    , m_reconnectServer(false)
    , m_allowSwitchToReserveServer(false)
    , m_closeStatus(QStringLiteral(""))
    , m_captureCameraImages(false)
    , m_loginWithCameraOnly(false)
    , m_captureCameraInterval(60000)
    , m_maxBandwidth(2048)
    , m_state(new StateVO)
    // User and room
    , m_user(new User)
    , m_roomName(QStringLiteral(""))
    , m_isRoomFree(false)
    , m_isRoomActivated(false)
    , m_isRoomRecording(false)
    , m_roomStartTime(std::numeric_limits<double>::quiet_NaN())
    , m_roomView(QStringLiteral(""))
    , m_roomStatus(QStringLiteral(""))
    , m_showLectorsPhoto(true)
    // Participants and typing
    , m_typingUsers(new TypingUsers(this))
    , m_typingText(QStringLiteral(""))
    , m_typing(false)
    // Chat and files
    , m_uploadingFile(false)
    , m_resourceParseWidth(720)
    , m_resourceParseHeight(540)
    // Presentation and whiteboard
    , m_presentationStatus(0)
    , m_currentSlideNumber(0)
    , m_cachePresentationImages(true)
    , m_slidesToCache(0)
    , m_slidesCacheTimeStart(0)
    , m_slidesCacheTimeEnd(0)
    , m_cachingSlideNumber(0)
    , m_drawingSelectedTool(QStringLiteral("0"))
    , m_drawingBorderColor(0xE7243B)
    , m_drawingBorderWidth(2)
    , m_drawingFillStartColor(0x5A93E2)
    , m_drawingFillEndColor(0xD8E8FF)
    , m_drawingUseFillGradient(true)
    , m_drawingOpacity(0)
    // Own camera and microphone
    , m_camName(QStringLiteral(""))
    , m_micName(QStringLiteral(""))
    , m_cameraFPS(5)
    , m_cameraBW(8192)
    , m_camWidth(176)
    , m_camHeight(144)
    , m_defaultCameraMode(QStringLiteral("176 x 144"))
    , m_encodeQuality(6)
    , m_micEchoPath(128)
    , m_micMode(MIC_MODE_SPEAKER_MUTE)
    , m_allowedMediaBandwidth(0)
    // Screen capture
    , m_scCamName(QStringLiteral(""))
    , m_scFPS(2)
    , m_scBW(16384)
    , m_scMaxPublishWidth(1920)
    , m_screenCodec(QStringLiteral("flashsv2"))
    , m_screenCaptureProgramRunning(false)
    // Recording
    , m_publicationProgressValue(0)
    , m_publicationProgressMax(0)
    , m_recordAppWidth(1200)
    , m_recordAppHeight(670)
    // Theme and branding
    , m_splashImageSource(text("app_logo"))
    , m_logoImageSource(QStringLiteral("images/logo_dravisk.png"))
    , m_currentStyle(STYLE_STANDARD)
    , m_useDefaultTheme(true)
    , m_themeFillColorDefault(0x5D7CA9)
    , m_themeTextColorDefault(0xFFFFFF)
    , m_themeControlsPanelBgColorDefault(0x5D7CA9)
    , m_themeControlsPanelButtonsColorDefault(0xFFFFFF)
    , m_themeFillColor(0)
    , m_themeTextColor(0)
    , m_themeControlsPanelBgColor(0)
    , m_themeControlsPanelButtonsColor(0)
    // Option lists
    , m_camModes(ALL_CAM_MODES)
    , m_camBWArray(ALL_CAM_BW)
    , m_SCBWArray({QStringLiteral("128"), QStringLiteral("256"), QStringLiteral("512")})
{
    s_instance = this;

    // Lists that start empty; chatMessages, slides and shapes start null.
    m_users = ownedList({});
    m_lectors = ownedList({});
    m_chatMessagesAdminList = ownedList({});
    m_files = ownedList({});
    m_cachedImages = ownedList({});
    m_audioStreams = ownedList({});
    m_videoStreams = ownedList({});

    m_screenCodecs = ownedList({
        option(QStringLiteral("Screen Video 1"), QStringLiteral("flashsv1")),
        option(QStringLiteral("Screen Video 2"), QStringLiteral("flashsv2")),
    });
    m_micEchoModes = ownedList({
        option(text("settings_cbi__mic_aec_level_normal"), 128),
        option(text("settings_cbi__mic_aec_level_strong"), 256),
    });
    m_encodeQualities = ownedList({
        option(text("settings_cbi__mic_quality_low"), 3),
        option(text("settings_cbi__mic_quality_normal"), 6),
        option(text("settings_cbi__mic_quality_high"), 9),
    });
    m_micModes = ownedList({
        option(text("settings_cbi__mic_sound_optimization_headset"), MIC_MODE_HEADSET),
        option(text("settings_cbi__mic_sound_external_mic"), MIC_MODE_FULL_DUPLEX),
        option(text("settings_cbi__mic_sound_usb_mic"), MIC_MODE_HALF_DUPLEX),
        option(text("settings_cbi__mic_sound_disable_aec"), MIC_MODE_SPEAKER_MUTE),
    });
    m_stylesList = ownedList({
        option(text("settings_l__theme_standard"), STYLE_STANDARD, "data"),
        option(text("settings_l__theme_winxp"), STYLE_WINXP, "data"),
        option(text("settings_l__theme_macos"), STYLE_MACOS, "data"),
        option(QStringLiteral("Modern"), STYLE_MODERN, "data"),
    });
}

DataLocator::~DataLocator()
{
    if (s_instance == this)
        s_instance = nullptr;
}

BindableList *DataLocator::ownedList(const QVariantList &items) { return new BindableList(items, this); }

QList<QPointer<BindableList> *> DataLocator::listFields() const
{
    auto *self = const_cast<DataLocator *>(this);
    return {&self->m_users,           &self->m_lectors,
            &self->m_chatMessages,    &self->m_chatMessagesAdminList,
            &self->m_files,           &self->m_slides,
            &self->m_shapes,          &self->m_cachedImages,
            &self->m_audioStreams,    &self->m_videoStreams,
            &self->m_screenCodecs,    &self->m_micEchoModes,
            &self->m_encodeQualities, &self->m_micModes,
            &self->m_stylesList};
}

bool DataLocator::heldByAnotherField(const QObject *object) const
{
    int holders = 0;
    for (QPointer<BindableList> *slot : listFields())
        holders += (slot->data() == object);
    holders += (m_connectionTimer.data() == object);
    holders += (m_cachingTimer.data() == object);
    return holders > 0;
}

template <class T>
void DataLocator::replaceOwned(QPointer<T> &slot, T *object, void (DataLocator::*changed)())
{
    if (slot.data() == object)
        return;
    T *old = slot.data();
    if (object && !object->parent())
        object->setParent(this);
    slot = object;
    // Deferred: whoever replaced it may still be reading it in this call stack.
    if (old && old->parent() == this && !heldByAnotherField(old))
        old->deleteLater();
    (this->*changed)(); // the changed signal
}

void DataLocator::setList(QPointer<BindableList> &slot, BindableList *list, void (DataLocator::*changed)())
{
    replaceOwned(slot, list, changed);
}

void DataLocator::setTimer(QPointer<QTimer> &slot, QTimer *timer, void (DataLocator::*changed)())
{
    replaceOwned(slot, timer, changed);
}

QObject *DataLocator::userSettings_soObject() const { return m_userSettings_so.data(); }
QObject *DataLocator::users_soObject() const { return m_users_so.data(); }
QObject *DataLocator::screenCapturePublishStreamObject() const { return m_screenCapturePublishStream.data(); }
QObject *DataLocator::screenCaptureShowStreamObject() const { return m_screenCaptureShowStream.data(); }
QObject *DataLocator::record_soObject() const { return m_record_so.data(); }
