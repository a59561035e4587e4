#pragma once

#include "capture/Capture.h"

#include <QHash>

#include <memory>

namespace capture {

// The machine's own devices through QtMultimedia: its cameras in the order of
// QMediaDevices::videoInputs(), its microphones in the order of audioInputs(), and its
// screens (the name "" is the primary screen). Camera and microphone capture are supported
// when the system lists at least one such device. On a platform that asks no permission the
// permissions count as granted.
class SystemDevices : public Devices
{
    Q_OBJECT
public:
    explicit SystemDevices(QObject *parent = nullptr);
    ~SystemDevices() override;

    bool cameraSupported() const override;
    bool microphoneSupported() const override;
    Permission permission(Kind kind) const override;
    QStringList cameraNames() const override;
    QStringList microphoneNames() const override;
    Camera *camera(int index) override;
    Camera *screenSource(const QString &name) override;
    Microphone *microphone(int index) override;
    Microphone *enhancedMicrophone(int index = -1) override;

private:
    Microphone *microphoneAt(int index, bool enhanced);
    // Devices by their system id; they live as long as the facility.
    QHash<QByteArray, Camera *> m_cameras;
    QHash<QByteArray, Microphone *> m_microphones;
    QHash<QString, Camera *> m_screens;
};

} // namespace capture
