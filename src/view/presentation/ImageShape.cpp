#include "ImageShape.h"

#include "PictureItem.h"
#include "ShapeDataModel.h"
#include "http/HttpService.h"
#include "http/PictureFormat.h"
#include "log/LogPortal.h"
#include "model/DataLocator.h"
#include "vo/graphics/ImageVO.h"

#include <QImage>
#include <QUrl>

ImageShape::ImageShape(QQuickItem *parent)
    : Shape(parent)
{
    setModel(new ShapeDataModel(this, this));
}

QString ImageShape::pictureUrl(const QString &fileId)
{
    const QSharedPointer<Location> location = DataLocator::getInstance()->location();
    return (location ? location->httpUrl : QString()) + QStringLiteral("/download_file.html?file_id=")
        + QString::fromLatin1(QUrl::toPercentEncoding(fileId));
}

void ImageShape::SetShapeData(const ShapeVOPtr &shape)
{
    const ImageVOPtr record = qSharedPointerObjectCast<ImageVO>(shape);
    if (!record)
        return;
    applyCommonFields(*record);
    if (m_fileID != record->fileID) {
        m_fileID = record->fileID;
        emit fileIDChanged();
    }
}

void ImageShape::createChildren()
{
    m_picture = new PictureItem(this);
    redraw();
    const QUrl url(pictureUrl(m_fileID));
    m_request = http::HttpService::instance()->getPicture(
        url, [this](const http::Picture &picture) { onPicture(picture.data); },
        [this](const http::Fault &) { emit loadFailed(); }, this);
}

void ImageShape::onPicture(const QByteArray &data)
{
    const auto decoded = http::decodeBoundedPicture(data);
    if (!decoded || decoded->isNull()) {
        qCWarning(zvPortalLog).noquote()
            << "slide picture" << m_fileID << "not shown:" << (decoded ? QString() : decoded.error().reason);
        emit loadFailed();
        return;
    }
    const QImage &image = *decoded;
    m_picture->setImage(image);
    if (model()->width() == 0)
        model()->setWidth(image.width());
    if (model()->height() == 0)
        model()->setHeight(image.height());
    redraw();
    m_loaded = true;
    emit loadedChanged();
}

qint64 ImageShape::pictureArea() const
{
    const QSize size = m_picture ? m_picture->imageSize() : QSize();
    return size.isEmpty() ? 0 : qint64(size.width()) * size.height();
}

void ImageShape::redraw()
{
    if (m_picture)
        m_picture->setSize(QSizeF(model()->width(), model()->height()));
}

ShapeVOPtr ImageShape::GetShapeData() const
{
    auto record = ImageVOPtr::create();
    writeCommonFields(*record, kShapeClassName);
    record->fileID = m_fileID;
    record->source = QString();
    return record;
}
