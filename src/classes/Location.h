#pragma once

#include <QObject>
#include <QString>

// Addresses and ports of the portal and the media server; one for the run.
class Location : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString serverURL MEMBER serverURL)
    Q_PROPERTY(QString httpPort MEMBER httpPort)
    Q_PROPERTY(QString rtmpPort MEMBER rtmpPort)
    Q_PROPERTY(QString rtmptPort MEMBER rtmptPort)
    Q_PROPERTY(QString httpUrl MEMBER httpUrl)
    Q_PROPERTY(QString rtmpUrl MEMBER rtmpUrl)
    Q_PROPERTY(QString protocol MEMBER protocol)

public:
    explicit Location(QObject *parent = nullptr)
        : QObject(parent)
    {}

    QString serverURL; // portal host with port
    QString httpPort;  // portal port
    QString rtmpPort = QStringLiteral("8088");
    QString rtmptPort = QStringLiteral("8089");
    QString httpUrl = QStringLiteral("");      // prefix of every portal request
    QString rtmpUrl = QStringLiteral("");      // media server host
    QString protocol = QStringLiteral("http"); // portal scheme
};
