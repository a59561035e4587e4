#include "http/HttpService.h"
#include "log/LogPortal.h"

#include <QCoreApplication>
#include <QDir>
#include <QAbstractNetworkCache>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <limits>
#include <memory>

namespace http {

namespace {

const char *kindOf(Fault::Cause cause)
{
    switch (cause) {
    case Fault::Network:
        return kUnreachable;
    case Fault::HttpStatus:
        return kHttpStatus;
    case Fault::NotXml:
        return support::kMalformed;
    case Fault::OverLimit:
        return support::kOverLimit;
    case Fault::Timeout:
        return kTimedOut;
    }
    return kUnreachable;
}

} // namespace

Fault::Fault(Cause cause, QString faultString, QString detail, int httpStatus)
    : support::Failure{kindOf(cause), std::move(detail)}
    , cause(cause)
    , faultString(std::move(faultString))
    , httpStatus(httpStatus)
{}

namespace {

// What the log may show of an address: its path and the service method, never the
// rest of the query (it may carry ids or codes).
QString describe(const QUrl &url)
{
    QString text = url.path();
    const QString method = QUrlQuery(url).queryItemValue(QStringLiteral("method"));
    if (!method.isEmpty())
        text += QStringLiteral(" method=") + method;
    return text;
}

QByteArray encodeForm(const FormFields &fields)
{
    QByteArray body;
    for (const auto &f : fields) {
        if (!body.isEmpty())
            body.append('&');
        body.append(QUrl::toPercentEncoding(f.first));
        body.append('=');
        body.append(QUrl::toPercentEncoding(f.second));
    }
    return body;
}

// Why a reply did not deliver a usable answer, if it did not.
support::Expected<void, Fault> checkTransport(QNetworkReply *reply)
{
    const QString timedOut = reply->property("zvTimedOut").toString();
    if (!timedOut.isEmpty())
        return Fault(Fault::Timeout, QStringLiteral("The server did not answer in time"), timedOut);
    if (reply->property("zvTooLarge").toBool())
        return Fault(Fault::OverLimit, QStringLiteral("The answer is beyond what the client reads"),
                     QStringLiteral("the answer is larger than %1 bytes")
                         .arg(reply->property("zvLimit").toLongLong()));
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttr.isValid() ? statusAttr.toInt() : 0;
    if (status >= 400) {
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        return Fault(Fault::HttpStatus, QStringLiteral("HTTP request error"),
                     QStringLiteral("HTTP status %1%2. URL: %3")
                         .arg(status)
                         .arg(reason.isEmpty() ? QString() : QLatin1Char(' ') + reason)
                         .arg(reply->url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)),
                     status);
    }
    if (reply->error() != QNetworkReply::NoError)
        return Fault(Fault::Network, QStringLiteral("HTTP request error"), reply->errorString(), status);
    return {};
}

} // namespace

// --- Request ----------------------------------------------------------------------

Request::Request(QNetworkReply *reply, QObject *parent)
    : QObject(parent)
    , m_reply(reply)
    , m_url(reply->url())
{}

Request::~Request() { cancel(); }

void Request::cancel()
{
    if (QNetworkReply *r = m_reply.data()) {
        m_reply.clear();
        r->disconnect(this);
        if (r->isRunning()) {
            qCDebug(zvPortalLog).noquote() << "cancelled" << describe(m_url);
            r->abort();
        }
        r->deleteLater();
    }
}

// --- HttpService ------------------------------------------------------------------

HttpService *HttpService::instance()
{
    static HttpService *service = new HttpService(QCoreApplication::instance());
    return service;
}

HttpService::HttpService(QObject *parent)
    : QObject(parent)
{}

QString HttpService::cacheDirectory() const
{
    if (!m_cacheDir.isEmpty())
        return m_cacheDir;
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/pictures");
}

void HttpService::setCacheDirectory(const QString &path)
{
    m_cacheDir = path;
    if (m_manager) {
        auto *cache = new QNetworkDiskCache(m_manager);
        cache->setCacheDirectory(cacheDirectory());
        m_manager->setCache(cache); // deletes the old one
    }
}

void HttpService::ensureManager()
{
    if (m_manager)
        return;
    m_manager = new QNetworkAccessManager(this);
    setCacheDirectory(m_cacheDir); // installs the disk cache
}

QNetworkAccessManager *HttpService::networkAccessManager()
{
    ensureManager();
    return m_manager;
}

