#include "RtmpVideoPlayer.h"

#include "RtmpPlayback.h"
#include "log/LogMedia.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QMetaProperty>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QJSValue>
#include <QVideoSink>

#include <utility>

namespace {
const QString kDefaultSkin = QStringLiteral(
    "qrc:/qt-project.org/imports/Zelvane/Controls/skinning/VideoPlayerSkin.qml");

int entryValue(const QVariant &entry)
{
    if (entry.canConvert<QVariantMap>()) {
        const QVariantMap m = entry.toMap();
        if (m.contains(QStringLiteral("value")))
            return m.value(QStringLiteral("value")).toInt();
    }
    if (QObject *o = entry.value<QObject *>())
        return o->property("value").toInt();
    return 0;
}

QVariantList entries(const QVariant &dp)
{
    if (!dp.isValid() || dp.isNull())
        return {};
    QVariant v = dp;
    if (v.userType() == qMetaTypeId<QJSValue>())
        v = v.value<QJSValue>().toVariant();
    return v.toList();
}

bool isRtmp(const QUrl &u)
{
    const QString s = u.scheme().toLower();
    return s == QLatin1String("rtmp") || s == QLatin1String("rtmpt");
}
} // namespace

// Players holding an engine, and players waiting for one in the order they asked. GUI thread.
class RtmpVideoPlayer::EngineSlots
{
public:
    static bool take(RtmpVideoPlayer *player)
    {
        EngineSlots &s = get();
        if (s.m_holders.contains(player))
            return true;
        if (s.m_holders.size() < kMaxEngines) {
            s.m_holders.append(player);
            return true;
        }
        if (!s.m_waiting.contains(player)) {
            s.m_waiting.append(player);
            qCWarning(zvMediaLog).noquote() << "video player of" << player->m_playedAddress.toString()
                                            << "waits:" << kMaxEngines << "players hold an engine";
        }
        return false;
    }
    static bool holds(const RtmpVideoPlayer *player) { return get().m_holders.contains(player); }
    // The slot goes to the first waiting player, which loads from the event loop rather than
    // inside another player's teardown.
    static void release(RtmpVideoPlayer *player)
    {
        EngineSlots &s = get();
        s.m_waiting.removeAll(player);
        if (!s.m_holders.removeOne(player) || s.m_waiting.isEmpty())
            return;
        RtmpVideoPlayer *next = s.m_waiting.takeFirst();
        s.m_holders.append(next);
        QMetaObject::invokeMethod(
            next, [next] { next->engineGranted(); }, Qt::QueuedConnection);
    }

private:
    static EngineSlots &get()
    {
        static EngineSlots instance;
        return instance;
    }
    QList<const RtmpVideoPlayer *> m_holders;
    QList<RtmpVideoPlayer *> m_waiting;
};

const QStringList &RtmpVideoPlayer::skinPartNames()
{
    static const QStringList names = {
        QStringLiteral("videoDisplay"),       QStringLiteral("playPauseButton"),
        QStringLiteral("playButton"),         QStringLiteral("pauseButton"),
        QStringLiteral("stopButton"),         QStringLiteral("scrubBar"),
        QStringLiteral("currentTimeDisplay"), QStringLiteral("durationDisplay"),
        QStringLiteral("volumeBar"),          QStringLiteral("muteButton"),
        QStringLiteral("fullScreenButton"),   QStringLiteral("playerControls"),
        QStringLiteral("qualityList"),        QStringLiteral("statusLabel"),
    };
    return names;
}

RtmpVideoPlayer::RtmpVideoPlayer(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, false);
    m_rtmp = new RtmpPlayback(this);
    connect(m_rtmp, &RtmpPlayback::stateChanged, this, [this] {
        if (!m_rtmpSource)
            return;
        emit playingChanged();
        updateMediaState();
    });
    connect(m_rtmp, &RtmpPlayback::positionChanged, this, [this](qint64 ms) {
        if (m_rtmpSource)
            emit currentTimeChange(ms / 1000.0);
    });
    connect(m_rtmp, &RtmpPlayback::durationChanged, this, &RtmpVideoPlayer::durationChanged);
    connect(m_rtmp, &RtmpPlayback::ended, this, [this] {
        setStatus(QString());
        emit complete();
    });
    // Only the codes of the stream being shown reach the status handler.
    connect(m_rtmp, &RtmpPlayback::status, this, &RtmpVideoPlayer::onStreamStatus);
}

