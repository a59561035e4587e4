#include "adapters/PortalService.h"

#include "Lang.h"
#include "log/LogPortal.h"
#include "model/DataLocator.h"
#include "vo/User.h"

#include <cmath>
#include <limits>

namespace portal {

Answer::Answer(const QDomDocument &document)
    : m_root(document.documentElement())
{}

QDomElement Answer::element(const QString &name) const
{
    return m_root.isNull() ? QDomElement() : m_root.firstChildElement(name);
}

QString Answer::text(const QString &name) const { return textOf(element(name)); }

bool Answer::flag(const QString &name) const { return flagOf(text(name)); }

int Answer::number(const QString &name) const { return numberOf(text(name)); }

QString Answer::textOf(const QDomElement &element)
{
    if (element.isNull())
        return QStringLiteral("");
    return element.text().trimmed();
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

QList<QDomElement> Answer::children(const QDomElement &parent, const QString &name)
{
    QList<QDomElement> out;
    if (parent.isNull())
        return out;
    for (QDomElement e = parent.firstChildElement(name); !e.isNull(); e = e.nextSiblingElement(name))
        out.append(e);
    return out;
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
        url, fields,
        [onAnswer = std::move(onAnswer)](const QDomDocument &document) {
            if (onAnswer)
                onAnswer(Answer(document));
        },
        std::move(onFault), context);
}

QString faultWithDetails(const http::Fault &fault)
{
    return Lang::getConstant(QStringLiteral("app_l__connect_error")) + QStringLiteral(": ")
        + fault.faultString + QStringLiteral(", details: ") + fault.faultDetail;
}

QString faultShort(const http::Fault &fault)
{
    return Lang::getConstant(QStringLiteral("app_l__connect_error")) + QStringLiteral(": ")
        + fault.faultString;
}

QString faultRegister(const http::Fault &fault)
{
    return Lang::getConstant(QStringLiteral("msg_connect_error")) + QStringLiteral(": ") + fault.faultString;
}

} // namespace portal
