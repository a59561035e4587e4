#pragma once

#include <QObject>
#include <QString>

// A guest's registration details (never sent as a record).
class RegistrationInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString firstName MEMBER firstName)
    Q_PROPERTY(QString lastName MEMBER lastName)
    Q_PROPERTY(QString middleName MEMBER middleName)
    Q_PROPERTY(QString companyName MEMBER companyName)
    Q_PROPERTY(QString positionName MEMBER positionName)
    Q_PROPERTY(QString email MEMBER email)

public:
    explicit RegistrationInfo(QObject *parent = nullptr)
        : QObject(parent)
    {}

    QString firstName;
    QString lastName;
    QString middleName;
    QString companyName;
    QString positionName;
    QString email;
};