void HttpService::boundTime(QNetworkReply *reply, Request *request, qint64 bodySize)
{
    // A cancelled request outlives its reply, and so do its timers.
    const auto giveUp = [reply = QPointer<QNetworkReply>(reply)](const QString &why) {
        if (!reply || !reply->isRunning() || !reply->property("zvTimedOut").toString().isEmpty())
            return;
        reply->setProperty("zvTimedOut", why);
        qCWarning(zvPortalLog).noquote() << "no answer in time, aborted:" << describe(reply->url()) << why;
        reply->abort();
    };
    const int idleMs = m_idleTimeout;
    auto *idle = new QTimer(request);
    idle->setSingleShot(true);
    connect(idle, &QTimer::timeout, request,
            [giveUp, idleMs] { giveUp(QStringLiteral("no data for %1 ms").arg(idleMs)); });
    const auto moved = [idle](qint64 bytes, qint64) {
        if (bytes > 0)
            idle->start();
    };
    connect(reply, &QNetworkReply::uploadProgress, idle, moved);
    connect(reply, &QNetworkReply::downloadProgress, idle, moved);
    idle->start(idleMs);

    const qint64 totalMs = qint64(m_requestTimeout) + bodySize * 1000 / MIN_UPLOAD_RATE;
    auto *total = new QTimer(request);
    total->setSingleShot(true);
    connect(total, &QTimer::timeout, request,
            [giveUp, totalMs] { giveUp(QStringLiteral("not done within %1 ms").arg(totalMs)); });
    total->start(int(std::min<qint64>(totalMs, std::numeric_limits<int>::max())));
}

