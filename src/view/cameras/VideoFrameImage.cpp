/*
 * Turns a decoded video frame into a QImage that owns its pixels. videoFrameImage() maps the
 * frame, picks the path by pixel format and unmaps it on return; fromYuv420() does the colour
 * arithmetic and relies on that mapping and on the three planes its caller has checked.
 */
#include "VideoFrameImage.h"

#include <QScopeGuard>
#include <QVideoFrameFormat>

#include <algorithm>

namespace {

// BT.601 in 8.8 fixed point: limited range scales luma from 16-235 and chroma from 16-240.
struct Coefficients
{
    // Factors are multiplied by 256, so 298 is about 1.164; yOffset is a plain luma value.
    int y, rv, gu, gv, bu, yOffset;
};
constexpr Coefficients kLimited{298, 409, 100, 208, 516, 16};
constexpr Coefficients kFull{256, 359, 88, 183, 454, 0};

inline uchar clamp8(int v) { return uchar(std::clamp(v, 0, 255)); }

QImage fromYuv420(const QVideoFrame &f)
{
    const int w = f.width(), h = f.height();
    const Coefficients c = f.surfaceFormat().colorRange() == QVideoFrameFormat::ColorRange_Full ? kFull
                                                                                                : kLimited;
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const uchar *yPlane = f.bits(0), *uPlane = f.bits(1), *vPlane = f.bits(2);
    const int yStride = f.bytesPerLine(0), uStride = f.bytesPerLine(1), vStride = f.bytesPerLine(2);
    for (int row = 0; row < h; ++row) {
        const uchar *yRow = yPlane + qsizetype(row) * yStride;
        // Chroma has half the height and width: rows 0 and 1 both read chroma row 0.
        const uchar *uRow = uPlane + qsizetype(row / 2) * uStride;
        const uchar *vRow = vPlane + qsizetype(row / 2) * vStride;
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(row));
        for (int x = 0; x < w; ++x) {
            // The 128 is half of 256 and rounds the later shift by 8: limited luma 235 gives 298 *
            // 219 + 128 = 65390, which shifts to 255.
            const int luma = c.y * (yRow[x] - c.yOffset) + 128;
            const int u = uRow[x / 2] - 128, v = vRow[x / 2] - 128;
            out[x] = qRgb(clamp8((luma + c.rv * v) >> 8), clamp8((luma - c.gu * u - c.gv * v) >> 8),
                          clamp8((luma + c.bu * u) >> 8));
        }
    }
    return image;
}

} // namespace

QImage videoFrameImage(const QVideoFrame &frame)
{
    QVideoFrame f = frame;
    if (!f.isValid() || !f.map(QVideoFrame::ReadOnly))
        return {};
    const auto unmap = qScopeGuard([&f] { f.unmap(); });
    switch (f.pixelFormat()) {
    case QVideoFrameFormat::Format_BGRA8888:
        if (f.planeCount() < 1)
            return {};
        // B, G, R, A in memory is QImage's ARGB32 on a little-endian machine.
        static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "BGRA pictures are read as native ARGB32");
        // The QImage only wraps the mapped memory, so copy() must take the pixels before the guard
        // unmaps the frame.
        return QImage(f.bits(0), f.width(), f.height(), f.bytesPerLine(0), QImage::Format_ARGB32).copy();
    case QVideoFrameFormat::Format_YUV420P:
        return f.planeCount() < 3 ? QImage() : fromYuv420(f);
    default:
        return {};
    }
}
