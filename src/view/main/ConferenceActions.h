#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// What the conference screen's buttons do. Every camera toggle, every microphone toggle and
// every exit button of the three tabs runs the one handler of its kind. A press decides by
// the own user's flag at that moment; the toggle's own state is neither read nor changed.
//
// It also holds the screen's built-in pictures.
class ConferenceActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl CAMERA_ON_ICON_CLASS READ cameraOnIcon CONSTANT)
    Q_PROPERTY(QUrl CAMERA_OFF_ICON_CLASS READ cameraOffIcon CONSTANT)
    Q_PROPERTY(QUrl MICROPHONE_ON_ICON_CLASS READ microphoneOnIcon CONSTANT)
    Q_PROPERTY(QUrl MICROPHONE_OFF_ICON_CLASS READ microphoneOffIcon CONSTANT)
    Q_PROPERTY(QUrl EXIT_ICON_CLASS READ exitIcon CONSTANT)
    Q_PROPERTY(QUrl CHAT_TAB_ICON READ chatTabIcon CONSTANT)
    Q_PROPERTY(QUrl PRESENTATION_TAB_ICON READ presentationTabIcon CONSTANT)
    Q_PROPERTY(QUrl VIDEO_TAB_ICON READ videoTabIcon CONSTANT)
    Q_PROPERTY(QUrl LOGO READ logo CONSTANT)

public:
    static QUrl cameraOnIcon() { return asset("skins/assets/camera_on.svg"); }
    static QUrl cameraOffIcon() { return asset("skins/assets/camera_off.svg"); }
    static QUrl microphoneOnIcon() { return asset("skins/assets/microphone_on.svg"); }
    static QUrl microphoneOffIcon() { return asset("skins/assets/microphone_off.svg"); }
    static QUrl exitIcon() { return asset("skins/assets/exit.svg"); }
    static QUrl chatTabIcon() { return asset("skins/assets/tab_chat.svg"); }
    static QUrl presentationTabIcon() { return asset("skins/assets/tab_presentation.svg"); }
    static QUrl videoTabIcon() { return asset("skins/assets/tab_video.svg"); }
    static QUrl logo() { return asset("main/images/logo_dravisk.png"); }
    // A picture built into the screens' module.
    static QUrl asset(const char *path)
    {
        return QUrl(QStringLiteral("qrc:/qt-project.org/imports/Zelvane/View/") + QLatin1String(path));
    }

    explicit ConferenceActions(QObject *parent = nullptr);

    // Publishes the own camera, or stops it while it is published.
    Q_INVOKABLE void onToggleVideoClick();
    // Publishes the own microphone, or stops it while it is published.
    Q_INVOKABLE void onToggleSoundClick();
    // Leaves the room.
    Q_INVOKABLE void exitButton_clickHandler();
};

// The icon rule of the camera and microphone toggles: the icon is the on picture while `on`
// holds, else the off picture; every setter re-applies it, also with an unchanged value.
class ToggleIcon : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool on READ on WRITE setOn NOTIFY onChanged)
    Q_PROPERTY(QUrl buttonOnIcon READ buttonOnIcon WRITE setButtonOnIcon NOTIFY buttonOnIconChanged)
    Q_PROPERTY(QUrl buttonOffIcon READ buttonOffIcon WRITE setButtonOffIcon NOTIFY buttonOffIconChanged)
    // The picture shown now; empty while the picture of the state is not set.
    Q_PROPERTY(QUrl icon READ icon NOTIFY iconChanged)

public:
    explicit ToggleIcon(QObject *parent = nullptr);

    bool on() const { return m_on; }
    void setOn(bool on);
    QUrl buttonOnIcon() const { return m_buttonOnIcon; }
    void setButtonOnIcon(const QUrl &icon);
    QUrl buttonOffIcon() const { return m_buttonOffIcon; }
    void setButtonOffIcon(const QUrl &icon);
    QUrl icon() const { return m_icon; }

signals:
    void onChanged();
    void buttonOnIconChanged();
    void buttonOffIconChanged();
    // Also on a re-application that changes nothing: the button's look redraws.
    void iconChanged();

protected:
    void updateIcon();

private:
    bool m_on = false;
    QUrl m_buttonOnIcon;
    QUrl m_buttonOffIcon;
    QUrl m_icon;
};
