#pragma once

#include "vo/VO.h"

// The room's recording status.
class RecordInfo : public VO
{
    Q_OBJECT
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString recorderId MEMBER recorderId)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(double startTime MEMBER startTime)
    Q_PROPERTY(int width MEMBER width)
    Q_PROPERTY(int height MEMBER height)

public:
    explicit RecordInfo(QObject *parent = nullptr)
        : VO(parent)
    {}

    static inline const QString NOT_RECORDING = QStringLiteral("none");
    static inline const QString RECORDING = QStringLiteral("recording");
    static inline const QString STOPPED = QStringLiteral("stopped");
    static inline const QString PUBLISHED = QStringLiteral("published");
    static inline const QString DELETED = QStringLiteral("deleted");

    QString name;
    QString recorderId;
    QString status;
    double startTime = qQNaN();
    int width = 0;
    int height = 0;
};
