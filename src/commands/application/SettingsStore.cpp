#include "commands/application/SettingsStore.h"

#include "model/DataLocator.h"

#include <cmath>

namespace {

// ECMAScript ToUint32: NaN and infinities give 0, the fraction is cut, then modulo 2^32.
uint wrap32(double v)
{
    if (!std::isfinite(v))
        return 0;
    const double t = std::trunc(v);
    double m = std::fmod(t, 4294967296.0);
    if (m < 0)
        m += 4294967296.0;
    return uint(quint64(m));
}

// ECMAScript ToInt32 over a finite number; NaN gives 0.
int wrapInt(double v) { return int(qint32(wrap32(v))); }

std::optional<double> parseNumberText(const QString &raw)
{
    const QString text = raw.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const QString digits = text.mid(2);
        if (digits.isEmpty())
            return std::nullopt;
        double v = 0;
        for (QChar c : digits) {
            const int d = (c >= u'0' && c <= u'9')             ? c.unicode() - u'0'
                : (c.toLower() >= u'a' && c.toLower() <= u'f') ? c.toLower().unicode() - u'a' + 10
                                                               : -1;
            if (d < 0)
                return std::nullopt;
            v = v * 16 + d;
        }
        return v;
    }
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

} // namespace

std::optional<double> SettingsStore::toNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QMetaType::QString:
        return parseNumberText(value.toString());
    default:
        break;
    }
    bool ok = false;
    const double v = value.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

int SettingsStore::toWhole(const QVariant &value)
{
    const std::optional<double> v = toNumber(value);
    return v ? wrapInt(*v) : 0;
}

uint SettingsStore::toUint(const QVariant &value)
{
    const std::optional<double> v = toNumber(value);
    return v ? wrap32(*v) : 0u;
}

QString SettingsStore::toText(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

bool SettingsStore::toTruth(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString) {
        const QString t = value.toString();
        return !(t.isEmpty() || t == QLatin1String("false") || t == QLatin1String("0"));
    }
    if (const std::optional<double> v = toNumber(value))
        return *v != 0 && !std::isnan(*v);
    return value.toBool();
}

uint SettingsStore::colourFromText(const QString &text)
{
    const std::optional<double> v = parseNumberText(text);
    return v ? wrap32(*v) : 0u;
}

store::LocalStorePtr SettingsStore::open(DataLocator *model)
{
    store::LocalStorePtr so = store::LocalStore::getLocal(NAME, PATH);
    model->setUserSettings_so(so);
    if (!so)
        return so;
    // A store written by another version (or by none) is emptied before it is read.
    if (!so->contains(QStringLiteral("version"))
        || toText(so->value(QStringLiteral("version"))) != model->version()) {
        so->clear();
    }
    return so;
}

void SettingsStore::loadStartSettings(DataLocator *model, const store::LocalStorePtr &so)
{
    if (!so)
        return;
    auto has = [&](const char *key) { return so->contains(QString::fromLatin1(key)); };
    auto get = [&](const char *key) { return so->value(QString::fromLatin1(key)); };
    // A stored number that is not one keeps the field's value: NaN would reach the camera.
    auto number = [&](const char *key, auto setter) {
        if (!has(key))
            return;
        if (const std::optional<double> v = toNumber(get(key)))
            (model->*setter)(*v);
    };
    auto whole = [&](const char *key, auto setter) {
        if (has(key))
            (model->*setter)(toWhole(get(key)));
    };
    auto text = [&](const char *key, auto setter) {
        if (has(key))
            (model->*setter)(toText(get(key)));
    };

    number("cameraFPS", &DataLocator::setCameraFPS);
    number("ssFPS", &DataLocator::setScFPS);
    whole("encodeQuality", &DataLocator::setEncodeQuality);
    text("camName", &DataLocator::setCamName);
    text("micName", &DataLocator::setMicName);
    text("screenCodec", &DataLocator::setScreenCodec);
    whole("scMaxPublishWidth", &DataLocator::setScMaxPublishWidth);
    whole("recordAppWidth", &DataLocator::setRecordAppWidth);
    whole("recordAppHeight", &DataLocator::setRecordAppHeight);
    if (has("micEchoPath")) {
        const int echo = toWhole(get("micEchoPath"));
        if (echo != 0)
            model->setMicEchoPath(echo);
    }
    text("micMode", &DataLocator::setMicMode);
    whole("resourceParseWidth", &DataLocator::setResourceParseWidth);
    whole("resourceParseHeight", &DataLocator::setResourceParseHeight);
    text("style", &DataLocator::setCurrentStyle);
    if (has("useDefaultTheme"))
        model->setUseDefaultTheme(toTruth(get("useDefaultTheme")));
}

void SettingsStore::applyTheme(DataLocator *model, const store::LocalStorePtr &so)
{
    if (model->extConnect())
        return;
    if (model->useDefaultTheme()) {
        model->setThemeFillColor(model->themeFillColorDefault());
        model->setThemeTextColor(model->themeTextColorDefault());
        model->setThemeControlsPanelBgColor(model->themeControlsPanelBgColorDefault());
        model->setThemeControlsPanelButtonsColor(model->themeControlsPanelButtonsColorDefault());
        return;
    }
    if (!so)
        return;
    auto colour = [&](const char *key, void (DataLocator::*setter)(const uint &)) {
        const QString k = QString::fromLatin1(key);
        if (so->contains(k))
            (model->*setter)(toUint(so->value(k)));
    };
    colour("themeFillColor", &DataLocator::setThemeFillColor);
    colour("themeTextColor", &DataLocator::setThemeTextColor);
    colour("themeControlsPanelBgColor", &DataLocator::setThemeControlsPanelBgColor);
    colour("themeControlsPanelButtonsColor", &DataLocator::setThemeControlsPanelButtonsColor);
}

bool SettingsStore::loadBandwidthSettings(DataLocator *model, const store::LocalStorePtr &so)
{
    if (!so || !so->contains(QStringLiteral("maxBandwidth")))
        return false;
    if (toWhole(so->value(QStringLiteral("maxBandwidth"))) != model->maxBandwidth())
        return false;
    auto has = [&](const char *key) { return so->contains(QString::fromLatin1(key)); };
    auto get = [&](const char *key) { return so->value(QString::fromLatin1(key)); };
    if (has("cameraBW"))
        model->setCameraBW(toWhole(get("cameraBW")));
    if (has("cameraMode"))
        model->setDefaultCameraMode(toText(get("cameraMode")));
    if (has("camWidth"))
        model->setCamWidth(toWhole(get("camWidth")));
    if (has("camHeight"))
        model->setCamHeight(toWhole(get("camHeight")));
    if (has("ssBW"))
        model->setScBW(toWhole(get("ssBW")));
    return true;
}
