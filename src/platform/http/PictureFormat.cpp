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

QImage decodeBoundedPicture(const QByteArray &data, QString &error)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid()) {
        error = QStringLiteral("not a picture of a stated size");
        return {};
    }
    if (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide) {
        error = QStringLiteral("picture of %1 x %2 pixels refused").arg(size.width()).arg(size.height());
        return {};
    }
    QImage image;
    if (!reader.read(&image))
        error = QStringLiteral("not a picture");
    return image;
}

} // namespace http