RtmpVideoPlayer::~RtmpVideoPlayer()
{
    // The skin's picture part may go before the engines; detach it first.
    if (m_player)
        m_player->setVideoOutput(nullptr);
    m_rtmp->setVideoSink(nullptr);
    EngineSlots::release(this);
}

// The media backend's player, made when a file first needs it: "rtmp://" files never do, and
// each one costs a pipeline of the backend.
QMediaPlayer *RtmpVideoPlayer::backend()
{
    if (m_player)
        return m_player;
    m_player = new QMediaPlayer(this);
    // Without any audio device the engine plays silently; an output without a device fails.
    if (!QMediaDevices::audioOutputs().isEmpty()) {
        m_audio = new QAudioOutput(this);
        m_audio->setVolume(float(m_volume));
        m_audio->setMuted(m_muted);
        m_player->setAudioOutput(m_audio);
    }
    if (m_videoDisplay)
        m_player->setVideoOutput(m_videoDisplay.data());
    // The engine is the player's own, so it listens from creation on rather than when the
    // picture part arrives: a player without a skin still steps down and shows its states.
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this] {
        emit playingChanged();
        updateMediaState();
    });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        updateMediaState();
        if (status == QMediaPlayer::EndOfMedia) {
            setStatus(QString());
            emit complete();
        }
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error error, const QString &text) {
                if (error == QMediaPlayer::NoError)
                    return;
                qCDebug(zvMediaLog) << "playback error" << error << text;
                m_error = true;
                emit playingChanged();
                updateMediaState();
            });
    connect(m_player, &QMediaPlayer::positionChanged, this,
            [this](qint64 ms) { emit currentTimeChange(ms / 1000.0); });
    connect(m_player, &QMediaPlayer::durationChanged, this, &RtmpVideoPlayer::durationChanged);
    return m_player;
}

QUrl RtmpVideoPlayer::resolve(const QString &address) const
{
    const QUrl u(address);
    if (!u.isRelative())
        return u;
    if (m_portalUrl.isEmpty())
        return u;
    const QString base = m_portalUrl.endsWith(QLatin1Char('/')) ? m_portalUrl
                                                                : m_portalUrl + QLatin1Char('/');
    return QUrl(base).resolved(u);
}

// --- the source and its parts ---

QString RtmpVideoPlayer::currentUrl() const
{
    return m_url + QLatin1Char('/') + m_fileName + QLatin1Char('_') + QString::number(m_quality)
        + QStringLiteral("p.") + m_fileType;
}

void RtmpVideoPlayer::setSource(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return;
    const QString text = value.toString();
    if (text.isEmpty())
        return;
    if (m_fileName.isEmpty()) {
        const int slash = text.lastIndexOf(QLatin1Char('/'));
        const int dot = text.lastIndexOf(QLatin1Char('.'));
        // Only "directory/name.type" has a defined split. An empty base name ("media/.mp4")
        // still gives the directory and the type; the next source is split again.
        if (slash < 0 || dot <= slash) {
            qCDebug(zvMediaLog) << "source without a directory and a type ignored";
            return;
        }
        m_fileName = text.mid(slash + 1, dot - slash - 1);
        m_fileType = text.mid(dot + 1);
        m_url = text.left(slash);
        emit sourcePartsChanged();
        emit currentUrlChanged();
    }
    loadCurrentUrl();
}

void RtmpVideoPlayer::loadCurrentUrl()
{
    const QString address = currentUrl();
    const QUrl u = resolve(address);
    if (m_error) {
        m_error = false;
        emit playingChanged();
    }
    const bool changed = m_source.toString() != address || m_source.isNull();
    m_source = address;
    m_playedAddress = u;
    m_rtmpSource = isRtmp(u);
    if (changed)
        emit sourceChanged();
    if (!EngineSlots::take(this)) {
        // Loaded once a slot is free; a play asked meanwhile waits with it.
        m_playWhenEngine = m_playWhenEngine || m_autoPlay;
        updateMediaState();
        return;
    }
    loadIntoEngine();
}

