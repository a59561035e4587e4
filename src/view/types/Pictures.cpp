#include "Pictures.h"

#include "http/HttpService.h"
#include "http/PictureFormat.h"
#include "log/LogPortal.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QMutex>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickTextureFactory>

#include <memory>

namespace {

class PictureResponse;

// What the main thread and the image loader share about one request.
struct Pending
{
    QMutex mutex;
    PictureResponse *response = nullptr; // cleared when the loader drops the response
    QPointer<http::Request> request;
    bool delivered = false; // finished() is emitted once; a transfer not yet started then never is
};

void finish(const std::shared_ptr<Pending> &pending, const QImage &image, const QString &error);

// The picture in data, decoded only when its header declares a size within the bound.
QImage decodeBounded(const QByteArray &data, const QUrl &url, QString &error)
{
    const auto image = http::decodeBoundedPicture(data);
    if (!image) {
        error = image.error().reason + QStringLiteral(": ") + url.toString();
        if (image.error().kind == support::kOverLimit)
            qCWarning(zvPortalLog).noquote() << error;
        return {};
    }
    return *image;
}

class PictureResponse : public QQuickImageResponse
{
public:
    PictureResponse(std::shared_ptr<Pending> pending, const QSize &requestedSize)
        : m_pending(std::move(pending))
        , m_requestedSize(requestedSize)
    {}
    ~PictureResponse() override
    {
        QMutexLocker lock(&m_pending->mutex);
        m_pending->response = nullptr;
    }

    // Read by the loader after finished(), when the picture no longer changes.
    QQuickTextureFactory *textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override { return m_error; }
    void cancel() override
    {
        // The loader frees a response only once it has finished, and an engine that goes away
        // cancels from the loader's thread while the main thread waits for that thread to end:
        // finish here and now. Only the transfer, which is the main thread's, ends there.
        finish(m_pending, {}, QStringLiteral("cancelled"));
        std::shared_ptr<Pending> pending = m_pending;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [pending] {
            if (pending->request)
                pending->request->cancel();
        });
    }

    // With the mutex held.
    void deliver(const QImage &image, const QString &error)
    {
        m_image = image;
        if (!m_image.isNull() && m_requestedSize.isValid()
            && (m_requestedSize.width() > 0 || m_requestedSize.height() > 0))
            m_image = m_image.scaled(
                m_requestedSize.width() > 0 ? m_requestedSize.width() : m_image.width(),
                m_requestedSize.height() > 0 ? m_requestedSize.height() : m_image.height(),
                m_requestedSize.width() > 0 && m_requestedSize.height() > 0 ? Qt::IgnoreAspectRatio
                                                                            : Qt::KeepAspectRatio,
                Qt::SmoothTransformation);
        m_error = error;
        emit finished();
    }

private:
    std::shared_ptr<Pending> m_pending;
    QSize m_requestedSize;
    QImage m_image;
    QString m_error;
};

void finish(const std::shared_ptr<Pending> &pending, const QImage &image, const QString &error)
{
    QMutexLocker lock(&pending->mutex);
    if (pending->response && !pending->delivered) {
        pending->delivered = true;
        pending->response->deliver(image, error);
    }
}

} // namespace

Pictures::Pictures(QQmlEngine *engine) { install(engine); }

Pictures *Pictures::create(QQmlEngine *engine, QJSEngine *) { return new Pictures(engine); }

void Pictures::install(QQmlEngine *engine)
{
    // Made here, on the main thread, before any picture is asked for.
    http::HttpService::instance();
    if (engine && !engine->imageProvider(PROVIDER))
        engine->addImageProvider(PROVIDER, new PictureProvider);
}

QUrl Pictures::source(const QString &address) const
{
    if (address.isEmpty())
        return {};
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return url;
    return QUrl(QStringLiteral("image://") + PROVIDER + u'/'
                + QString::fromLatin1(QUrl::toPercentEncoding(address)));
}

QUrl Pictures::addressOf(const QString &providerId)
{
    return QUrl(QUrl::fromPercentEncoding(providerId.toLatin1()));
}

QQuickImageResponse *PictureProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    auto pending = std::make_shared<Pending>();
    auto *response = new PictureResponse(pending, requestedSize);
    pending->response = response;
    const QUrl address = Pictures::addressOf(id);
    // The HTTP client belongs to the main thread; this runs on the image loader's.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [pending, address] {
        {
            QMutexLocker lock(&pending->mutex);
            if (!pending->response || pending->delivered)
                return;
        }
        pending->request = http::HttpService::instance()->getPicture(
            address,
            [pending](const http::Picture &picture) {
                QString error;
                const QImage image = decodeBounded(picture.data, picture.url, error);
                finish(pending, image, error);
            },
            [pending, address](const http::Fault &fault) {
                finish(pending, {}, fault.faultString.isEmpty() ? address.toString() : fault.faultString);
            });
    });
    return response;
}
