#include "StreamStatusFeed.h"

bool StreamStatusFeed::splitAddress(const QUrl &address, QString *connectionUrl, QString *streamName)
{
    if (!address.isValid() || address.host().isEmpty())
        return false;
    const QString path = address.path();
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.size() < 2)
        return false;
    QUrl conn;
    conn.setScheme(address.scheme());
    conn.setHost(address.host());
    conn.setPort(address.port());
    conn.setPath(QLatin1Char('/') + segments.first());
    QString name = segments.mid(1).join(QLatin1Char('/'));
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    if (dot > slash) {
        const QString type = name.mid(dot + 1).toLower();
        if (type == QLatin1String("flv"))
            name.truncate(dot);
        else
            name = type + QLatin1Char(':') + name;
    }
    if (connectionUrl)
        *connectionUrl = conn.toString();
    if (streamName)
        *streamName = name;
    return true;
}