void RtmpVideoPlayer::loadIntoEngine()
{
    const QUrl u = m_playedAddress;
    if (m_rtmpSource) {
        if (m_player)
            m_player->setSource(QUrl());
        m_rtmp->load(u, m_switching && !m_resumeAtSwitch);
    } else {
        m_rtmp->unload();
        backend()->setSource(u);
    }
    emit durationChanged();
    updateMediaState();
    const bool asked = std::exchange(m_playWhenEngine, false);
    if (m_autoPlay || asked)
        play();
}

void RtmpVideoPlayer::engineGranted()
{
    qCInfo(zvMediaLog).noquote() << "video player of" << m_playedAddress.toString() << "starts after waiting";
    if (std::exchange(m_skinDeferred, false))
        attachSkin();
    loadIntoEngine();
}

void RtmpVideoPlayer::setQuality(int value)
{
    if (value == m_quality)
        return;
    m_quality = value;
    emit qualityChanged();
    emit currentUrlChanged();
    updateVideoSettings();
}

void RtmpVideoPlayer::setQualityDP(const QVariant &list)
{
    QVariant v = list;
    if (v.userType() == qMetaTypeId<QJSValue>())
        v = v.value<QJSValue>().toVariant();
    m_qualityDP = v;
    emit qualityDPChanged();
    pushQualityListItems();
    updateVideoSettings();
}

void RtmpVideoPlayer::setSelectedQualityIndex(int index)
{
    if (index == m_selectedQualityIndex)
        return;
    m_selectedQualityIndex = index;
    if (m_qualityList)
        m_qualityList->setProperty("currentIndex", index);
    emit selectedQualityIndexChanged();
}

void RtmpVideoPlayer::updateVideoSettings()
{
    if (!m_qualityDP.isValid() || m_qualityDP.isNull())
        return;
    const QVariantList list = entries(m_qualityDP);
    for (int i = 0; i < list.size(); ++i) {
        if (entryValue(list.at(i)) == m_quality) {
            setSelectedQualityIndex(i);
            break;
        }
    }
    if (m_fileName.isEmpty())
        return;
    // A switch under way has not reached its position yet: the next one resumes there too.
    // The other quality of a live stream is live too: it starts where it is, not at a seek.
    if (!m_switching) {
        m_timeToSwitch = currentTime();
        m_resumeAtSwitch = !(m_rtmpSource && m_rtmp->live());
    }
    setSwitching(true);
    emit timeToSwitchChanged();
    pause();
    setSource(currentUrl());
    play();
}

void RtmpVideoPlayer::setSwitching(bool on)
{
    if (on == m_switching)
        return;
    m_switching = on;
    emit switchingChanged();
}

// --- playback ---

void RtmpVideoPlayer::setAutoPlay(bool on)
{
    if (on == m_autoPlay)
        return;
    m_autoPlay = on;
    emit autoPlayChanged();
}

bool RtmpVideoPlayer::playing() const
{
    if (m_rtmpSource)
        return m_rtmp->state() == RtmpPlayback::State::Playing
            || m_rtmp->state() == RtmpPlayback::State::Buffering;
    // The engine may stay "playing" after an error; nothing plays then.
    return !m_error && m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
}

double RtmpVideoPlayer::currentTime() const
{
    return (m_rtmpSource ? m_rtmp->position() : m_player ? m_player->position() : 0) / 1000.0;
}
double RtmpVideoPlayer::duration() const
{
    return (m_rtmpSource ? m_rtmp->duration() : m_player ? m_player->duration() : 0) / 1000.0;
}

void RtmpVideoPlayer::applyVolume() { m_rtmp->setVolume(m_muted ? 0.0f : float(m_volume)); }

