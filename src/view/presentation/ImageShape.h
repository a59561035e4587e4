#pragma once

#include "Shape.h"

#include <QPointer>

namespace http {
class Request;
}
class PictureItem;

// A picture on the whiteboard (slide pictures are such shapes), loaded once from the
// portal's file page through the HTTP layer and its picture cache.
class ImageShape : public Shape
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Shape views are built by the whiteboard")
    Q_PROPERTY(QString fileID READ fileID NOTIFY fileIDChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)

public:
    static inline const QString kShapeClassName = QStringLiteral(
        "dv.view.presentation.whiteboard.graphics::ImageShape");

    explicit ImageShape(QQuickItem *parent = nullptr);

    // The portal's file page for a file id (the id encoded, so it stays one query value).
    static QString pictureUrl(const QString &fileId);

    QString fileID() const { return m_fileID; }
    bool loaded() const { return m_loaded; }
    PictureItem *picture() const { return m_picture; }

    void redraw() override;
    // Once its picture is shown: until then, a later visit loads it as a new view would.
    bool keptForRevisit() const override { return m_loaded; }
    qint64 pictureArea() const override;
    ShapeVOPtr GetShapeData() const override;
    void SetShapeData(const ShapeVOPtr &record) override;

signals:
    void fileIDChanged();
    void loadedChanged();
    void loadFailed();

protected:
    void createChildren() override;

private:
    void onPicture(const QByteArray &data);

    QString m_fileID;
    bool m_loaded = false;
    PictureItem *m_picture = nullptr;
    QPointer<http::Request> m_request;
};