Request *HttpService::watch(QNetworkReply *reply, QObject *context, qint64 bodySize,
                            std::function<void(QNetworkReply *)> onDone)
{
    auto *request = new Request(reply, context ? context : this);
    boundTime(reply, request, bodySize);
    const qint64 limit = m_maxAnswerSize;
    connect(reply, &QNetworkReply::downloadProgress, request, [reply, limit](qint64 received, qint64) {
        if (received > limit && !reply->property("zvTooLarge").toBool()) {
            reply->setProperty("zvTooLarge", true);
            reply->setProperty("zvLimit", limit);
            qCWarning(zvPortalLog).noquote() << "answer too large, aborted:" << describe(reply->url());
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, request, [request, reply, onDone = std::move(onDone)]() {
        if (request->m_reply != reply)
            return;
        request->m_reply.clear();
        request->m_finished = true;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        qCInfo(zvPortalLog).noquote()
            << (reply->operation() == QNetworkAccessManager::PostOperation ? "POST" : "GET")
            << describe(reply->url()) << "->"
            << (status.isValid() ? QString::number(status.toInt()) : reply->errorString());
        QPointer<Request> alive(request);
        onDone(reply);
        reply->deleteLater();
        if (alive) {
            emit alive->finished();
            if (alive)
                alive->deleteLater();
        }
    });
    return request;
}

namespace {

Fault xmlFault(const support::Failure &failure, int httpStatus)
{
    if (failure.kind == support::kOverLimit)
        return Fault(Fault::OverLimit, QStringLiteral("The answer is beyond what the client reads"),
                     failure.reason, httpStatus);
    return Fault(Fault::NotXml, QStringLiteral("The answer is not XML"), failure.reason, httpStatus);
}

int statusOf(QNetworkReply *reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : 0;
}

} // namespace

void HttpService::finishXml(QNetworkReply *reply, XmlAnswerReader &answer, const ResultHandler &onResult,
                            const FaultHandler &onFault)
{
    // An answer already refused while it arrived: its transfer was stopped for that.
    if (const auto &refused = answer.failure()) {
        qCInfo(zvPortalLog).noquote() << "answer refused:" << describe(reply->url()) << refused->reason;
        if (onFault)
            onFault(xmlFault(*refused, statusOf(reply)));
        return;
    }
    if (const auto usable = checkTransport(reply); !usable) {
        if (onFault)
            onFault(usable.error());
        return;
    }
    // A failure while adding stays with the reader and is what finish() gives.
    static_cast<void>(answer.addData(reply->readAll()));
    const auto root = answer.finish();
    if (!root) {
        qCInfo(zvPortalLog).noquote() << "not XML:" << describe(reply->url());
        if (onFault)
            onFault(xmlFault(root.error(), statusOf(reply)));
        return;
    }
    if (onResult)
        onResult(*root);
}

Request *HttpService::post(const QUrl &url, const FormFields &fields, const XmlSelection &keep,
                           ResultHandler onResult, FaultHandler onFault, QObject *context)
{
    return postRaw(url, encodeForm(fields), QByteArrayLiteral("application/x-www-form-urlencoded"), {}, keep,
                   std::move(onResult), std::move(onFault), context);
}

Request *HttpService::post(const QUrl &url, const FormFields &fields, ResultHandler onResult,
                           FaultHandler onFault, QObject *context)
{
    return post(url, fields, XmlSelection::everything(), std::move(onResult), std::move(onFault), context);
}

Request *HttpService::postRaw(const QUrl &url, const QByteArray &body, const QByteArray &contentType,
                              const Headers &extraHeaders, const XmlSelection &keep, ResultHandler onResult,
                              FaultHandler onFault, QObject *context)
{
    ensureManager();
    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    for (const auto &h : extraHeaders)
        req.setRawHeader(h.first, h.second);
    qCInfo(zvPortalLog).noquote() << "POST" << describe(url) << body.size() << "bytes";
    QNetworkReply *reply = m_manager->post(req, body);
    // The network thread reads no further ahead than this, so a refused answer stops there.
    reply->setReadBufferSize(256 * 1024);
    XmlLimits limits = m_xmlLimits;
    limits.maxBytes = m_maxAnswerSize;
    auto answer = std::make_shared<XmlAnswerReader>(keep, limits);
    Request *request = watch(reply, context, body.size(),
                             [this, answer, onResult = std::move(onResult), onFault = std::move(onFault)](
                                 QNetworkReply *r) { finishXml(r, *answer, onResult, onFault); });
    // Read as it arrives, so that an answer beyond the limits stops its transfer and the
    // body is never held whole. Error pages are not read.
    connect(reply, &QIODevice::readyRead, request, [reply, answer] {
        if (statusOf(reply) >= 400 || answer->failure()) {
            reply->skip(reply->bytesAvailable());
            return;
        }
        if (!answer->addData(reply->readAll()))
            reply->abort();
    });
    return request;
}

// Whether the cache holds a picture's content, not only its headers: a "no-cache" answer
// leaves headers without content, and AlwaysCache would then fail instead of loading.
static bool hasCachedContent(QAbstractNetworkCache *cache, const QUrl &url)
{
    if (!cache)
        return false;
    std::unique_ptr<QIODevice> data(cache->data(url));
    return data != nullptr;
}

// Freshness headers that would make the cache refuse a stored picture without the network.
static QNetworkCacheMetaData::RawHeaderList
withoutFreshnessHeaders(const QList<QNetworkReply::RawHeaderPair> &headers)
{
    QNetworkCacheMetaData::RawHeaderList kept;
    for (const auto &h : headers) {
        const QByteArray name = h.first.toLower();
        if (name != "cache-control" && name != "pragma" && name != "expires")
            kept.append(h);
    }
    return kept;
}

// Pictures by file id do not change: keep each one in the cache so that pre-loaded pictures
// serve later loads, also when the portal answered "no-cache" (the cache would then store it
// but never hand it out without the network). "no-store" is honoured.
void HttpService::storePicture(QNetworkReply *reply, const QByteArray &data)
{
    QAbstractNetworkCache *cache = m_manager->cache();
    const QUrl url = reply->url();
    if (!cache || data.isEmpty())
        return;
    if (reply->rawHeader("Cache-Control").toLower().contains("no-store"))
        return;
    const auto headers = withoutFreshnessHeaders(reply->rawHeaderPairs());
    QNetworkCacheMetaData meta = cache->metaData(url);
    if (meta.isValid() && hasCachedContent(cache, url)) {
        if (meta.rawHeaders() != headers) {
            meta.setRawHeaders(headers);
            cache->updateMetaData(meta);
        }
        return;
    }
    meta = QNetworkCacheMetaData();
    meta.setUrl(url);
    meta.setSaveToDisk(true);
    meta.setRawHeaders(headers);
    meta.setAttributes({{QNetworkRequest::HttpStatusCodeAttribute,
                         reply->attribute(QNetworkRequest::HttpStatusCodeAttribute)}});
    if (QIODevice *out = cache->prepare(meta)) {
        out->write(data);
        cache->insert(out);
    }
}

Request *HttpService::getPicture(const QUrl &url, PictureHandler onLoaded, FaultHandler onFault,
                                 QObject *context)
{
    ensureManager();
    QNetworkRequest req(url);
    // A picture once loaded is taken from the cache even when the portal sent no
    // freshness headers: pictures by file id do not change, and pre-loading is
    // pointless otherwise.
    QAbstractNetworkCache *cache = m_manager->cache();
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                     hasCachedContent(cache, url) ? QNetworkRequest::AlwaysCache
                                                  : QNetworkRequest::PreferCache);
    qCDebug(zvPortalLog).noquote() << "GET" << describe(url);
    QNetworkReply *reply = m_manager->get(req);
    return watch(reply, context, 0,
                 [this, onLoaded = std::move(onLoaded), onFault = std::move(onFault)](QNetworkReply *r) {
                     if (const auto usable = checkTransport(r); !usable) {
                         if (onFault)
                             onFault(usable.error());
                         return;
                     }
                     Picture p;
                     p.url = r->url();
                     p.data = r->readAll();
                     p.contentType = r->header(QNetworkRequest::ContentTypeHeader).toByteArray();
                     p.fromCache = r->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool();
                     if (!p.fromCache)
                         storePicture(r, p.data);
                     if (onLoaded)
                         onLoaded(p);
                 });
}

} // namespace http