double RtmpVideoPlayer::volume() const { return m_volume; }
void RtmpVideoPlayer::setVolume(double v)
{
    v = qBound(0.0, v, 1.0);
    if (v == m_volume)
        return;
    m_volume = v;
    if (m_audio)
        m_audio->setVolume(float(v));
    applyVolume();
    emit volumeChanged();
}
bool RtmpVideoPlayer::muted() const { return m_muted; }
void RtmpVideoPlayer::setMuted(bool on)
{
    if (on == m_muted)
        return;
    m_muted = on;
    if (m_audio)
        m_audio->setMuted(on);
    applyVolume();
    emit mutedChanged();
}

void RtmpVideoPlayer::setFullScreen(bool on)
{
    if (on == m_fullScreen)
        return;
    m_fullScreen = on;
    placeSkin();
    emit fullScreenChanged();
    updateSkinState();
}

// In full screen the skin covers the whole window, above everything else in it.
void RtmpVideoPlayer::placeSkin()
{
    if (!m_skin)
        return;
    QQuickItem *cover = (m_fullScreen && window()) ? window()->contentItem() : nullptr;
    if (cover) {
        m_skin->setParentItem(cover);
        m_skin->setPosition(QPointF(0, 0));
        m_skin->setSize(cover->size());
        m_skin->setZ(1e6);
        connect(cover, &QQuickItem::widthChanged, this, &RtmpVideoPlayer::placeSkin, Qt::UniqueConnection);
        connect(cover, &QQuickItem::heightChanged, this, &RtmpVideoPlayer::placeSkin, Qt::UniqueConnection);
    } else {
        if (window())
            disconnect(window()->contentItem(), nullptr, this, nullptr);
        m_skin->setParentItem(this);
        m_skin->setPosition(QPointF(0, 0));
        m_skin->setSize(size());
        m_skin->setZ(0);
    }
}

bool RtmpVideoPlayer::waitingForEngine() const { return !m_source.isNull() && !EngineSlots::holds(this); }

void RtmpVideoPlayer::play()
{
    if (m_source.isNull())
        return;
    if (waitingForEngine())
        m_playWhenEngine = true;
    else if (m_rtmpSource)
        m_rtmp->play();
    else if (m_player)
        m_player->play();
}
void RtmpVideoPlayer::pause()
{
    if (m_source.isNull())
        return;
    if (waitingForEngine())
        m_playWhenEngine = false;
    else if (m_rtmpSource)
        m_rtmp->pause();
    else if (m_player)
        m_player->pause();
}
void RtmpVideoPlayer::stop()
{
    m_playWhenEngine = false;
    if (m_rtmpSource)
        m_rtmp->stop();
    else if (m_player)
        m_player->stop();
}
void RtmpVideoPlayer::seek(double seconds)
{
    if (qIsNaN(seconds) || seconds < 0)
        seconds = 0;
    const qint64 ms = qint64(seconds * 1000.0);
    if (m_rtmpSource)
        m_rtmp->seek(ms);
    else if (m_player)
        m_player->setPosition(ms);
}

// --- states and status text ---

QString rtmpStateName(RtmpPlayback::State state)
{
    switch (state) {
    case RtmpPlayback::State::Idle:
        return QStringLiteral("uninitialized");
    case RtmpPlayback::State::Loading:
        return QStringLiteral("loading");
    case RtmpPlayback::State::Ready:
        return QStringLiteral("ready");
    case RtmpPlayback::State::Playing:
        return QStringLiteral("playing");
    case RtmpPlayback::State::Buffering:
        return QStringLiteral("buffering");
    case RtmpPlayback::State::Paused:
        return QStringLiteral("paused");
    case RtmpPlayback::State::Error:
        return QStringLiteral("playbackError");
    }
    return {};
}

