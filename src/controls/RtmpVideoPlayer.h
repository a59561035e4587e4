#pragma once

#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QVariant>

class QMediaPlayer;
class QAudioOutput;
class RtmpPlayback;

// Video player that keeps one file per quality level: "<dir>/<name>_<quality>p.<type>".
// It plays the current quality's file, switches files without losing the position and
// steps one quality down when the played stream reports insufficient bandwidth. "rtmp://"
// and "rtmpt://" files play through the project's RTMP client on one connection of the
// player's own; other addresses through the media backend. A relative address is read
// against the portal's. At most kMaxEngines players hold an engine (a connection, a pipeline
// of the backend) at once; past that a player waits, "loading", until one of them goes.
class RtmpVideoPlayer : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT

    // Address last handed to the media player; null before the first one.
    Q_PROPERTY(QVariant source READ source WRITE setSource NOTIFY sourceChanged FINAL)
    Q_PROPERTY(int quality READ quality WRITE setQuality NOTIFY qualityChanged FINAL)
    // Quality entries ({name, value}), lowest first; null until set.
    Q_PROPERTY(QVariant qualityDP READ qualityDP WRITE setQualityDP NOTIFY qualityDPChanged FINAL)
    Q_PROPERTY(int selectedQualityIndex READ selectedQualityIndex WRITE setSelectedQualityIndex NOTIFY
                   selectedQualityIndexChanged FINAL)
    Q_PROPERTY(bool switching READ switching NOTIFY switchingChanged FINAL)
    Q_PROPERTY(double timeToSwitch READ timeToSwitch NOTIFY timeToSwitchChanged FINAL)
    Q_PROPERTY(QString url READ url NOTIFY sourcePartsChanged FINAL)
    Q_PROPERTY(QString fileName READ fileName NOTIFY sourcePartsChanged FINAL)
    Q_PROPERTY(QString fileType READ fileType NOTIFY sourcePartsChanged FINAL)
    Q_PROPERTY(QString currentUrl READ currentUrl NOTIFY currentUrlChanged FINAL)

    Q_PROPERTY(bool autoPlay READ autoPlay WRITE setAutoPlay NOTIFY autoPlayChanged FINAL)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged FINAL)
    // Playback position and length in seconds.
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChange FINAL)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged FINAL)
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged FINAL)
    Q_PROPERTY(bool muted READ muted WRITE setMuted NOTIFY mutedChanged FINAL)
    Q_PROPERTY(bool fullScreen READ fullScreen WRITE setFullScreen NOTIFY fullScreenChanged FINAL)
    // "uninitialized", "loading", "ready", "playing", "paused", "buffering", "playbackError".
    Q_PROPERTY(QString mediaPlayerState READ mediaPlayerState NOTIFY mediaPlayerStateChange FINAL)
    // The media state ("disabled" while disabled), with "AndFullScreen" in full screen.
    Q_PROPERTY(QString skinState READ skinState NOTIFY skinStateChanged FINAL)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged FINAL)

    // Skin: a component whose root object exposes the parts as properties named after them.
    Q_PROPERTY(QQmlComponent *skinClass READ skinClass WRITE setSkinClass NOTIFY skinClassChanged FINAL)
    Q_PROPERTY(QQuickItem *skin READ skin NOTIFY skinChanged FINAL)
    Q_PROPERTY(QObject *videoDisplay READ videoDisplay NOTIFY partsChanged FINAL)
    Q_PROPERTY(QObject *scrubBar READ scrubBar NOTIFY partsChanged FINAL)
    Q_PROPERTY(QObject *qualityList READ qualityList NOTIFY partsChanged FINAL)
    Q_PROPERTY(QObject *statusLabel READ statusLabel NOTIFY partsChanged FINAL)

