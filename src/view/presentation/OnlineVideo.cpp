#include "OnlineVideo.h"

#include "controls/RtmpVideoPlayer.h"
#include "ShapeDataModel.h"
#include "events/drawing/DrawingEvent.h"
#include "events/drawing/VideoEvent.h"
#include "classes/Location.h"
#include "model/DataLocator.h"
#include "vo/graphics/VideoVO.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlParserStatus>

namespace {

struct QualityLevel
{
    const char *name;
    int value;
};
constexpr QualityLevel kQualities[] = {{"320p", 320}, {"480p", 480}, {"720p", 720}, {"1080p", 1080}};

QVariantMap entry(const QualityLevel &q)
{
    return {{QStringLiteral("name"), QString::fromLatin1(q.name)}, {QStringLiteral("value"), q.value}};
}

// The QML context of the nearest ancestor that has one.
QQmlContext *contextAbove(const QQuickItem *item)
{
    for (const QQuickItem *i = item; i; i = i->parentItem()) {
        if (QQmlContext *c = qmlContext(i))
            return c;
    }
    return nullptr;
}

} // namespace

OnlineVideo::OnlineVideo(QQuickItem *parent)
    : Shape(parent)
{
    m_videoPlayer = new RtmpVideoPlayer();
    m_videoPlayer->setParent(this);
    setModel(new ShapeDataModel(this, this));
    // The end stops the video here as a pause would, so that the "ready" after it does not
    // start it over, and a later record that plays starts it again.
    connect(m_videoPlayer, &RtmpVideoPlayer::complete, this, [this] {
        if (!m_playing)
            return;
        m_playing = false;
        emit recordApplied();
    });
}

QVariantList OnlineVideo::qualityList(const QString &names)
{
    const QStringList named = names.split(u';');
    QVariantList list;
    for (const QualityLevel &q : kQualities)
        list.append(entry(q));
    while (!list.isEmpty() && !named.contains(list.last().toMap().value(QStringLiteral("name")).toString()))
        list.removeLast();
    return list;
}

int OnlineVideo::startQuality(const QVariantList &list)
{
    if (list.size() > 1)
        return list.at(1).toMap().value(QStringLiteral("value")).toInt();
    if (list.size() == 1)
        return list.at(0).toMap().value(QStringLiteral("value")).toInt();
    // The record names no known quality: the lowest file is the likeliest to exist.
    return kQualities[0].value;
}

void OnlineVideo::setUpPlayer(const QString &qualityNames, const QString &source)
{
    const LocationPtr location = DataLocator::getInstance()->location();
    m_videoPlayer->setPortalUrl(location ? location->httpUrl : QString());
    m_videoPlayer->setAutoPlay(false);
    const QVariantList list = qualityList(qualityNames);
    m_videoPlayer->setQualityDP(list);
    m_videoPlayer->setQuality(startQuality(list));
    m_videoPlayer->setSource(source);
}

bool OnlineVideo::playerShown() const { return m_videoPlayer->videoDisplay() != nullptr; }

void OnlineVideo::SetShapeData(const ShapeVOPtr &shape)
{
    const VideoVOPtr record = qSharedPointerObjectCast<VideoVO>(shape);
    if (!record)
        return;
    applyCommonFields(*record);
    m_source = record->source;
    m_quality = record->quality;
    m_position = record->position;
    if (m_videoPlayer->source().isNull())
        setUpPlayer(record->quality, record->source);
    if (record->playing != m_playing) {
        m_playing = record->playing;
        if (playerShown()) {
            if (m_playing)
                m_videoPlayer->play();
            else if (m_videoPlayer->playing())
                m_videoPlayer->pause();
        }
    }
    if (playerShown())
        m_videoPlayer->seek(m_position);
    emit recordApplied();
}

