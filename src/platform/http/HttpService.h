#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "http/XmlAnswer.h"
#include "support/Expected.h"

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace http {

// Form fields in the order they are sent. Values are sent URL-encoded; booleans go as
// "true"/"false" (see formBool).
using FormFields = QList<QPair<QString, QString>>;
// Extra request headers: name, value.
using Headers = QList<QPair<QByteArray, QByteArray>>;

inline QString formBool(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Kinds of failure only a request meets; an answer that is not XML is support::kMalformed,
// one beyond the client's bounds support::kOverLimit.
inline constexpr const char kUnreachable[] = "unreachable";
inline constexpr const char kHttpStatus[] = "http status";
inline constexpr const char kTimedOut[] = "timed out";

// Why a request gave no usable answer. The base's `kind` names the cause in words and its
// `reason` is the detail (the status and address, or the network's own text); `cause` is the
// same cause for a switch, and `faultString` the headline shown before the detail.
struct Fault : support::Failure
{
    enum Cause {
        Network,    // unreachable portal, refused, reset, DNS, ...
        HttpStatus, // the server answered with an error status
        NotXml,     // the answer was not a well-formed XML document
        OverLimit,  // the answer was larger, deeper or longer than the client reads
        Timeout,    // the server went quiet, or the request outran its time
    };

    explicit Fault(Cause cause = Network, QString faultString = {}, QString detail = {}, int httpStatus = 0);

    Cause cause;
    QString faultString;
    int httpStatus; // 0 when no status was received
};

// The root element of the parsed XML answer of a POST.
using ResultHandler = std::function<void(const XmlElement &root)>;
using FaultHandler = std::function<void(const Fault &fault)>;

struct Picture
{
    QUrl url;
    QByteArray data;
    QByteArray contentType;
    bool fromCache = false; // served from the network disk cache
};
using PictureHandler = std::function<void(const Picture &picture)>;

// One request in flight. Deleting it, or cancel(), aborts the transfer and no handler
// runs afterwards. It deletes itself (deleteLater) once its handler has run, so hold it
// in a QPointer. It is parented to the context object given to the call, or to the
// service when none was given: destroying the context cancels the request.
class Request : public QObject
{
    Q_OBJECT
public:
    ~Request() override;

    void cancel();
    bool isFinished() const { return m_finished; }
    QUrl url() const { return m_url; }

signals:
    // After the handler has run (not after cancel()).
    void finished();

private:
    friend class HttpService;
    Request(QNetworkReply *reply, QObject *parent);
    QPointer<QNetworkReply> m_reply;
    QUrl m_url;
    bool m_finished = false;
};

// The process' HTTP client: one QNetworkAccessManager with a disk cache for pictures.
// Every call returns at once; handlers run later on the calling (main) thread.
// Logged under "zelvane.portal": method, address path and status only, never form
// fields or bodies.
class HttpService : public QObject
{
    Q_OBJECT
public:
    static HttpService *instance();

    // POST of URL-encoded form fields (application/x-www-form-urlencoded). The answer is
    // read as it arrives, keeping the selected elements only, within the XML limits; an
    // answer beyond them is a fault (OverLimit) and its transfer stops there.
    Request *post(const QUrl &url, const FormFields &fields, const XmlSelection &keep, ResultHandler onResult,
                  FaultHandler onFault, QObject *context = nullptr);
    Request *post(const QUrl &url, const FormFields &fields, ResultHandler onResult, FaultHandler onFault,
                  QObject *context = nullptr);

    // POST of a body the caller built, with its content type and extra headers.
    Request *postRaw(const QUrl &url, const QByteArray &body, const QByteArray &contentType,
                     const Headers &extraHeaders, const XmlSelection &keep, ResultHandler onResult,
                     FaultHandler onFault, QObject *context = nullptr);

    // GET through the disk cache: a picture loaded once is served from the cache later.
    // HTTP errors and network failures go to onFault (kind Network or HttpStatus).
    Request *getPicture(const QUrl &url, PictureHandler onLoaded, FaultHandler onFault,
                        QObject *context = nullptr);

    // The one access manager of the process (its cache is the picture cache).
    QNetworkAccessManager *networkAccessManager();

    // Directory of the picture cache; default <CacheLocation>/pictures. Setting it
    // replaces the cache (for tests).
    QString cacheDirectory() const;
    void setCacheDirectory(const QString &path);

    // Largest answer body accepted, in bytes (default 16 MiB); larger answers fault.
    qint64 maxAnswerSize() const { return m_maxAnswerSize; }
    void setMaxAnswerSize(qint64 bytes) { m_maxAnswerSize = bytes; }
    // A request that moves no byte either way for this long is abandoned as a Timeout fault.
    int idleTimeout() const { return m_idleTimeout; }
    void setIdleTimeout(int ms) { m_idleTimeout = ms; }
    // The longest a request may take however its bytes trickle: this, plus the time its body
    // takes at MIN_UPLOAD_RATE.
    int requestTimeout() const { return m_requestTimeout; }
    void setRequestTimeout(int ms) { m_requestTimeout = ms; }
    // Bytes per second that an upload is granted beyond requestTimeout.
    static constexpr qint64 MIN_UPLOAD_RATE = 4096;

    // Depth and element count of XML answers (the size is maxAnswerSize).
    XmlLimits xmlLimits() const { return m_xmlLimits; }
    void setXmlLimits(const XmlLimits &limits) { m_xmlLimits = limits; }

private:
    explicit HttpService(QObject *parent = nullptr);
    void ensureManager();
    Request *watch(QNetworkReply *reply, QObject *context, qint64 bodySize,
                   std::function<void(QNetworkReply *)> onDone);
    void boundTime(QNetworkReply *reply, Request *request, qint64 bodySize);
    void finishXml(QNetworkReply *reply, XmlAnswerReader &answer, const ResultHandler &onResult,
                   const FaultHandler &onFault);
    void storePicture(QNetworkReply *reply, const QByteArray &data);

    QNetworkAccessManager *m_manager = nullptr;
    QString m_cacheDir;
    qint64 m_maxAnswerSize = 16 * 1024 * 1024;
    // A portal answers in well under a second; a mobile link may stall for some seconds in a
    // hand-over. Half a minute without a byte means it will not answer.
    int m_idleTimeout = 30000;
    int m_requestTimeout = 120000;
    XmlLimits m_xmlLimits;
};

} // namespace http
