#pragma once

#include <QByteArray>

namespace http {

// Whether the bytes are a picture in a format the image loader reads.
bool isPictureData(const QByteArray &data);

} // namespace http
