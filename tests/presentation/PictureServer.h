#pragma once

// A portal's file page on 127.0.0.1 for the picture shape's tests: "/download_file.html"
// answers with the picture registered for the "file_id" query value, 404 otherwise. The
// client's picture cache goes to a folder of the server's own: an earlier run's server on the
// same port would otherwise have left answers that are shown without asking this one.
#include "http/HttpService.h"
#include "model/DataLocator.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

class PictureServer : public QObject
{
    Q_OBJECT
public:
    PictureServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, &PictureServer::accept);
        m_server.listen(QHostAddress::LocalHost, 0);
        if (m_cache.isValid())
            http::HttpService::instance()->setCacheDirectory(m_cache.path());
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

    // The portal whose file pages the picture shapes load from.
    void serveAsPortal()
    {
        auto location = QSharedPointer<Location>::create();
        location->httpUrl = baseUrl();
        DataLocator::getInstance()->setLocation(location);
    }

    void addPicture(const QString &fileId, const QImage &image)
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        m_files.insert(fileId, buffer.data());
    }

    // file_id values asked for, in order.
    QStringList requests() const { return m_requests; }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void answer(QTcpSocket *socket)
    {
        QByteArray &pending = m_pending[socket];
        pending += socket->readAll();
        if (!pending.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> line = pending.left(pending.indexOf("\r\n")).split(' ');
        m_pending.remove(socket);
        const QUrl url(QString::fromLatin1(line.value(1)));
        const QString id = QUrlQuery(url).queryItemValue(QStringLiteral("file_id"), QUrl::FullyDecoded);
        m_requests << id;
        QByteArray reply;
        if (url.path() == QLatin1String("/download_file.html") && m_files.contains(id)) {
            const QByteArray body = m_files.value(id);
            reply =
                "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nCache-Control: max-age=3600\r\nContent-Length: "
                + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        } else {
            reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        }
        socket->write(reply);
        socket->disconnectFromHost();
    }

    QTemporaryDir m_cache;
    QTcpServer m_server;
    QHash<QString, QByteArray> m_files;
    QHash<QTcpSocket *, QByteArray> m_pending;
    QStringList m_requests;
};
