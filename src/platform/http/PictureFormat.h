#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include "support/Expected.h"

namespace http {

// Pictures with a side beyond this are refused before they are decoded: a portal's photos
// and slides are a few hundred to a few thousand pixels wide.
constexpr int kMaxPictureSide = 4096;

// Whether the bytes are a picture in a format the image loader reads.
bool isPictureData(const QByteArray &data);

// The picture in data, decoded only when its header states a size within kMaxPictureSide; why
// not otherwise (of kind support::kOverLimit for a size beyond it, else support::kMalformed).
support::Expected<QImage> decodeBoundedPicture(const QByteArray &data);

} // namespace http
