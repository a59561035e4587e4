#pragma once

#include <QImage>
#include <QVideoFrame>

// The decoded picture as an image to draw: BGRA pictures as they are, YUV 4:2:0 ones
// converted (BT.601, in the range the frame states). Null for an invalid frame or one of
// another pixel format. Needs no media backend.
QImage videoFrameImage(const QVideoFrame &frame);
