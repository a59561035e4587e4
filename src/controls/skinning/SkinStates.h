#pragma once

#include <QColor>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// State names and state groups shared by the player skin and the control skins.
class SkinStates : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // Groups of the player skin's sixteen states; empty for an unknown state.
    Q_INVOKABLE static QStringList playerStateGroups(const QString &state);
    // Groups of the eight-state button skins (play/pause, full-screen mute button).
    Q_INVOKABLE static QStringList buttonStateGroups(const QString &state);
    Q_INVOKABLE static bool inGroup(const QString &state, const QString &group);
    // "up", "over", "down", "disabled", with "AndSelected" for a selected toggle button.
    Q_INVOKABLE static QString buttonState(bool enabled, bool down, bool hovered, bool selected = false);
    // Tints a skin colour by the chrome colour; the neutral 0xCCCCCC leaves it as it is.
    Q_INVOKABLE static QColor tint(const QColor &base, const QColor &chrome);
};

// What the player skin's state changes: the elements present and the full-screen looks.
class VideoPlayerSkinState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString state READ state WRITE setState NOTIFY changed FINAL)
    Q_PROPERTY(QStringList groups READ groups NOTIFY changed FINAL)
    Q_PROPERTY(bool fullScreen READ fullScreen NOTIFY changed FINAL)
    Q_PROPERTY(bool dropShadowIncluded READ dropShadowIncluded NOTIFY changed FINAL)
    Q_PROPERTY(bool frameIncluded READ frameIncluded NOTIFY changed FINAL)
    Q_PROPERTY(bool statusOverlayIncluded READ statusOverlayIncluded NOTIFY changed FINAL)
    Q_PROPERTY(double alpha READ alpha NOTIFY changed FINAL)
    // Distance of the controls bar's bottom edge from the player's bottom; -1: as laid out.
    Q_PROPERTY(double controlsBottom READ controlsBottom NOTIFY changed FINAL)
    // Maximum width of playerControls; -1: none.
    Q_PROPERTY(double playerControlsMaxWidth READ playerControlsMaxWidth NOTIFY changed FINAL)
    // Invalid colours mean "as laid out" (normal states).
    Q_PROPERTY(QColor controlsFill READ controlsFill NOTIFY changed FINAL)
    Q_PROPERTY(QColor controlsOutline READ controlsOutline NOTIFY changed FINAL)
    Q_PROPERTY(QColor timeTextColor READ timeTextColor NOTIFY changed FINAL)
    Q_PROPERTY(QColor chromeColor READ chromeColor NOTIFY changed FINAL)
    // Which control-skin set the four swapped controls use: "normal" or "fullScreen".
    Q_PROPERTY(QString controlSkinSet READ controlSkinSet NOTIFY changed FINAL)
public:
    using QObject::QObject;
    QString state() const { return m_state; }
    void setState(const QString &s);
    QStringList groups() const { return SkinStates::playerStateGroups(m_state); }
    bool fullScreen() const;
    bool dropShadowIncluded() const { return !fullScreen(); }
    bool frameIncluded() const { return !fullScreen(); }
    bool statusOverlayIncluded() const;
    double alpha() const;
    double controlsBottom() const { return fullScreen() ? 150 : -1; }
    double playerControlsMaxWidth() const { return fullScreen() ? 755 : -1; }
    QColor controlsFill() const;
    QColor controlsOutline() const;
    QColor timeTextColor() const;
    QColor chromeColor() const;
    QString controlSkinSet() const
    {
        return fullScreen() ? QStringLiteral("fullScreen") : QStringLiteral("normal");
    }
signals:
    void changed();

private:
    QString m_state = QStringLiteral("uninitialized");
};
