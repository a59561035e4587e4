#include "CamerasArea.h"

#include "VideoTile.h"
#include "classes/Location.h"
#include "framework/BindableList.h"
#include "model/DataLocator.h"
#include "vo/ScreenCaptureData.h"
#include "vo/User.h"
#include "vo/VideoStream.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

LectorPhotoBase::LectorPhotoBase(QQuickItem *parent)
    : QQuickItem(parent)
{}

void LectorPhotoBase::setUser(const UserPtr &user)
{
    m_user = user;
    if (user) {
        m_username = user->username;
        m_position = user->position;
    }
    emit userChanged();
    if (user)
        updateSource();
}

void LectorPhotoBase::updateSource()
{
    if (!m_user)
        return;
    const Location *location = DataLocator::getInstance()->locationObject();
    const QString address = (location ? location->httpUrl : QString())
        + QStringLiteral("/person_icon.html?id=") + m_user->ID + QStringLiteral("&type=")
        + QString::number(photoWidth()) + u'x' + QString::number(photoHeight());
    if (address == m_photoSource)
        return;
    m_photoSource = address;
    emit photoSourceChanged();
}

CamerasArea::CamerasArea(QQuickItem *parent)
    : QQuickItem(parent)
    , m_tile(new QQuickItem(this))
{
    m_tile->setObjectName(QStringLiteral("tile"));
}

CamerasArea::~CamerasArea()
{
    disconnect(m_lectorsConnection);
    disconnect(m_lectorsListConnection);
}

void CamerasArea::setVideoPlayer(QQmlComponent *component)
{
    m_videoPlayer = component;
    emit componentsChanged();
}

void CamerasArea::setLectorPhoto(QQmlComponent *component)
{
    m_lectorPhoto = component;
    emit componentsChanged();
}

void CamerasArea::componentComplete()
{
    QQuickItem::componentComplete();
    DataLocator *model = DataLocator::getInstance();
    m_streams = model->videoStreams();
    if (m_streams) {
        connect(m_streams, &BindableList::collectionChanged, this, &CamerasArea::onStreamsChange);
        for (int i = 0; i < m_streams->length(); ++i)
            AddVideoStream(m_streams->at<VideoStream>(i), i);
    }
    for (auto changed : {&DataLocator::screenCaptureShowStreamChanged, &DataLocator::screenCaptureDataChanged,
                         &DataLocator::userChanged})
        connect(model, changed, this, &CamerasArea::updateScreenCapture);
    updateScreenCapture();
    m_created = true;
    polish();
    connect(model, &DataLocator::showLectorsPhotoChanged, this,
            [this, model] { setShowLectorsPhoto(model->showLectorsPhoto()); });
    setShowLectorsPhoto(model->showLectorsPhoto());
}

QQuickItem *CamerasArea::create(QQmlComponent *component, const QString &name)
{
    if (!component)
        return nullptr;
    QQmlContext *context = component->creationContext();
    if (!context)
        context = qmlContext(this);
    QObject *object = component->beginCreate(context);
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item) {
        delete object;
        return nullptr;
    }
    item->setObjectName(name);
    item->setParentItem(m_tile);
    item->setParent(m_tile);
    component->completeCreate();
    return item;
}

void CamerasArea::AddVideoStream(const VideoStreamPtr &stream, int position)
{
    if (!stream)
        return;
    const QString userId = stream->videoData ? stream->videoData->userId : QString();
    auto *player = qobject_cast<VideoPlayerBase *>(create(m_videoPlayer, QStringLiteral("video-") + userId));
    if (!player)
        return;
    player->setMediaData(stream->videoData);
    player->attachNetStream(stream.data());
    m_videos.insert(std::clamp(position, 0, int(m_videos.size())), player);
    m_shown.append(player);
}

