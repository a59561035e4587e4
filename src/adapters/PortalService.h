#pragma once

#include "http/HttpService.h"
#include "vo/Forward.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

// The portal's XML service: the request envelope shared by every portal method, the
// reading rules of its answers and the three forms of a fault's status text.
namespace portal {

using Element = http::XmlElement;

// The answer of one request: the child elements of the root, read by name.
class Answer
{
public:
    Answer() = default;
    explicit Answer(const Element &root);

    Element root() const { return m_root; }
    // The first child element of the root of that name (null when missing).
    Element element(const QString &name) const;
    // Its text content, trimmed; "" when missing.
    QString text(const QString &name) const;
    // True only for the exact text "true".
    bool flag(const QString &name) const;
    // The text as a number cut toward zero; empty or non-numeric gives 0.
    int number(const QString &name) const;
    // The request succeeded: "error" is exactly "none".
    bool ok() const { return text(QStringLiteral("error")) == QLatin1String("none"); }

    // Reading rules on any element.
    static QString textOf(const Element &element);
    static bool flagOf(const QString &text) { return text == QLatin1String("true"); }
    static int numberOf(const QString &text);
    // The child elements of parent with that name, in document order.
    static QList<Element> children(const Element &parent, const QString &name);

private:
    Element m_root;
};

using AnswerHandler = std::function<void(const Answer &answer)>;
using FaultHandler = http::FaultHandler;

// location.httpUrl + "/zelvane/zvservices.xml?method=" + method.
QUrl methodUrl(const QString &method);

// The user id most methods send: lectorID when it is not "", else ID.
QString requestingUserId(const UserPtr &user);
// Of the model's user.
QString requestingUserId();
// "user_id" (requestingUserId) and "room_id" of the model's user, the pair most methods open with.
http::FormFields userRoomFields();

// The elements of a method's answer that the client reads; other elements of an answer
// are read past and never stored.
http::XmlSelection selectionFor(const QString &method);

// POST of the form fields to the method. The handlers belong to the caller: a command
// captures its own shared pointer in them to stay alive until the answer or fault.
// The request has the HTTP layer's bounded time (a portal that does not answer is a fault
// of kind Timeout); no retry.
http::Request *post(const QString &method, const http::FormFields &fields, AnswerHandler onAnswer,
                    FaultHandler onFault, QObject *context = nullptr);

// What a participant reads of a fault: the text bundle's words for its kind. The fault's
// own strings are technical (and English): they go to the log, never to the screen.
QString faultText(const http::Fault &fault);
// Logs the fault's technical strings under "zelvane.portal"; post() does it for its requests.
void logFault(const QString &method, const http::Fault &fault);

// Status text of a fault: GetServerData, GetServerInfo, SwitchServer.
QString faultWithDetails(const http::Fault &fault);
// StartWebinar and the management methods.
QString faultShort(const http::Fault &fault);
// register.
QString faultRegister(const http::Fault &fault);

// Method names of the core.
inline const QString GET_SERVER_DATA = QStringLiteral("GetServerData");
inline const QString GET_SERVER_INFO = QStringLiteral("GetServerInfo");
inline const QString SWITCH_SERVER = QStringLiteral("SwitchServer");
inline const QString START_WEBINAR = QStringLiteral("StartWebinar");
inline const QString REGISTER = QStringLiteral("register");

} // namespace portal
