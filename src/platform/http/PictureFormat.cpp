/*
 * Probes the bytes' format without decoding the picture, so later decoding can still fail.
 */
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

} // namespace http
