#include "OS.h"

#include <QSysInfo>

namespace {

struct OsState
{
    QString fixedText;
    OS::VersionProvider provider;
};

OsState &state()
{
    static OsState s;
    return s;
}

} // namespace

bool OS::isAndroid() { return versionText().startsWith(QLatin1String("AND")); }

QString OS::versionText()
{
    const OsState &s = state();
    if (!s.fixedText.isNull())
        return s.fixedText;
    if (s.provider)
        return s.provider();
    return defaultVersionText();
}

void OS::setVersionText(const QString &text) { state().fixedText = text; }

void OS::setVersionProvider(VersionProvider provider) { state().provider = std::move(provider); }

QString OS::defaultVersionText()
{
    const QString type = QSysInfo::productType();
    QString prefix;
    if (type == QLatin1String("android"))
        prefix = QStringLiteral("AND");
    else if (type == QLatin1String("ios"))
        prefix = QStringLiteral("IOS");
    else if (type == QLatin1String("windows"))
        prefix = QStringLiteral("WIN");
    else if (type == QLatin1String("macos") || type == QLatin1String("osx"))
        prefix = QStringLiteral("MAC");
    else
        prefix = QStringLiteral("LNX");
    QString version = QSysInfo::productVersion();
    version.replace(u'.', u',');
    return prefix + u' ' + version;
}
