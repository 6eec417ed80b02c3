#pragma once
// How much a piece of work raises this process's peak memory, read from /proc.
#include <QByteArray>
#include <QFile>

#include <functional>

namespace PeakMemory {

// A "kB" field of /proc/self/status ("VmRSS:", "VmHWM:"); -1 when it cannot be read.
inline qint64 statusKilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(static_cast<int>(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The growth of the peak over what the process holds now while work runs, in kilobytes;
// -1 when the peak cannot be reset here.
inline qint64 growthKilobytes(const std::function<void()> &work)
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return -1;
    clear.close();
    const qint64 start = statusKilobytes("VmRSS:");
    work();
    return statusKilobytes("VmHWM:") - start;
}

// The same in megabytes.
inline qint64 growthMegabytes(const std::function<void()> &work)
{
    const qint64 kilobytes = growthKilobytes(work);
    return kilobytes < 0 ? -1 : kilobytes / 1024;
}

} // namespace PeakMemory
