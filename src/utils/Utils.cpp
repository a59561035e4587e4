#include "Utils.h"

namespace {

Utils::Clock &injectedClock()
{
    static Utils::Clock c;
    return c;
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Value of `count` hex digits at text[from], or -1.
int hexAt(const QString &text, qsizetype from, int count)
{
    if (from + count > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const int digit = hexValue(text.at(from + i));
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

} // namespace

QString Utils::unescape(const QString &text)
{
    if (!text.contains(u'%'))
        return text;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype k = 0; k < n; ++k) {
        const QChar c = text.at(k);
        if (c == u'%') {
            if (k + 1 < n && text.at(k + 1) == u'u') {
                const int unit = hexAt(text, k + 2, 4);
                if (unit >= 0) {
                    out.append(QChar(char16_t(unit)));
                    k += 5;
                    continue;
                }
            }
            const int code = hexAt(text, k + 1, 2);
            if (code >= 0) {
                out.append(QChar(char16_t(code)));
                k += 2;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

std::optional<Utils::Params> Utils::ParseUrl(const QString &link)
{
    const QStringList parts = link.split(u'?');
    if (parts.size() < 2)
        return std::nullopt;

    Params params;
    params.insert(QStringLiteral("url"), parts.at(0));
    const QStringList pairs = parts.at(1).split(u'&');
    for (const QString &pair : pairs) {
        const QStringList kv = pair.split(u'=');
        const QString key = unescape(kv.at(0));
        // A pair without "=" has no value.
        const QString value = kv.size() > 1 ? unescape(kv.at(1)) : QString();
        params.insert(key, value);
    }
    return params;
}

QString Utils::GetShortTimestamp()
{
    const QDateTime now = injectedClock() ? injectedClock()() : QDateTime::currentDateTime();
    const QTime t = now.time();
    return QString::number(t.hour()) + QString::number(t.minute()) + QString::number(t.second())
        + QString::number(t.msec());
}

void Utils::setClock(Clock c) { injectedClock() = std::move(c); }
