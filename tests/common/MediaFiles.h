/*
 * Renders short H.264 test clips on demand and reuses those already on disk. The set builder
 * creates the directory, then asks for one clip per height and passes on the first failure. Each
 * clip is encoded under a temporary name and renamed when complete, so its final name marks it as
 * finished. The quality list is built from the heights alone and touches no files.
 */
#pragma once

// Test videos made with the ffmpeg command: one file per quality, named like the server's
// per-quality files ("<name>_<quality>p.mp4"), picture height = quality.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>
#include <QVariantMap>

namespace mediafiles {

inline bool make(const QString &path, int lines, int seconds)
{
    // An existing file is accepted whatever its duration, so a different length needs a new name
    // or directory.
    if (QFile::exists(path))
        return true;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return false;
    // 4:3 width rounded up to even, because yuv420p halves the chroma planes: 100 lines give 133,
    // then 134. The height is passed on unrounded.
    const int width = (lines * 4 / 3 + 1) & ~1;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // At 25 frames a second, "-g 25" puts key frames at most one second apart.
    p.start(ffmpeg,
            {QStringLiteral("-v"),
             QStringLiteral("error"),
             QStringLiteral("-y"),
             QStringLiteral("-f"),
             QStringLiteral("lavfi"),
             QStringLiteral("-i"),
             QStringLiteral("testsrc=size=%1x%2:rate=25").arg(width).arg(lines),
             QStringLiteral("-t"),
             QString::number(seconds),
             QStringLiteral("-c:v"),
             QStringLiteral("libx264"),
             QStringLiteral("-preset"),
             QStringLiteral("ultrafast"),
             QStringLiteral("-g"),
             QStringLiteral("25"),
             QStringLiteral("-pix_fmt"),
             QStringLiteral("yuv420p"),
             QStringLiteral("-movflags"),
             QStringLiteral("+faststart"),
             path + QStringLiteral(".part.mp4")});
    // Also false when ffmpeg could not be started.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        qWarning("ffmpeg failed: %s", p.readAll().constData());
        return false;
    }
    return QFile::rename(path + QStringLiteral(".part.mp4"), path);
}

// Makes <root>/<dir>/<name>_<q>p.mp4 for each quality.
inline bool makeSet(const QString &root, const QString &dir, const QString &name, const QList<int> &qualities,
                    int seconds)
{
    QDir().mkpath(root + QLatin1Char('/') + dir);
    for (int q : qualities) {
        // Clips made before a failure stay and are reused by the next call.
        if (!make(QStringLiteral("%1/%2/%3_%4p.mp4").arg(root, dir, name).arg(q), q, seconds))
            return false;
    }
    return true;
}

// The player's quality list for files of these picture heights: "<height>p" by height.
inline QVariantList qualities(const QList<int> &values)
{
    QVariantList list;
    for (int v : values)
        list << QVariantMap{{QStringLiteral("name"), QStringLiteral("%1p").arg(v)},
                            {QStringLiteral("value"), v}};
    return list;
}

} // namespace mediafiles
