#include "commands/resources/UploadPostHelper.h"

#include <QRandomGenerator>

#include <cmath>

namespace {

UploadPostHelper::RandomSource &randomSource()
{
    static UploadPostHelper::RandomSource source;
    return source;
}

QString &boundary()
{
    static QString value;
    return value;
}

double nextRandom()
{
    if (randomSource())
        return randomSource()();
    return QRandomGenerator::global()->generateDouble();
}

QByteArray quoted(const QByteArray &text)
{
    // A double quote or a line break would end the header early; never let a file name
    // or field name write headers of its own.
    QByteArray out = text;
    out.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return '"' + out + '"';
}

} // namespace

QString UploadPostHelper::getBoundary()
{
    QString &value = boundary();
    if (value.isEmpty()) {
        QString made;
        made.reserve(32);
        for (int i = 0; i < 32; ++i) {
            double r = nextRandom();
            if (!(r >= 0.0) || r >= 1.0)
                r = 0.0;
            made.append(QChar(97 + int(std::floor(25 * r))));
        }
        value = made;
    }
    return value;
}

QByteArray UploadPostHelper::getPostData(const QString &fileName, const QByteArray &bytes,
                                         const QString &partName, const Fields &fields)
{
    static const QByteArray crlf("\r\n");
    static const QByteArray disposition("Content-Disposition: multipart/form-data; name=");
    const QByteArray b = getBoundary().toLatin1(); // lower-case letters only

    Fields all = fields;
    all.append({QStringLiteral("Filename"), fileName});

    QByteArray body;
    body.reserve(bytes.size() + 256 * (all.size() + 1));
    for (const auto &field : std::as_const(all)) {
        body += "--" + b + crlf;
        body += disposition + quoted(field.first.toUtf8()) + crlf;
        body += crlf;
        body += field.second.toUtf8() + crlf;
    }
    body += "--" + b + crlf;
    body += disposition + quoted(partName.toUtf8()) + "; filename=" + quoted(fileName.toUtf8()) + crlf;
    body += "Content-Type: application/octet-stream" + crlf;
    body += crlf;
    body += bytes + crlf;
    body += "--" + b + "--";
    return body;
}

void UploadPostHelper::setRandomSource(RandomSource source) { randomSource() = std::move(source); }

void UploadPostHelper::resetBoundary() { boundary().clear(); }
