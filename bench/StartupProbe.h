#pragma once

// What the start-up benchmark's child processes tell it on stdout, one line each: "frame"
// once the awaited first frame is swapped, "rss <kB>" with the peak resident size (VmHWM).
#include <QFile>
#include <QQuickWindow>

#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace probe {

// Written at once, also from the render thread.
inline void tell(const QByteArray &line)
{
    const QByteArray l = line + '\n';
    if (::write(STDOUT_FILENO, l.constData(), size_t(l.size())) < 0)
        std::perror("probe");
}

inline qint64 peakRssKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Tells "frame" when the window swaps the first frame synchronised after arm() was called on
// the GUI thread.
class FirstFrame
{
public:
    explicit FirstFrame(QQuickWindow *window)
        : m_window(window)
    {
        QObject::connect(
            window, &QQuickWindow::beforeSynchronizing, window, [this] { m_synced = m_armed.load(); },
            Qt::DirectConnection);
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [this] {
                if (m_synced && !m_told.exchange(true))
                    tell("frame");
            },
            Qt::DirectConnection);
    }
    void arm()
    {
        m_armed = true;
        m_window->update();
    }
    bool told() const { return m_told; }

private:
    QQuickWindow *m_window;
    std::atomic<bool> m_armed{false};
    std::atomic<bool> m_synced{false};
    std::atomic<bool> m_told{false};
};

} // namespace probe