void RtmpVideoPlayer::updateMediaState()
{
    const auto status = m_player ? m_player->mediaStatus() : QMediaPlayer::NoMedia;
    const auto pb = m_player ? m_player->playbackState() : QMediaPlayer::StoppedState;
    QString s;
    if (waitingForEngine()) {
        s = QStringLiteral("loading");
    } else if (m_rtmpSource) {
        s = rtmpStateName(m_rtmp->state());
    } else if (m_error || status == QMediaPlayer::InvalidMedia) {
        s = QStringLiteral("playbackError");
    } else {
        switch (status) {
        case QMediaPlayer::NoMedia:
            s = m_source.isNull() ? QStringLiteral("uninitialized") : QStringLiteral("loading");
            break;
        case QMediaPlayer::LoadingMedia:
            s = QStringLiteral("loading");
            break;
        case QMediaPlayer::StalledMedia:
        case QMediaPlayer::BufferingMedia:
            s = pb == QMediaPlayer::PlayingState  ? QStringLiteral("buffering")
                : pb == QMediaPlayer::PausedState ? QStringLiteral("paused")
                                                  : QStringLiteral("loading");
            break;
        default:
            s = pb == QMediaPlayer::PlayingState  ? QStringLiteral("playing")
                : pb == QMediaPlayer::PausedState ? QStringLiteral("paused")
                                                  : QStringLiteral("ready");
        }
    }
    setMediaPlayerState(s);
}

void RtmpVideoPlayer::setMediaPlayerState(const QString &state)
{
    if (state == m_state)
        return;
    m_state = state;
    qCDebug(zvMediaLog) << "state" << state;
    updateSkinState();
    emit mediaPlayerStateChange(state);
    handleStateChange(state);
}

void RtmpVideoPlayer::handleStateChange(const QString &state)
{
    if (state == QLatin1String("playing")) {
        if (m_switching) {
            setSwitching(false);
            if (m_resumeAtSwitch)
                seek(m_timeToSwitch);
        } else {
            setStatus(kLoadingText);
        }
    } else if (state == QLatin1String("loading")) {
        setStatus(kLoadingText);
    } else if (state == QLatin1String("paused")) {
        setStatus(kPausedText);
    } else if (state == QLatin1String("playbackError")) {
        setStatus(kErrorText);
    }
}

void RtmpVideoPlayer::setStatus(const QString &text)
{
    if (m_statusLabel)
        m_statusLabel->setProperty("text", text);
    if (text == m_statusText)
        return;
    m_statusText = text;
    emit statusTextChanged();
}

void RtmpVideoPlayer::updateSkinState()
{
    QString s = isEnabled() ? m_state : QStringLiteral("disabled");
    if (m_fullScreen)
        s += QStringLiteral("AndFullScreen");
    if (s == m_skinState)
        return;
    m_skinState = s;
    emit skinStateChanged();
}

void RtmpVideoPlayer::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemEnabledHasChanged)
        updateSkinState();
}

void RtmpVideoPlayer::onStreamStatus(const QString &code)
{
    if (code != kInsufficientBW || m_switching)
        return;
    const QVariantList list = entries(m_qualityDP);
    for (int i = list.size() - 1; i >= 1; --i) {
        if (entryValue(list.at(i)) == m_quality) {
            qCDebug(zvMediaLog) << "insufficient bandwidth, quality down from" << m_quality;
            setQuality(entryValue(list.at(i - 1)));
            return;
        }
    }
}

// --- skin ---

void RtmpVideoPlayer::setSkinClass(QQmlComponent *c)
{
    if (c == m_skinClass)
        return;
    m_skinClass = c;
    emit skinClassChanged();
    if (m_complete)
        attachSkin();
}

void RtmpVideoPlayer::componentComplete()
{
    QQuickItem::componentComplete();
    m_complete = true;
    attachSkin();
}

