#pragma once

#include "vo/VO.h"

// A participant as the server lists it. The fields that views show notify on change.
class User : public VO
{
    Q_OBJECT
    Q_PROPERTY(QString ID MEMBER ID)
    Q_PROPERTY(QString lectorID MEMBER lectorID)
    Q_PROPERTY(QString portalUrl MEMBER portalUrl)
    Q_PROPERTY(QString pid MEMBER pid)
    Q_PROPERTY(QString roomID MEMBER roomID)
    Q_PROPERTY(int bandWidth MEMBER bandWidth)
    Q_PROPERTY(int color MEMBER color)
    Q_PROPERTY(QString companyID MEMBER companyID)
    Q_PROPERTY(bool hasSound MEMBER hasSound)
    Q_PROPERTY(bool hasCamera MEMBER hasCamera)
    Q_PROPERTY(bool isGuest MEMBER isGuest)
    Q_PROPERTY(bool hasSSDriver MEMBER hasSSDriver)
    ZV_BINDABLE(bool, soundEnabled, SoundEnabled, false)
    ZV_BINDABLE(bool, videoEnabled, VideoEnabled, false)
    ZV_BINDABLE(bool, translatingAudio, TranslatingAudio, false)
    ZV_BINDABLE(bool, translatingVideo, TranslatingVideo, false)
    ZV_BINDABLE(bool, drawingEnabled, DrawingEnabled, false)
    Q_PROPERTY(bool pointerEnabled MEMBER pointerEnabled)
    ZV_BINDABLE(bool, capturingScreen, CapturingScreen, false)
    ZV_BINDABLE(bool, scEnabled, ScEnabled, false)
    ZV_BINDABLE(bool, asking, Asking, false)
    Q_PROPERTY(bool isAdmin MEMBER isAdmin)
    ZV_BINDABLE(bool, isManager, IsManager, false)
    Q_PROPERTY(bool isBanned MEMBER isBanned)
    Q_PROPERTY(bool isVisited MEMBER isVisited)
    Q_PROPERTY(QString sessionId MEMBER sessionId)
    Q_PROPERTY(QString username MEMBER username)
    Q_PROPERTY(QString shortname MEMBER shortname)
    Q_PROPERTY(QString login MEMBER login)
    Q_PROPERTY(QString password MEMBER password)
    Q_PROPERTY(QString position MEMBER position)
    Q_PROPERTY(QString email MEMBER email)
    Q_PROPERTY(QString company MEMBER company)
    Q_PROPERTY(QStringList roles MEMBER roles)
    Q_PROPERTY(QString connType MEMBER connType)
    ZV_BINDABLE(bool, allowRecording, AllowRecording, false)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(int videoWidth MEMBER videoWidth)
    Q_PROPERTY(int videoHeight MEMBER videoHeight)
    Q_PROPERTY(int emotion MEMBER emotion)

public:
    explicit User(QObject *parent = nullptr)
        : VO(parent)
    {}

    QString ID;
    QString lectorID = QStringLiteral("");
    QString portalUrl = QStringLiteral("");
    QString pid;
    QString roomID;
    int bandWidth = 0;
    int color = 0;
    QString companyID;
    bool hasSound = false;
    bool hasCamera = false;
    bool isGuest = false;
    bool hasSSDriver = false;
    bool pointerEnabled = false;
    bool isAdmin = false;
    bool isBanned = false;
    bool isVisited = false;
    QString sessionId = QStringLiteral("");
    QString username = QStringLiteral("");
    QString shortname = QStringLiteral("");
    QString login = QStringLiteral("");
    QString password = QStringLiteral("");
    QString position = QStringLiteral("");
    QString email = QStringLiteral("");
    QString company = QStringLiteral("");
    QStringList roles;
    QString connType;
    QString status;
    int videoWidth = 176;
    int videoHeight = 144;
    int emotion = 0;
};
