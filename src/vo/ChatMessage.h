#pragma once

#include "vo/VO.h"

// One chat message.
class ChatMessage : public VO
{
    Q_OBJECT
    Q_PROPERTY(QString ID MEMBER ID)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QString senderId MEMBER senderId)
    Q_PROPERTY(QString roomID MEMBER roomID)
    Q_PROPERTY(QString senderName MEMBER senderName)
    Q_PROPERTY(QString fulldate MEMBER fulldate)
    Q_PROPERTY(QString time MEMBER time)
    Q_PROPERTY(bool isPrivate MEMBER isPrivate)
    Q_PROPERTY(bool senderIsManager MEMBER senderIsManager)
    Q_PROPERTY(QString recipientId MEMBER recipientId)
    Q_PROPERTY(QString recipientName MEMBER recipientName)

public:
    explicit ChatMessage(QObject *parent = nullptr)
        : VO(parent)
    {}

    QString ID;
    QString text;
    QString senderId;
    QString roomID;
    QString senderName;
    QString fulldate;
    QString time;
    bool isPrivate = false;
    bool senderIsManager = false;
    QString recipientId;
    QString recipientName;
};
