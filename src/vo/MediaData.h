#pragma once

#include "vo/VO.h"

// One audio, camera or screen stream; the server delivers its subtypes.
class MediaData : public VO
{
    Q_OBJECT
    Q_PROPERTY(QString userId MEMBER userId)
    Q_PROPERTY(QString userName MEMBER userName)
    Q_PROPERTY(QString userCompany MEMBER userCompany)
    Q_PROPERTY(QString streamName MEMBER streamName)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(double width MEMBER width)
    Q_PROPERTY(double height MEMBER height)
    Q_PROPERTY(double x MEMBER x)
    Q_PROPERTY(double y MEMBER y)
    Q_PROPERTY(int bandwidth MEMBER bandwidth)
    Q_PROPERTY(int requestedBandwidth MEMBER requestedBandwidth)
    Q_PROPERTY(int allowedBandwidth MEMBER allowedBandwidth)

public:
    explicit MediaData(QObject *parent = nullptr)
        : VO(parent)
    {}

    QString userId;
    QString userName;
    QString userCompany = QStringLiteral("");
    QString streamName;
    QString status;
    double width = qQNaN();
    double height = qQNaN();
    double x = qQNaN();
    double y = qQNaN();
    int bandwidth = 0;
    int requestedBandwidth = 0;
    int allowedBandwidth = 0;
};