void RtmpVideoPlayer::attachSkin()
{
    QQmlEngine *engine = qmlEngine(this);
    if (!engine)
        return;
    // A player waiting for an engine shows nothing yet: a skin costs as much as the rest.
    if (waitingForEngine() && !m_skin) {
        m_skinDeferred = true;
        return;
    }
    if (m_skin) {
        for (const QString &name : skinPartNames())
            setPart(name, nullptr);
        disconnect(m_skin, nullptr, this, nullptr);
        m_skin->setParentItem(nullptr);
        m_skin->deleteLater();
        m_skin = nullptr;
    }
    QQmlComponent *component = m_skinClass;
    if (!component) {
        component = new QQmlComponent(engine, QUrl(kDefaultSkin), this);
        m_skinClass = component;
    }
    if (component->isError()) {
        qWarning() << "RtmpVideoPlayer: skin failed:" << component->errorString();
        return;
    }
    QQmlContext *ctx = new QQmlContext(qmlContext(this), this);
    QObject *obj = component->beginCreate(ctx);
    auto *item = qobject_cast<QQuickItem *>(obj);
    if (!item) {
        qWarning() << "RtmpVideoPlayer: skin is not an item:" << component->errorString();
        delete obj;
        return;
    }
    item->setProperty("hostComponent", QVariant::fromValue<QObject *>(this));
    item->setParentItem(this);
    item->setParent(this);
    component->completeCreate();
    m_skin = item;
    item->setSize(size());
    placeSkin();
    emit skinChanged();

    const QMetaObject *mo = item->metaObject();
    const int slot = metaObject()->indexOfSlot("refreshParts()");
    for (const QString &name : skinPartNames()) {
        const int idx = mo->indexOfProperty(name.toLatin1().constData());
        if (idx < 0)
            continue;
        const QMetaProperty p = mo->property(idx);
        if (p.hasNotifySignal())
            QMetaObject::connect(item, p.notifySignalIndex(), this, slot);
    }
    refreshParts();
    if (!m_videoDisplay)
        qWarning() << "RtmpVideoPlayer: the skin has no videoDisplay";
}

void RtmpVideoPlayer::refreshParts()
{
    if (!m_skin)
        return;
    for (const QString &name : skinPartNames()) {
        const QVariant v = m_skin->property(name.toLatin1().constData());
        setPart(name, v.value<QObject *>());
    }
}

void RtmpVideoPlayer::setPart(const QString &name, QObject *part)
{
    QPointer<QObject> &slot = m_parts[name];
    if (slot == part)
        return;
    if (slot)
        partDetached(name, slot);
    slot = part;
    if (part)
        partAttached(name, part);
}

void RtmpVideoPlayer::partAttached(const QString &name, QObject *part)
{
    if (name == QLatin1String("videoDisplay")) {
        m_videoDisplay = part;
        if (m_player)
            m_player->setVideoOutput(part);
        m_rtmp->setVideoSink(part->property("videoSink").value<QVideoSink *>());
    } else if (name == QLatin1String("scrubBar")) {
        m_scrubBar = part;
    } else if (name == QLatin1String("statusLabel")) {
        m_statusLabel = part;
        part->setProperty("text", m_statusText);
    } else if (name == QLatin1String("qualityList")) {
        m_qualityList = part;
        pushQualityListItems();
        part->setProperty("currentIndex", m_selectedQualityIndex);
        // activated() reports only the viewer's own picks, not index changes made here.
        const int sig = part->metaObject()->indexOfSignal("activated(int)");
        if (sig >= 0)
            QMetaObject::connect(part, sig, this, metaObject()->indexOfSlot("onQualityListPick()"));
    }
    emit partsChanged();
    emit partAdded(name, part);
}

void RtmpVideoPlayer::partDetached(const QString &name, QObject *part)
{
    if (name == QLatin1String("videoDisplay")) {
        if (m_player)
            m_player->setVideoOutput(nullptr);
        m_rtmp->setVideoSink(nullptr);
        m_videoDisplay = nullptr;
    } else if (name == QLatin1String("scrubBar")) {
        m_scrubBar = nullptr;
    } else if (name == QLatin1String("statusLabel")) {
        m_statusLabel = nullptr;
    } else if (name == QLatin1String("qualityList")) {
        disconnect(part, nullptr, this, nullptr);
        m_qualityList = nullptr;
    }
    emit partsChanged();
    emit partRemoved(name, part);
}

void RtmpVideoPlayer::pushQualityListItems()
{
    if (!m_qualityList)
        return;
    m_qualityList->setProperty("model", QVariant(entries(m_qualityDP)));
    m_qualityList->setProperty("currentIndex", m_selectedQualityIndex);
}

void RtmpVideoPlayer::onQualityListPick()
{
    if (!m_qualityList)
        return;
    const int index = m_qualityList->property("currentIndex").toInt();
    const QVariantList list = entries(m_qualityDP);
    if (index < 0 || index >= list.size())
        return;
    setQuality(entryValue(list.at(index)));
}

void RtmpVideoPlayer::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (m_skin && m_skin->parentItem() == this)
        m_skin->setSize(newGeometry.size());
}