public:
    explicit RtmpVideoPlayer(QQuickItem *parent = nullptr);
    ~RtmpVideoPlayer() override;

    static inline const QString kLoadingText = QStringLiteral("Загрузка...");
    static inline const QString kPausedText = QStringLiteral("Пауза");
    static inline const QString kErrorText = QStringLiteral(
        "Файл не найден или подключение к серверу недоступно");
    static inline const QString kInsufficientBW = QStringLiteral("NetStream.Play.InsufficientBW");
    // Players holding an engine at once. A slide shows a few videos; every one of them plays
    // beside the room's own streams.
    static constexpr int kMaxEngines = 16;

    // The parts a skin may supply; only videoDisplay is required.
    static const QStringList &skinPartNames();

    QVariant source() const { return m_source; }
    void setSource(const QVariant &value);
    int quality() const { return m_quality; }
    void setQuality(int value);
    QVariant qualityDP() const { return m_qualityDP; }
    void setQualityDP(const QVariant &list);
    int selectedQualityIndex() const { return m_selectedQualityIndex; }
    void setSelectedQualityIndex(int index);
    bool switching() const { return m_switching; }
    double timeToSwitch() const { return m_timeToSwitch; }
    QString url() const { return m_url; }
    QString fileName() const { return m_fileName; }
    QString fileType() const { return m_fileType; }
    QString currentUrl() const;

    bool autoPlay() const { return m_autoPlay; }
    void setAutoPlay(bool on);
    bool playing() const;
    double currentTime() const;
    double duration() const;
    double volume() const;
    void setVolume(double v);
    bool muted() const;
    void setMuted(bool on);
    bool fullScreen() const { return m_fullScreen; }
    void setFullScreen(bool on);
    QString mediaPlayerState() const { return m_state; }
    QString skinState() const { return m_skinState; }
    QString statusText() const { return m_statusText; }

    QQmlComponent *skinClass() const { return m_skinClass; }
    void setSkinClass(QQmlComponent *c);
    QQuickItem *skin() const { return m_skin; }
    QObject *videoDisplay() const { return m_videoDisplay; }
    QObject *scrubBar() const { return m_scrubBar; }
    QObject *qualityList() const { return m_qualityList; }
    QObject *statusLabel() const { return m_statusLabel; }

    // The engine of "http(s)" and file addresses (null until such a file is loaded), and the
    // one of "rtmp://" addresses.
    QMediaPlayer *mediaPlayer() const { return m_player; }
    RtmpPlayback *rtmpPlayback() const { return m_rtmp; }
    // The address the current source is played from (relative ones resolved).
    QUrl playedAddress() const { return m_playedAddress; }
    // A source is set and waits for an engine to be free.
    bool waitingForEngine() const;
    // The portal's address, which relative sources are read against; the view fills it.
    QString portalUrl() const { return m_portalUrl; }
    void setPortalUrl(const QString &url) { m_portalUrl = url; }

public slots:
    void play();
    void pause();
    void stop();
    void seek(double seconds);
    // Status codes of the stream being played ("NetStream.Play.InsufficientBW" steps down).
    void onStreamStatus(const QString &code);
    void updateVideoSettings();

signals:
    void sourceChanged();
    void qualityChanged();
    void qualityDPChanged();
    void selectedQualityIndexChanged();
    void switchingChanged();
    void timeToSwitchChanged();
    void sourcePartsChanged();
    void currentUrlChanged();
    void autoPlayChanged();
    void playingChanged();
    void currentTimeChange(double time);
    void durationChanged();
    void volumeChanged();
    void mutedChanged();
    void fullScreenChanged();
    // Told to listeners before the player's own handler runs.
    void mediaPlayerStateChange(const QString &state);
    void skinStateChanged();
    void statusTextChanged();
    void complete();
    void skinClassChanged();
    void skinChanged();
    void partsChanged();
    void partAdded(const QString &name, QObject *instance);
    void partRemoved(const QString &name, QObject *instance);

protected:
    // Enters a media-player state: the skin state, the notification and the status text follow.
    void setMediaPlayerState(const QString &state);
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private slots:
    void refreshParts();
    void onQualityListPick();
    void placeSkin();

private:
    class EngineSlots;
    QMediaPlayer *backend();
    void loadIntoEngine();
    void engineGranted();
    void updateMediaState();
    void handleStateChange(const QString &state);
    void loadCurrentUrl();
    void setStatus(const QString &text);
    void setSwitching(bool on);
    void updateSkinState();
    void attachSkin();
    void partAttached(const QString &name, QObject *part);
    void partDetached(const QString &name, QObject *part);
    void setPart(const QString &name, QObject *part);
    void pushQualityListItems();
    QUrl resolve(const QString &address) const;
    void applyVolume();

    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audio = nullptr;
    RtmpPlayback *m_rtmp = nullptr;
    bool m_rtmpSource = false;
    bool m_playWhenEngine = false; // play() came while waiting for an engine
    bool m_skinDeferred = false;   // the skin is attached once an engine is granted
    QUrl m_playedAddress;

    QVariant m_source;
    int m_quality = 0;
    QVariant m_qualityDP;
    int m_selectedQualityIndex = -1;
    bool m_switching = false;
    bool m_resumeAtSwitch = true; // the switch seeks the new file to timeToSwitch
    double m_timeToSwitch = qQNaN();
    QString m_url;
    QString m_fileName;
    QString m_fileType = QStringLiteral("mp4");
    QString m_portalUrl;

    double m_volume = 1;
    bool m_muted = false;
    bool m_autoPlay = true;
    bool m_fullScreen = false;
    bool m_error = false;
    QString m_state = QStringLiteral("uninitialized");
    QString m_skinState = QStringLiteral("uninitialized");
    QString m_statusText;

    QPointer<QQmlComponent> m_skinClass;
    QPointer<QQuickItem> m_skin;
    QHash<QString, QPointer<QObject>> m_parts;
    QPointer<QObject> m_videoDisplay;
    QPointer<QObject> m_scrubBar;
    QPointer<QObject> m_qualityList;
    QPointer<QObject> m_statusLabel;
    bool m_complete = false;
};
