#pragma once

// Real encoder output for codec tests: ffmpeg writes an FLV file, read back tag by tag.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace flvfile {

struct Tag
{
    int type = 0; // 8 audio, 9 video, 18 data
    quint32 timestamp = 0;
    QByteArray body;
};

inline QList<Tag> parse(const QByteArray &file)
{
    QList<Tag> tags;
    if (file.size() < 13 || !file.startsWith("FLV"))
        return tags;
    const auto *p = reinterpret_cast<const uchar *>(file.constData());
    qsizetype pos = 13;
    while (pos + 11 <= file.size()) {
        Tag t;
        t.type = p[pos] & 0x1F;
        const qsizetype size = (p[pos + 1] << 16) | (p[pos + 2] << 8) | p[pos + 3];
        t.timestamp = quint32((p[pos + 7] << 24) | (p[pos + 4] << 16) | (p[pos + 5] << 8) | p[pos + 6]);
        if (pos + 11 + size > file.size())
            break;
        t.body = file.mid(pos + 11, size);
        tags.append(t);
        pos += 11 + size + 4;
    }
    return tags;
}

inline bool haveFfmpeg() { return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty(); }

// Encodes `seconds` of lavfi test input with the given ffmpeg arguments into FLV tags.
inline QList<Tag> encode(const QStringList &args, QString *log = nullptr)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("media.flv"));
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args
                     + QStringList{"-f", "flv", out});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        if (log)
            *log = QString::fromLocal8Bit(ffmpeg.readAll());
        return {};
    }
    QFile f(out);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return parse(f.readAll());
}

} // namespace flvfile
