#pragma once

// What the test process holds in memory and how many threads it runs, for checks that an input
// leaves no more behind than a bound.
#include <QFile>
#include <QRegularExpression>

#include <malloc.h>

namespace testmemory {

// Whether the resident size says what the process holds: AddressSanitizer keeps freed memory
// in its quarantine.
constexpr bool measurable()
{
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

// Resident set size in bytes after the allocator has given back what it can, so that freed
// memory that the allocator still keeps does not count as held.
inline qint64 residentBytes()
{
    malloc_trim(0);
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QString text = QString::fromLatin1(status.readAll());
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("VmRSS:\\s*(\\d+) kB")).match(text);
    return m.hasMatch() ? m.captured(1).toLongLong() * 1024 : -1;
}

// The threads the process runs now, or -1 where the system does not say.
inline int threadsOfThisProcess()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Threads:\\s*(\\d+)")).match(QString::fromLatin1(status.readAll()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace testmemory
