#pragma once

#include "vo/VO.h"
#include "vo/User.h"
#include "vo/test/Test.h"

// The room as the initial load sends it.
class RoomData : public VO
{
    Q_OBJECT
    Q_PROPERTY(QString ID MEMBER ID)
    Q_PROPERTY(bool isFree MEMBER isFree)
    Q_PROPERTY(QString curVideoTranslatorId MEMBER curVideoTranslatorId)
    Q_PROPERTY(int maxPersonsNum MEMBER maxPersonsNum)
    Q_PROPERTY(QSharedPointer<User> currentUser MEMBER currentUser)
    Q_PROPERTY(QString roomId MEMBER roomId)
    Q_PROPERTY(QString companyId MEMBER companyId)
    Q_PROPERTY(QString companyName MEMBER companyName)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(bool roomActivated MEMBER roomActivated)
    Q_PROPERTY(double startTime MEMBER startTime)
    Q_PROPERTY(QString view MEMBER view)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(bool isRecording MEMBER isRecording)
    Q_PROPERTY(bool recordExists MEMBER recordExists)
    Q_PROPERTY(QString chatText MEMBER chatText)
    Q_PROPERTY(QSharedPointer<Test> currentTest MEMBER currentTest)
    Q_PROPERTY(int maxBandwidth MEMBER maxBandwidth)
    Q_PROPERTY(QString testingState MEMBER testingState)

public:
    explicit RoomData(QObject *parent = nullptr)
        : VO(parent)
    {}

    QString ID;
    bool isFree = false;
    QString curVideoTranslatorId = QStringLiteral("");
    int maxPersonsNum = 0;
    QSharedPointer<User> currentUser;
    QString roomId;
    QString companyId;
    QString companyName;
    QString name = QStringLiteral("");
    bool roomActivated = false;
    double startTime = qQNaN();
    QString view = QStringLiteral("");
    QString status = QStringLiteral("");
    bool isRecording = false;
    bool recordExists = false;
    QString chatText = QStringLiteral("");
    QSharedPointer<Test> currentTest;
    int maxBandwidth = 0;
    QString testingState = QStringLiteral("inactive");
};
