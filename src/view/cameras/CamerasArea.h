#pragma once

#include "framework/BindableList.h"
#include "vo/Forward.h"
#include "vo/User.h"

#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQmlComponent;
class VideoPlayerBase;
struct CollectionChange;

// A photo card of a lecturer without video: the photo from the portal, the name and the
// job title it was made with.
class LectorPhotoBase : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(User *user READ userObject NOTIFY userChanged)
    Q_PROPERTY(QString username READ username NOTIFY userChanged)
    Q_PROPERTY(QString position READ position NOTIFY userChanged)
    // The photo's address on the portal; it changes only when the address does.
    Q_PROPERTY(QString photoSource READ photoSource NOTIFY photoSourceChanged)
    Q_PROPERTY(int photoWidth READ photoWidth CONSTANT)
    Q_PROPERTY(int photoHeight READ photoHeight CONSTANT)

public:
    static constexpr int DEFAULT_LECTOR_PHOTO_WIDTH = 144;
    static constexpr int DEFAULT_LECTOR_PHOTO_HEIGHT = 176;

    explicit LectorPhotoBase(QQuickItem *parent = nullptr);

    UserPtr user() const { return m_user; }
    User *userObject() const { return m_user.data(); }
    void setUser(const UserPtr &user);
    QString username() const { return m_username; }
    QString position() const { return m_position; }
    QString photoSource() const { return m_photoSource; }
    int photoWidth() const { return DEFAULT_LECTOR_PHOTO_WIDTH * 2; }
    int photoHeight() const { return DEFAULT_LECTOR_PHOTO_HEIGHT * 2; }

    void updateSource();

signals:
    void userChanged();
    void photoSourceChanged();

private:
    UserPtr m_user;
    QString m_username;
    QString m_position;
    QString m_photoSource;
};

// The broadcast tab's area: a video tile for every stream the client plays and, while the
// room shows lecturers' photos, a card for every lecturer without a tile, in one column
// (taller than wide) or two, each tile W wide (the width in one column, half of it in two)
// and W / its aspect ratio high. Tiles and cards stand in the order they were added.
// Another participant's screen capture has a tile of its own ("screen-" + its userId) while
// its stream plays, sized as the others are.
class CamerasArea : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQmlComponent *videoPlayer READ videoPlayer WRITE setVideoPlayer NOTIFY componentsChanged)
    Q_PROPERTY(QQmlComponent *lectorPhoto READ lectorPhoto WRITE setLectorPhoto NOTIFY componentsChanged)
    Q_PROPERTY(
        bool showLectorsPhoto READ showLectorsPhoto WRITE setShowLectorsPhoto NOTIFY showLectorsPhotoChanged)
    Q_PROPERTY(int columns READ columns NOTIFY columnsChanged)
    // The group that holds the tiles and cards.
    Q_PROPERTY(QQuickItem *tile READ tile CONSTANT)

public:
    explicit CamerasArea(QQuickItem *parent = nullptr);
    ~CamerasArea() override;

    QQmlComponent *videoPlayer() const { return m_videoPlayer; }
    void setVideoPlayer(QQmlComponent *component);
    QQmlComponent *lectorPhoto() const { return m_lectorPhoto; }
    void setLectorPhoto(QQmlComponent *component);
    bool showLectorsPhoto() const { return m_showLectorsPhoto; }
    void setShowLectorsPhoto(bool show);
    int columns() const { return m_columns; }
    QQuickItem *tile() const { return m_tile; }

    void AddVideoStream(const VideoStreamPtr &stream, int position);
    void UpdateVideos();
    void updateLectorsList();

    // Tiles in the order of the streams, and what the tile group shows, in order.
    QList<VideoPlayerBase *> videos() const;
    VideoPlayerBase *screenCapture() const { return m_screenCapture; }
    QList<QQuickItem *> shown() const;

signals:
    void componentsChanged();
    void showLectorsPhotoChanged();
    void columnsChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void updatePolish() override;

private:
    void onStreamsChange(const CollectionChange &change);
    void updateScreenCapture();
    void followLectors(bool follow);
    QQuickItem *shownChild(const QString &name) const;
    void takeOut(QQuickItem *item);
    void layoutTile();
    QQuickItem *create(QQmlComponent *component, const QString &name);

    QPointer<QQmlComponent> m_videoPlayer;
    QPointer<QQmlComponent> m_lectorPhoto;
    QPointer<BindableList> m_streams;
    QQuickItem *m_tile = nullptr;
    QList<QPointer<VideoPlayerBase>> m_videos;
    QPointer<VideoPlayerBase> m_screenCapture;
    QList<QPointer<LectorPhotoBase>> m_lectorsImages;
    QList<QPointer<QQuickItem>> m_shown;
    QMetaObject::Connection m_lectorsConnection;
    QMetaObject::Connection m_lectorsListConnection;
    bool m_showLectorsPhoto = false;
    bool m_created = false;
    int m_columns = 1;
};
