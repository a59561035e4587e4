#include "MediaBackend.h"

#include <QLoggingCategory>
#include <QThread>

#include <dlfcn.h>

namespace {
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
            qCInfo(zvMediaBackendLog) << "GStreamer was not loaded ahead; the media backend loads it itself";
        QMetaObject::invokeMethod(
            this, [this] { setReady(true); }, Qt::QueuedConnection);
    });
    thread->setObjectName(QStringLiteral("media-backend"));
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}
