#include "commands/application/InitCommand.h"

#include "Lang.h"
#include "adapters/CallbackAdapter.h"
#include "commands/application/SettingsStore.h"
#include "events/ApplicationEvent.h"
#include "events/StatusEvent.h"
#include "hostpage/HostPage.h"
#include "model/DataLocator.h"

namespace {

struct PortalAddress
{
    QString protocol;
    QString serverURL;
    QString httpPort;
};

// "scheme://host[:port][/path]". Without "://" the whole text up to the first "/" counts
// as host; requests to such an address fail with a fault the participant can read.
PortalAddress splitPortalUrl(const QString &url)
{
    PortalAddress a;
    const qsizetype sep = url.indexOf(QLatin1String("://"));
    QString rest = url;
    if (sep >= 0) {
        a.protocol = url.left(sep);
        rest = url.mid(sep + 3);
    }
    const qsizetype slash = rest.indexOf(u'/');
    a.serverURL = slash >= 0 ? rest.left(slash) : rest;
    // A port is what follows the last ":" of the host, unless that ":" sits inside an
    // IPv6 literal ("[::1]").
    const qsizetype colon = a.serverURL.lastIndexOf(u':');
    const qsizetype bracket = a.serverURL.lastIndexOf(u']');
    if (colon >= 0 && colon > bracket)
        a.httpPort = a.serverURL.mid(colon + 1);
    if (a.httpPort.isEmpty())
        a.httpPort = QStringLiteral("80");
    return a;
}

bool supplied(const QString &value) { return !value.isEmpty(); }

void takeIds(const ApplicationEvent &e, DataLocator *model, User &user)
{
    user.roomID = e.roomId;
    user.ID = e.userId.isNull() ? QStringLiteral("") : e.userId;
    model->setExtConnect(e.extConnect);
    // A link that carries a personal code is never a guest's.
    user.isGuest = e.isGuest && user.ID.isEmpty();
}

void takeBranding(const ApplicationEvent &e, DataLocator *model)
{
    if (supplied(e.splashImageSource))
        model->setSplashImageSource(e.splashImageSource);
    if (supplied(e.logoImageSource))
        model->setLogoImageSource(e.logoImageSource);
}

void takeDefaultThemeColours(const ApplicationEvent &e, DataLocator *model)
{
    if (supplied(e.themeFillColorDefault))
        model->setThemeFillColorDefault(SettingsStore::colourFromText(e.themeFillColorDefault));
    if (supplied(e.themeTextColorDefault))
        model->setThemeTextColorDefault(SettingsStore::colourFromText(e.themeTextColorDefault));
    if (supplied(e.themeControlsPanelBgColorDefault))
        model->setThemeControlsPanelBgColorDefault(
            SettingsStore::colourFromText(e.themeControlsPanelBgColorDefault));
    if (supplied(e.themeControlsPanelButtonsColorDefault))
        model->setThemeControlsPanelButtonsColorDefault(
            SettingsStore::colourFromText(e.themeControlsPanelButtonsColorDefault));
}

void applyDefaultThemeColours(DataLocator *model)
{
    model->setThemeFillColor(model->themeFillColorDefault());
    model->setThemeTextColor(model->themeTextColorDefault());
    model->setThemeControlsPanelBgColor(model->themeControlsPanelBgColorDefault());
    model->setThemeControlsPanelButtonsColor(model->themeControlsPanelButtonsColorDefault());
}

void takePortalAddress(const ApplicationEvent &e, Location &location, User &user)
{
    const QString url = e.url.isNull() ? QStringLiteral("") : e.url;
    const PortalAddress address = splitPortalUrl(url);
    location.serverURL = address.serverURL;
    if (!address.protocol.isEmpty())
        location.protocol = address.protocol;
    location.httpPort = address.httpPort;
    location.httpUrl = url;
    user.portalUrl = location.protocol + QStringLiteral("://") + location.serverURL;
}

void loadStoredSettings(DataLocator *model)
{
    const store::LocalStorePtr so = SettingsStore::open(model);
    SettingsStore::loadStartSettings(model, so);
    SettingsStore::applyTheme(model, so);
}

// What the user record tells the media server about this device.
void describeDevice(User &user)
{
    user.hasSSDriver = false;
    user.hasCamera = true;
    user.hasSound = true;
}

// A room that takes camera pictures waits for a camera before the state machine starts.
void startConnecting(DataLocator *model)
{
    if (model->captureCameraImages() && !model->cam())
        return;
    StatusEvent status(StatusEvent::STATUS, StatusEvent::INIT);
    status.dispatch();
}

void listenToHostPage()
{
    if (!hostpage::HostPage::available())
        return;
    hostpage::HostPage::current()->addCallback(
        QStringLiteral("onScreenShareWindowStatus"), [](const QVariantList &args) {
            CallbackAdapter::getInstance()->onScreenShareWindowStatus(args.value(0).toBool());
        });
}

} // namespace

void InitCommand::execute(ApplicationEvent &event)
{
    DataLocator *model = DataLocator::getInstance();
    // Each start enters as the participant its link names: the record that an earlier room
    // left in the model (name, rights, media flags, a former id) does not travel on.
    const UserPtr user = UserPtr::create();
    model->setUser(user);
    const LocationPtr location = model->location();

    takeIds(event, model, *user);
    takeBranding(event, model);
    takeDefaultThemeColours(event, model);
    applyDefaultThemeColours(model);
    // The fixed RTMP port of a start without RTMP.
    if (!event.useRtmp)
        location->rtmpPort = QStringLiteral("9001");

    if (user->ID.isEmpty() && !user->isGuest) {
        model->setStatusText(Lang::getConstant(QStringLiteral("app_l__status_not_found")));
        return;
    }

    takePortalAddress(event, *location, *user);
    loadStoredSettings(model);
    describeDevice(*user);
    startConnecting(model);
    listenToHostPage();
}