void CamerasArea::onStreamsChange(const CollectionChange &change)
{
    switch (change.kind) {
    case CollectionChange::Add:
        for (int i = 0; i < change.items.size(); ++i)
            AddVideoStream(m_streams ? m_streams->at<VideoStream>(change.location + i) : VideoStreamPtr(),
                           change.location + i);
        polish();
        break;
    case CollectionChange::Remove:
        for (int i = 0; i < change.items.size(); ++i) {
            if (change.location < 0 || change.location >= m_videos.size())
                break;
            QPointer<VideoPlayerBase> player = m_videos.takeAt(change.location);
            if (player)
                takeOut(player);
        }
        polish();
        break;
    default:
        break;
    }
    if (m_videos.isEmpty())
        polish();
}

// The own capture, and a stream held on after its record went, show no tile.
void CamerasArea::updateScreenCapture()
{
    DataLocator *model = DataLocator::getInstance();
    QObject *stream = model->screenCaptureShowStreamObject();
    const ScreenCaptureDataPtr record = model->screenCaptureData();
    const bool shows = stream && record && record->userId != model->user()->ID;
    if (m_screenCapture && (!shows || m_screenCapture->stream() != stream)) {
        takeOut(m_screenCapture);
        m_screenCapture = nullptr;
        polish();
    }
    if (!shows)
        return;
    const QString name = QStringLiteral("screen-") + record->userId;
    if (!m_screenCapture) {
        m_screenCapture = qobject_cast<VideoPlayerBase *>(create(m_videoPlayer, name));
        if (!m_screenCapture)
            return;
        m_shown.append(m_screenCapture.data());
    }
    m_screenCapture->setObjectName(name);
    if (m_screenCapture->mediaData() != record)
        m_screenCapture->setMediaData(record);
    m_screenCapture->attachNetStream(stream);
    polish();
}

void CamerasArea::takeOut(QQuickItem *item)
{
    m_shown.removeAll(item);
    item->setParentItem(nullptr);
    item->deleteLater();
}

QQuickItem *CamerasArea::shownChild(const QString &name) const
{
    for (const QPointer<QQuickItem> &item : m_shown) {
        if (item && item->objectName() == name)
            return item;
    }
    return nullptr;
}

void CamerasArea::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (m_created && newGeometry.size() != oldGeometry.size())
        UpdateVideos();
    polish();
}

void CamerasArea::updatePolish()
{
    UpdateVideos();
    layoutTile();
}

void CamerasArea::UpdateVideos()
{
    const double areaWidth = width();
    const double areaHeight = height();
    const double w = areaWidth < areaHeight ? areaWidth : areaWidth / 2;
    const int columns = areaWidth > areaHeight ? 2 : 1;
    if (columns != m_columns) {
        m_columns = columns;
        emit columnsChanged();
    }
    bool resized = false;
    QList<QPointer<VideoPlayerBase>> players = m_videos;
    if (m_screenCapture)
        players.append(m_screenCapture);
    for (const QPointer<VideoPlayerBase> &player : std::as_const(players)) {
        if (!player)
            continue;
        const QSizeF before = player->size();
        // A tile without a record yet has no ratio: it stands as a camera's usual 4:3.
        const double ratio = player->aspectRatio();
        player->setHeight(player->width() / (ratio > 0 ? ratio : 4.0 / 3.0));
        player->setWidth(w);
        resized = resized || player->size() != before;
    }
    if (m_showLectorsPhoto)
        updateLectorsList();
    // The layout pass that follows a change of size runs this step again.
    if (resized)
        polish();
}

void CamerasArea::setShowLectorsPhoto(bool show)
{
    if (m_showLectorsPhoto == show)
        return;
    m_showLectorsPhoto = show;
    followLectors(show);
    if (!show) {
        for (const QPointer<LectorPhotoBase> &card : std::as_const(m_lectorsImages)) {
            if (card)
                takeOut(card);
        }
        m_lectorsImages.clear();
        polish();
    }
    emit showLectorsPhotoChanged();
    updateLectorsList();
}

