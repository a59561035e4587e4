#include "adapters/PortalService.h"

#include "Lang.h"
#include "log/LogPortal.h"
#include "model/DataLocator.h"
#include "vo/User.h"

#include <QHash>

#include <cmath>
#include <limits>

namespace portal {

Answer::Answer(const Element &root)
    : m_root(root)
{}

Element Answer::element(const QString &name) const { return m_root.firstChildElement(name); }

QString Answer::text(const QString &name) const { return textOf(element(name)); }

bool Answer::flag(const QString &name) const { return flagOf(text(name)); }

int Answer::number(const QString &name) const { return numberOf(text(name)); }

QString Answer::textOf(const Element &element)
{
    const QString text = element.text().trimmed();
    return text.isNull() ? QStringLiteral("") : text;
}

int Answer::numberOf(const QString &raw)
{
    const QString text = raw.trimmed();
    if (text.isEmpty())
        return 0;
    bool ok = false;
    double value = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const qlonglong hex = text.mid(2).toLongLong(&ok, 16);
        value = double(hex);
    } else {
        value = text.toDouble(&ok);
    }
    if (!ok || !std::isfinite(value))
        return 0;
    value = std::trunc(value);
    // Out of range numbers are held at the ends rather than wrapped.
    if (value > double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value < double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(value);
}

QList<Element> Answer::children(const Element &parent, const QString &name)
{
    return parent.childElements(name);
}

http::XmlSelection selectionFor(const QString &method)
{
    // Lists whose items the screens show are kept whole.
    static const QHash<QString, QStringList> read{
        {GET_SERVER_DATA,
         {"error", "status", "rtmp_host", "rtmp_port", "rtmpt_port", "use_camera_capture",
          "login_with_camera_only", "capture_rate", "roles", "id", "is_manager", "allow_reserve_server",
          "cache_time_start", "cache_time_end", "cache_depth", "max_bandwidth",
          "config/windows_links/windows_link"}},
        {GET_SERVER_INFO, {"rtmp_host", "status"}},
        {SWITCH_SERVER, {"error", "error_string"}},
        {START_WEBINAR, {"error"}},
        {REGISTER, {"error", "user_id"}},
        {QStringLiteral("GetChatMessages"), {"error", "data", "report_url"}},
        {QStringLiteral("UpdateChatMessage"), {"error"}},
        {QStringLiteral("SearchResource"), {"error", "resourses/resourse/*"}},
        {QStringLiteral("GetActiveRooms"), {"error", "rooms/room/*"}},
        {QStringLiteral("UploadFile"), {"error", "id"}},
        {QStringLiteral("SaveImage"), {"error"}},
    };
    const auto it = read.constFind(method);
    return it != read.constEnd() ? http::XmlSelection(*it) : http::XmlSelection::everything();
}

QUrl methodUrl(const QString &method)
{
    const LocationPtr location = DataLocator::getInstance()->location();
    const QString base = location ? location->httpUrl : QString();
    return QUrl(base + QStringLiteral("/zelvane/zvservices.xml?method=") + method);
}

QString requestingUserId(const UserPtr &user)
{
    if (!user)
        return QStringLiteral("");
    return user->lectorID.isEmpty() ? user->ID : user->lectorID;
}

QString requestingUserId() { return requestingUserId(DataLocator::getInstance()->user()); }

http::FormFields userRoomFields()
{
    const UserPtr user = DataLocator::getInstance()->user();
    return {{QStringLiteral("user_id"), requestingUserId(user)},
            {QStringLiteral("room_id"), user ? user->roomID : QStringLiteral("")}};
}

http::Request *post(const QString &method, const http::FormFields &fields, AnswerHandler onAnswer,
                    FaultHandler onFault, QObject *context)
{
    const QUrl url = methodUrl(method);
    qCDebug(zvPortalLog) << "request" << method;
    return http::HttpService::instance()->post(
        url, fields, selectionFor(method),
        [onAnswer = std::move(onAnswer)](const http::XmlElement &root) {
            if (onAnswer)
                onAnswer(Answer(root));
        },
        [method, onFault = std::move(onFault)](const http::Fault &fault) {
            logFault(method, fault);
            if (onFault)
                onFault(fault);
        },
        context);
}

QString faultText(const http::Fault &fault)
{
    switch (fault.cause) {
    case http::Fault::Network:
        return Lang::getConstant(QStringLiteral("app_l__fault_unreachable"));
    case http::Fault::HttpStatus:
        return Lang::getConstant(QStringLiteral("app_l__fault_http_status"));
    case http::Fault::NotXml:
        return Lang::getConstant(QStringLiteral("app_l__fault_not_xml"));
    case http::Fault::OverLimit:
        return Lang::getConstant(QStringLiteral("app_l__fault_over_limit"));
    case http::Fault::Timeout:
        return Lang::getConstant(QStringLiteral("app_l__fault_timeout"));
    }
    return Lang::getConstant(QStringLiteral("app_l__fault_unreachable"));
}

void logFault(const QString &method, const http::Fault &fault)
{
    qCWarning(zvPortalLog).noquote() << method << "failed:" << fault.faultString << "-" << fault.reason;
}

QString faultWithDetails(const http::Fault &fault)
{
    return Lang::getConstant(QStringLiteral("app_l__connect_error")) + QStringLiteral(": ")
        + faultText(fault);
}

QString faultShort(const http::Fault &fault)
{
    return Lang::getConstant(QStringLiteral("app_l__connect_error")) + QStringLiteral(": ")
        + faultText(fault);
}

QString faultRegister(const http::Fault &fault)
{
    return Lang::getConstant(QStringLiteral("msg_connect_error")) + QStringLiteral(": ") + faultText(fault);
}

} // namespace portal