void OnlineVideo::createChildren()
{
    m_videoPlayer->setParentItem(this);
    redraw();
    if (QQmlContext *context = contextAbove(parentItem())) {
        // The player builds its skin through QML, so it joins the whiteboard's context.
        QQmlEngine::setContextForObject(m_videoPlayer, context);
        auto *status = static_cast<QQmlParserStatus *>(m_videoPlayer);
        status->classBegin();
        status->componentComplete();
    }
    const UserPtr user = DataLocator::getInstance()->user();
    if (!user || !user->isManager())
        return;
    m_reporting = true;
    connect(m_videoPlayer, &RtmpVideoPlayer::mediaPlayerStateChange, this, &OnlineVideo::onPlayerStateChange);
    connect(m_videoPlayer, &RtmpVideoPlayer::currentTimeChange, this, &OnlineVideo::onPlayerTimeChange);
    connect(m_videoPlayer, &RtmpVideoPlayer::partsChanged, this, &OnlineVideo::listenToScrubBar);
    listenToScrubBar();
}

void OnlineVideo::listenToScrubBar()
{
    QObject *bar = m_videoPlayer->scrubBar();
    if (bar == m_scrubBar)
        return;
    if (m_scrubBar)
        disconnect(m_scrubBar, nullptr, this, nullptr);
    m_scrubBar = bar;
    // The scrub bar is the skin's slider: "moved" is the viewer's own drag or tap.
    if (m_scrubBar && m_scrubBar->metaObject()->indexOfSignal("moved()") >= 0)
        connect(m_scrubBar, SIGNAL(moved()), this, SLOT(onScrubBarMoved()));
}

void OnlineVideo::onScrubBarMoved() { onScrubBarChange(); }

QString OnlineVideo::userId() const
{
    const UserPtr user = DataLocator::getInstance()->user();
    return user ? user->ID : QString();
}

void OnlineVideo::onScrubBarChange()
{
    setOwnerId(userId());
    const VideoVOPtr record = qSharedPointerObjectCast<VideoVO>(GetShapeData());
    if (m_scrubBar)
        record->position = m_scrubBar->property("value").toDouble();
    DrawingEvent(DrawingEvent::UPDATE_LOCAL, record).dispatch();
}

void OnlineVideo::onPlayerStateChange(const QString &state)
{
    if (state == QLatin1String("ready") && m_playing) {
        // Both engines tell the end after the "ready" it brings: wait for it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_playing && m_videoPlayer->mediaPlayerState() == QLatin1String("ready"))
                    m_videoPlayer->play();
            },
            Qt::QueuedConnection);
    }
    if (state == QLatin1String("playing") && m_videoPlayer->currentTime() == 0 && m_position != 0)
        m_videoPlayer->seek(m_position);
    if ((state == QLatin1String("playing") || state == QLatin1String("paused")) && !m_videoPlayer->switching()
        && m_playing != m_videoPlayer->playing()) {
        const QSharedPointer<Connection> connection = DataLocator::getInstance()->connection();
        if (!connection || !connection->connected())
            return;
        setOwnerId(userId());
        const VideoVOPtr record = qSharedPointerObjectCast<VideoVO>(GetShapeData());
        record->playing = m_videoPlayer->playing();
        m_playing = record->playing;
        emit recordApplied();
        DrawingEvent(DrawingEvent::UPDATE_LOCAL, record).dispatch();
    }
}

void OnlineVideo::onPlayerTimeChange()
{
    if (m_timeCounter != 5) {
        ++m_timeCounter;
        return;
    }
    m_timeCounter = 0;
    if (ownerId() == userId())
        VideoEvent(VideoEvent::TIME_CHANGED, qSharedPointerObjectCast<VideoVO>(GetShapeData())).dispatch();
}

void OnlineVideo::redraw()
{
    if (m_videoPlayer)
        m_videoPlayer->setSize(QSizeF(model()->width(), model()->height()));
}

ShapeVOPtr OnlineVideo::GetShapeData() const
{
    auto record = VideoVOPtr::create();
    writeCommonFields(*record, kShapeClassName);
    record->source = m_source;
    record->quality = m_quality;
    record->playing = m_videoPlayer->playing();
    record->position = m_videoPlayer->currentTime();
    return record;
}

void OnlineVideo::Draw(double x, double y) { drawTo(x, y); }
