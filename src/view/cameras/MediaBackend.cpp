#include "MediaBackend.h"

#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

#include <dlfcn.h>

namespace {
// How long the surfaces wait for the load at most; later ones are made at once and wait in
// the backend's own initialisation as they would without the load ahead.
constexpr int kLoadAheadLimitMs = 5000;

Q_LOGGING_CATEGORY(zvMediaBackendLog, "zelvane.media.backend", QtWarningMsg)

// GStreamer's own lock makes the backend's later gst_init wait for this one or return at once.
bool initialiseGStreamer()
{
    void *gst = dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!gst)
        return false;
    // Left loaded: the media backend uses the same library.
    using InitCheck = int (*)(int *, char ***, void **);
    auto init = reinterpret_cast<InitCheck>(dlsym(gst, "gst_init_check"));
    return init && init(nullptr, nullptr, nullptr);
}
} // namespace

MediaBackend *MediaBackend::instance()
{
    static MediaBackend backend;
    return &backend;
}

void MediaBackend::setReady(bool ready)
{
    if (m_ready == ready)
        return;
    m_ready = ready;
    emit readyChanged();
}

void MediaBackend::loadAhead()
{
    const QByteArray chosen = qgetenv("QT_MEDIA_BACKEND");
    if (!chosen.isEmpty() && chosen != "gstreamer")
        return;
    setReady(false);
    QThread *thread = QThread::create([this] {
        if (!initialiseGStreamer())
            qCWarning(zvMediaBackendLog)
                << "GStreamer was not loaded ahead; the media backend loads it itself";
        QMetaObject::invokeMethod(
            this, [this] { setReady(true); }, Qt::QueuedConnection);
    });
    QTimer::singleShot(kLoadAheadLimitMs, this, [this] { setReady(true); });
    thread->setObjectName(QStringLiteral("media-backend"));
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}
