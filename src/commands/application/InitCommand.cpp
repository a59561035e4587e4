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

} // namespace

void InitCommand::execute(ApplicationEvent &event)
{
    auto &e = event;
    DataLocator *model = DataLocator::getInstance();
    // Each start enters as the participant its link names: the record that an earlier room
    // left in the model (name, rights, media flags, a former id) does not travel on.
    const UserPtr user = UserPtr::create();
    model->setUser(user);
    const LocationPtr location = model->location();

    // 1. Ids and the hosting-page flag.
    user->roomID = e.roomId;
    user->ID = e.userId.isNull() ? QStringLiteral("") : e.userId;
    model->setExtConnect(e.extConnect);

    // 2. A link that carries a personal code is never a guest's.
    user->isGuest = e.isGuest && user->ID.isEmpty();

    // 3. Branding pictures.
    if (supplied(e.splashImageSource))
        model->setSplashImageSource(e.splashImageSource);
    if (supplied(e.logoImageSource))
        model->setLogoImageSource(e.logoImageSource);

    // 4. Default theme colours.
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

    // 5. Colours in force, and the fixed RTMP port of a start without RTMP.
    model->setThemeFillColor(model->themeFillColorDefault());
    model->setThemeTextColor(model->themeTextColorDefault());
    model->setThemeControlsPanelBgColor(model->themeControlsPanelBgColorDefault());
    model->setThemeControlsPanelButtonsColor(model->themeControlsPanelButtonsColorDefault());
    if (!e.useRtmp)
        location->rtmpPort = QStringLiteral("9001");

    // 6. Nobody to enter as.
    if (user->ID.isEmpty() && !user->isGuest) {
        model->setStatusText(Lang::getConstant(QStringLiteral("app_l__status_not_found")));
        return;
    }

    // 7. Portal address.
    const QString url = e.url.isNull() ? QStringLiteral("") : e.url;
    const PortalAddress address = splitPortalUrl(url);
    location->serverURL = address.serverURL;
    if (!address.protocol.isEmpty())
        location->protocol = address.protocol;
    location->httpPort = address.httpPort;
    location->httpUrl = url;
    user->portalUrl = location->protocol + QStringLiteral("://") + location->serverURL;

    // 8.-10. Stored device settings.
    const store::LocalStorePtr so = SettingsStore::open(model);
    SettingsStore::loadStartSettings(model, so);
    SettingsStore::applyTheme(model, so);

    // 11. What the user record tells the media server about this device.
    user->hasSSDriver = false;
    user->hasCamera = true;
    user->hasSound = true;

    // 12. The connection state machine; a room that takes camera pictures waits for a camera.
    if (!(model->captureCameraImages() && !model->cam())) {
        StatusEvent status(StatusEvent::STATUS, StatusEvent::INIT);
        status.dispatch();
    }

    // 13. The hosting page's one callback.
    if (hostpage::HostPage::available()) {
        hostpage::HostPage::current()->addCallback(
            QStringLiteral("onScreenShareWindowStatus"), [](const QVariantList &args) {
                CallbackAdapter::getInstance()->onScreenShareWindowStatus(args.value(0).toBool());
            });
    }
}
