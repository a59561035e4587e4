#pragma once

#include <QObject>
#include <QQuickAsyncImageProvider>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;

// Pictures from the portal for QML, loaded through the project's HTTP client and its disk
// cache: a picture that the presentation commands pre-loaded is served from that cache.
// `Image { source: Pictures.source(address) }`.
class Pictures : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static inline const QString PROVIDER = QStringLiteral("picture");

    // Installs the image provider into the engine (QML makes the one instance through
    // create(), which a default constructor would bypass).
    explicit Pictures(QQmlEngine *engine);
    static Pictures *create(QQmlEngine *engine, QJSEngine *);
    static void install(QQmlEngine *engine);

    // The image source that loads `address` (http or https) through the HTTP client; an
    // empty address gives an empty source, and other schemes are passed through.
    Q_INVOKABLE QUrl source(const QString &address) const;
    // The address a source made by source() loads.
    static QUrl addressOf(const QString &providerId);
};

// Loads off the calling thread's back: the request goes to the HTTP client on the main
// thread, the answer comes back as the response's picture.
class PictureProvider : public QQuickAsyncImageProvider
{
public:
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;
};