void CamerasArea::followLectors(bool follow)
{
    disconnect(m_lectorsConnection);
    disconnect(m_lectorsListConnection);
    if (!follow)
        return;
    DataLocator *model = DataLocator::getInstance();
    auto subscribe = [this, model] {
        disconnect(m_lectorsConnection);
        if (BindableList *lectors = model->lectors())
            m_lectorsConnection = connect(lectors, &BindableList::collectionChanged, this,
                                          [this] { updateLectorsList(); });
    };
    subscribe();
    // A new list in the model's field is followed as well.
    m_lectorsListConnection = connect(model, &DataLocator::lectorsChanged, this, [this, subscribe] {
        subscribe();
        updateLectorsList();
    });
}

void CamerasArea::updateLectorsList()
{
    if (!m_showLectorsPhoto)
        return;
    BindableList *lectors = DataLocator::getInstance()->lectors();
    QStringList ids;
    bool changed = false;
    for (int i = 0; lectors && i < lectors->length(); ++i) {
        const UserPtr lector = lectors->at<User>(i);
        if (!lector)
            continue;
        ids.append(lector->ID);
        const QString name = QStringLiteral("lector-i") + lector->ID;
        if (shownChild(name) || shownChild(QStringLiteral("video-") + lector->ID))
            continue;
        auto *card = qobject_cast<LectorPhotoBase *>(create(m_lectorPhoto, name));
        if (!card)
            continue;
        card->setUser(lector);
        m_lectorsImages.append(card);
        m_shown.append(card);
        changed = true;
    }

    QStringList withVideo;
    for (const QPointer<VideoPlayerBase> &player : std::as_const(m_videos)) {
        if (player && player->mediaDataObject())
            withVideo.append(QStringLiteral("lector-i") + player->mediaData()->userId);
    }
    for (auto it = m_lectorsImages.begin(); it != m_lectorsImages.end();) {
        LectorPhotoBase *card = *it;
        const bool listed = card && ids.contains(card->objectName().mid(QStringLiteral("lector-i").size()));
        if (card && listed && !withVideo.contains(card->objectName())) {
            ++it;
            continue;
        }
        if (card)
            takeOut(card);
        it = m_lectorsImages.erase(it);
        changed = true;
    }
    if (changed)
        polish();
}

void CamerasArea::layoutTile()
{
    m_tile->setSize(size());
    const double cellWidth = width() / std::max(1, m_columns);
    QList<QQuickItem *> items = shown();
    double total = 0;
    QList<double> rowHeights;
    for (int i = 0; i < items.size(); i += m_columns) {
        double rowHeight = 0;
        for (int j = i; j < std::min<int>(i + m_columns, items.size()); ++j)
            rowHeight = std::max(rowHeight, items.at(j)->height());
        rowHeights.append(rowHeight);
        total += rowHeight;
    }
    double y = std::max(0.0, (height() - total) / 2);
    for (int row = 0; row < rowHeights.size(); ++row) {
        for (int j = row * m_columns; j < std::min<int>((row + 1) * m_columns, items.size()); ++j) {
            QQuickItem *item = items.at(j);
            const int column = j - row * m_columns;
            item->setPosition(QPointF(column * cellWidth + (cellWidth - item->width()) / 2,
                                      y + (rowHeights.at(row) - item->height()) / 2));
        }
        y += rowHeights.at(row);
    }
    setImplicitHeight(total);
}

QList<VideoPlayerBase *> CamerasArea::videos() const
{
    QList<VideoPlayerBase *> out;
    for (const QPointer<VideoPlayerBase> &player : m_videos) {
        if (player)
            out.append(player);
    }
    return out;
}

QList<QQuickItem *> CamerasArea::shown() const
{
    QList<QQuickItem *> out;
    for (const QPointer<QQuickItem> &item : m_shown) {
        if (item)
            out.append(item);
    }
    return out;
}
