/*
 * Turns video frames into QImages away from the thread that receives them. present() applies the
 * rate check and the busy check, then posts the frame to a worker thread, where pictureOf()
 * converts it. The finished picture is posted back and handed on from the camera's own thread. At
 * most one conversion is under way at a time, so a slow one costs dropped frames and not a growing
 * queue.
 */
#include "capture/FrameCamera.h"

#include <QImage>
#include <QThread>

#include <algorithm>

namespace capture {

namespace {

// Integer form of the conversion, with coefficients scaled by 256 and 128 added to round. Luma 16
// with neutral chroma (128, 128) gives black; luma 235 gives (219 * 298 + 128) >> 8 = 255, white.
// The clamp catches chroma that pushes a channel out of range.
quint32 rgbOf(int y, int u, int v)
{
    // BT.601, limited range, as cameras send it.
    const int c = (y - 16) * 298;
    const int d = u - 128;
    const int e = v - 128;
    const int r = std::clamp((c + 409 * e + 128) >> 8, 0, 255);
    const int g = std::clamp((c - 100 * d - 208 * e + 128) >> 8, 0, 255);
    const int b = std::clamp((c + 516 * d + 128) >> 8, 0, 255);
    return 0xFF000000u | quint32(r) << 16 | quint32(g) << 8 | quint32(b);
}

// The picture of a mapped frame in the formats cameras give, by the processor alone (Qt's own
// conversion may set up GPU state, which belongs to the GUI thread); null for another format.
QImage convertMapped(const QVideoFrame &f)
{
    const int w = f.width();
    const int h = f.height();
    const QVideoFrameFormat::PixelFormat pf = f.pixelFormat();
    const QImage::Format direct = QVideoFrameFormat::imageFormatFromPixelFormat(pf);
    // The QImage built on the mapped memory does not own its pixels, so copy() is needed for the
    // picture to outlive unmap().
    if (direct != QImage::Format_Invalid)
        return QImage(f.bits(0), w, h, f.bytesPerLine(0), direct).copy();
    QImage out(w, h, QImage::Format_RGB32);
    if (out.isNull())
        return {};
    switch (pf) {
    case QVideoFrameFormat::Format_YUV420P:
    case QVideoFrameFormat::Format_YV12: {
        // YV12 stores the V plane before the U plane, so planes 1 and 2 change places.
        const bool yv = pf == QVideoFrameFormat::Format_YV12;
        const uchar *yp = f.bits(0);
        const uchar *up = f.bits(yv ? 2 : 1);
        const uchar *vp = f.bits(yv ? 1 : 2);
        const int ys = f.bytesPerLine(0);
        const int us = f.bytesPerLine(yv ? 2 : 1);
        const int vs = f.bytesPerLine(yv ? 1 : 2);
        // Chroma is halved in both directions: the pixel at x 5, y 3 takes its U and V from column
        // 2, row 1. Each plane has its own stride, which may exceed its visible width.
        for (int y = 0; y < h; ++y) {
            auto *row = reinterpret_cast<quint32 *>(out.scanLine(y));
            for (int x = 0; x < w; ++x)
                row[x] = rgbOf(yp[y * ys + x], up[(y / 2) * us + x / 2], vp[(y / 2) * vs + x / 2]);
        }
        return out;
    }
    case QVideoFrameFormat::Format_NV12:
    case QVideoFrameFormat::Format_NV21: {
        const bool nv21 = pf == QVideoFrameFormat::Format_NV21;
        const uchar *yp = f.bits(0);
        const uchar *cp = f.bits(1);
        const int ys = f.bytesPerLine(0);
        const int cs = f.bytesPerLine(1);
        for (int y = 0; y < h; ++y) {
            auto *row = reinterpret_cast<quint32 *>(out.scanLine(y));
            for (int x = 0; x < w; ++x) {
                // U and V are interleaved in one half-size plane, hence two bytes per pixel pair:
                // x 5, y 3 reads bytes 4 and 5 of chroma row 1.
                const uchar *c = cp + (y / 2) * cs + (x / 2) * 2;
                row[x] = rgbOf(yp[y * ys + x], c[nv21 ? 1 : 0], c[nv21 ? 0 : 1]);
            }
        }
        return out;
    }
    case QVideoFrameFormat::Format_YUYV:
    case QVideoFrameFormat::Format_UYVY: {
        const bool uyvy = pf == QVideoFrameFormat::Format_UYVY;
        const int stride = f.bytesPerLine(0);
        for (int y = 0; y < h; ++y) {
            const uchar *in = f.bits(0) + y * stride;
            auto *row = reinterpret_cast<quint32 *>(out.scanLine(y));
            for (int x = 0; x < w; ++x) {
                // Four bytes hold two pixels that share U and V. Pixel 5 is the second of the pair
                // at byte 8, so its luma is byte 10 in YUYV and byte 11 in UYVY.
                const uchar *pair = in + (x / 2) * 4;
                const int luma = uyvy ? pair[1 + (x % 2) * 2] : pair[(x % 2) * 2];
                const int u = uyvy ? pair[0] : pair[1];
                const int v = uyvy ? pair[2] : pair[3];
                row[x] = rgbOf(luma, u, v);
            }
        }
        return out;
    }
    default:
        return {};
    }
}

// Runs on the worker thread. The frame is a by-value handle because map() and unmap() are not
// const; a frame that cannot be mapped also ends in toImage().
QImage pictureOf(QVideoFrame frame)
{
    if (!frame.isValid())
        return {};
    if (frame.map(QVideoFrame::ReadOnly)) {
        QImage image = convertMapped(frame);
        frame.unmap();
        if (!image.isNull())
            return image;
    }
    // Another format (compressed pictures, say): Qt's own conversion.
    return frame.toImage();
}

} // namespace

FrameCamera::FrameCamera(const QString &name, int index, QObject *parent)
    : Camera(name, index, parent)
{}

FrameCamera::~FrameCamera()
{
    // The running conversion uses this camera, so the thread must have finished before anything is
    // torn down. After wait() nothing runs on it, and the worker can be deleted from here.
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
        delete m_worker;
        delete m_thread;
    }
}

void FrameCamera::present(const QVideoFrame &frame, qint64 timeUs)
{
    // The rate check comes first, so that a camera faster than the mode costs nothing more.
    if (!due(timeUs))
        return;
    // A plain bool is enough because it is set and cleared on the camera's thread, which means
    // present() must be called there.
    if (m_converting) {
        ++m_busyDropped;
        return;
    }
    // The thread is created with the first frame that gets this far, so a camera that never
    // delivers one has no thread.
    if (!m_thread) {
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("camera frames"));
        m_worker = new QObject;
        m_worker->moveToThread(m_thread);
        m_thread->start();
    }
    m_converting = true;
    QMetaObject::invokeMethod(
        m_worker,
        [this, frame, timeUs] {
            const QImage image = pictureOf(frame);
            // Incremented on the worker thread while framesConverted() may be read from another,
            // hence the atomic.
            ++m_converted;
            // Posted to the camera, so it is dropped with the camera if that goes first.
            QMetaObject::invokeMethod(
                this,
                [this, image, timeUs] {
                    m_converting = false;
                    handOn(image, timeUs);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

} // namespace capture
