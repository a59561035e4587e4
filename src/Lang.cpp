#include "Lang.h"
#include "log/LogState.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

namespace {

using Bundle = QHash<QString, QString>;

struct LangState
{
    QMutex mutex;
    QString locale = Lang::defaultLocale;
    QHash<QString, Bundle> bundles; // by locale, loaded once each
};

LangState &state()
{
    static LangState s;
    return s;
}

Bundle loadBundle(const QString &locale)
{
    Bundle bundle;
    const QString path = QStringLiteral(":/lang/%1_%2.json").arg(Lang::resourceName, locale);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(zvStateLog) << "no text bundle for locale" << locale;
        return bundle;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qCWarning(zvStateLog) << "unreadable text bundle" << path << error.errorString();
        return bundle;
    }
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Only texts count; anything else is treated as missing.
        if (it.value().isString())
            bundle.insert(it.key(), it.value().toString());
    }
    return bundle;
}

} // namespace

QString Lang::getConstant(const QString &key)
{
    LangState &s = state();
    QMutexLocker lock(&s.mutex);
    auto bundle = s.bundles.find(s.locale);
    if (bundle == s.bundles.end())
        bundle = s.bundles.insert(s.locale, loadBundle(s.locale));
    const auto text = bundle->constFind(key);
    if (text == bundle->constEnd())
        return key;
    return *text;
}

QString Lang::locale()
{
    LangState &s = state();
    QMutexLocker lock(&s.mutex);
    return s.locale;
}

void Lang::setLocale(const QString &locale)
{
    LangState &s = state();
    QMutexLocker lock(&s.mutex);
    s.locale = locale.isEmpty() ? defaultLocale : locale;
}
