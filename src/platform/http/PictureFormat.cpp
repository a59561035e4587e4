#include "http/PictureFormat.h"

#include <QBuffer>
#include <QImageReader>

namespace http {

bool isPictureData(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).canRead();
}

support::Expected<QImage> decodeBoundedPicture(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid())
        return support::fail(support::kMalformed, QStringLiteral("not a picture of a stated size"));
    if (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide)
        return support::fail(
            support::kOverLimit,
            QStringLiteral("picture of %1 x %2 pixels refused").arg(size.width()).arg(size.height()));
    QImage image;
    if (!reader.read(&image))
        return support::fail(support::kMalformed, QStringLiteral("not a picture"));
    return image;
}

} // namespace http
