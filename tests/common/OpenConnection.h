#pragma once

// A connection of the client's kind, opened and waited for as the tests need it.
#include "adapters/CallbackAdapter.h"
#include "classes/Connection.h"
#include "vo/Forward.h"

#include <QSignalSpy>

// The connection once the server has accepted it; null when it refused or did not answer in
// 10 s. With answersCalls, the server's calls reach the client's call adapter.
inline ConnectionPtr openConnection(const QString &url, const QVariantList &args = {},
                                    bool answersCalls = true)
{
    ConnectionPtr c(new Connection, &QObject::deleteLater);
    if (answersCalls)
        c->setClient(CallbackAdapter::getInstance());
    QSignalSpy status(c.data(), &rtmp::RtmpConnection::netStatus);
    c->connect(url, args);
    if (!status.wait(10000) && status.isEmpty())
        return {};
    if (status.first().first().toString() != QLatin1String("NetConnection.Connect.Success"))
        return {};
    return c;
}
