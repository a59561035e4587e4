#include "ConferenceActions.h"

#include "events/ApplicationEvent.h"
#include "events/media/SoundEvent.h"
#include "events/media/UserVideoEvent.h"
#include "model/DataLocator.h"
#include "vo/User.h"

ConferenceActions::ConferenceActions(QObject *parent)
    : QObject(parent)
{}

void ConferenceActions::onToggleVideoClick()
{
    const UserPtr user = DataLocator::getInstance()->user();
    UserVideoEvent event(user && user->translatingVideo() ? UserVideoEvent::STOP_PUBLISHING
                                                          : UserVideoEvent::PUBLISH_LOCAL);
    event.dispatch();
}

void ConferenceActions::onToggleSoundClick()
{
    const UserPtr user = DataLocator::getInstance()->user();
    SoundEvent event(user && user->translatingAudio() ? SoundEvent::STOP_PUBLISHING : SoundEvent::PUBLISH);
    event.dispatch();
}

void ConferenceActions::exitButton_clickHandler()
{
    ApplicationEvent event(ApplicationEvent::EXIT);
    event.dispatch();
}

ToggleIcon::ToggleIcon(QObject *parent)
    : QObject(parent)
{}

void ToggleIcon::setOn(bool on)
{
    const bool changed = m_on != on;
    m_on = on;
    if (changed)
        emit onChanged();
    updateIcon();
}

void ToggleIcon::setButtonOnIcon(const QUrl &icon)
{
    const bool changed = m_buttonOnIcon != icon;
    m_buttonOnIcon = icon;
    if (changed)
        emit buttonOnIconChanged();
    updateIcon();
}

void ToggleIcon::setButtonOffIcon(const QUrl &icon)
{
    const bool changed = m_buttonOffIcon != icon;
    m_buttonOffIcon = icon;
    if (changed)
        emit buttonOffIconChanged();
    updateIcon();
}

void ToggleIcon::updateIcon()
{
    m_icon = m_on ? m_buttonOnIcon : m_buttonOffIcon;
    emit iconChanged();
}
