#pragma once

#include "vo/VO.h"

// A snapshot of the device settings: a record kept locally, never sent (it has no class
// name on the wire).
class Settings : public VO
{
    Q_OBJECT
    Q_PROPERTY(int cameraBW MEMBER cameraBW)
    Q_PROPERTY(int ssBW MEMBER ssBW)
    Q_PROPERTY(int cameraFPS MEMBER cameraFPS)
    Q_PROPERTY(int ssFPS MEMBER ssFPS)
    Q_PROPERTY(int encodeQuality MEMBER encodeQuality)
    Q_PROPERTY(QString camName MEMBER camName)
    Q_PROPERTY(QString micName MEMBER micName)
    Q_PROPERTY(QString defaultCameraMode MEMBER defaultCameraMode)
    Q_PROPERTY(int camWidth MEMBER camWidth)
    Q_PROPERTY(int camHeight MEMBER camHeight)
    Q_PROPERTY(QString style MEMBER style)
    Q_PROPERTY(int recordAppWidth MEMBER recordAppWidth)
    Q_PROPERTY(int recordAppHeight MEMBER recordAppHeight)
    Q_PROPERTY(int maxBandwidth MEMBER maxBandwidth)
    Q_PROPERTY(QString micMode MEMBER micMode)
    Q_PROPERTY(QString screenCodec MEMBER screenCodec)
    Q_PROPERTY(int scMaxPublishWidth MEMBER scMaxPublishWidth)
    Q_PROPERTY(int micEchoPath MEMBER micEchoPath)
    Q_PROPERTY(uint themeFillColor MEMBER themeFillColor)
    Q_PROPERTY(uint themeTextColor MEMBER themeTextColor)
    Q_PROPERTY(uint themeControlsPanelBgColor MEMBER themeControlsPanelBgColor)
    Q_PROPERTY(uint themeControlsPanelButtonsColor MEMBER themeControlsPanelButtonsColor)
    Q_PROPERTY(bool useDefaultTheme MEMBER useDefaultTheme)
    Q_PROPERTY(int resourceParseWidth MEMBER resourceParseWidth)
    Q_PROPERTY(int resourceParseHeight MEMBER resourceParseHeight)

public:
    explicit Settings(QObject *parent = nullptr)
        : VO(parent)
    {}

    int cameraBW = 0;
    int ssBW = 0;
    int cameraFPS = 0;
    int ssFPS = 0;
    int encodeQuality = 0;
    QString camName;
    QString micName;
    QString defaultCameraMode;
    int camWidth = 0;
    int camHeight = 0;
    QString style = QStringLiteral("default");
    int recordAppWidth = 0;
    int recordAppHeight = 0;
    int maxBandwidth = 0;
    QString micMode;
    QString screenCodec;
    int scMaxPublishWidth = 0;
    int micEchoPath = 0;
    uint themeFillColor = 0;
    uint themeTextColor = 0;
    uint themeControlsPanelBgColor = 0;
    uint themeControlsPanelButtonsColor = 0;
    bool useDefaultTheme = false;
    int resourceParseWidth = 0;
    int resourceParseHeight = 0;
};
