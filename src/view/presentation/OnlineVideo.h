#pragma once

#include "Shape.h"

#include <QPointer>
#include <QVariantList>

class RtmpVideoPlayer;
Q_MOC_INCLUDE("controls/RtmpVideoPlayer.h")

// An online video on the whiteboard, played in step for the room. A manager's view reports
// starts, pauses and scrubs as shape updates, and, while it owns the video, its position.
class OnlineVideo : public Shape
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Shape views are built by the whiteboard")
    Q_PROPERTY(QString source READ source NOTIFY recordApplied)
    Q_PROPERTY(QString quality READ quality NOTIFY recordApplied)
    Q_PROPERTY(bool playing READ playing NOTIFY recordApplied)
    Q_PROPERTY(double position READ position NOTIFY recordApplied)
    Q_PROPERTY(RtmpVideoPlayer *videoPlayer READ videoPlayer CONSTANT)

public:
    static inline const QString kShapeClassName = QStringLiteral(
        "dv.view.presentation.whiteboard.graphics::OnlineVideo");

    explicit OnlineVideo(QQuickItem *parent = nullptr);

    // The qualities on offer for a record's ";"-separated names: from "320p" up to the
    // highest one named. Entries are {name, value}.
    static QVariantList qualityList(const QString &names);
    // The quality to start with for such a list.
    static int startQuality(const QVariantList &list);

    QString source() const { return m_source; }
    QString quality() const { return m_quality; }
    bool playing() const { return m_playing; }
    double position() const { return m_position; }
    uint timeCounter() const { return m_timeCounter; }
    RtmpVideoPlayer *videoPlayer() const { return m_videoPlayer; }
    // Whether this view reports its player's actions (its user was a manager when shown).
    bool reporting() const { return m_reporting; }

    void redraw() override;
    ShapeVOPtr GetShapeData() const override;
    void SetShapeData(const ShapeVOPtr &record) override;
    void Draw(double x, double y) override;

    // The player's notices, as a manager's view handles them.
    void onPlayerStateChange(const QString &state);
    void onPlayerTimeChange();
    void onScrubBarChange();

signals:
    void recordApplied();

protected:
    void createChildren() override;

private slots:
    void onScrubBarMoved();

private:
    bool playerShown() const;
    void setUpPlayer(const QString &qualityNames, const QString &source);
    void listenToScrubBar();
    QString userId() const;

    QString m_source;
    QString m_quality;
    bool m_playing = false;
    double m_position = 0;
    uint m_timeCounter = 0;
    bool m_reporting = false;
    RtmpVideoPlayer *m_videoPlayer = nullptr;
    QPointer<QObject> m_scrubBar;
};
