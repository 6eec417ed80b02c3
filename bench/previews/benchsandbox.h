#pragma once
// Shared by the preview benchmarks: the run's own folders for everything the window writes.
#include <QDir>
#include <QFile>
#include <QString>

// HOME, the XDG folders and TMPDIR inside sandbox; the offscreen platform unless one is set.
inline void isolate(const QString &sandbox)
{
    for (const char *folder : {"home", "config", "data", "cache", "runtime", "tmp"})
        QDir().mkpath(sandbox + QLatin1Char('/') + QLatin1String(folder));
    QFile::setPermissions(sandbox + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", (sandbox + QStringLiteral("/home")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (sandbox + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (sandbox + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (sandbox + QStringLiteral("/cache")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (sandbox + QStringLiteral("/runtime")).toLocal8Bit());
    qputenv("XDG_DOWNLOAD_DIR", (sandbox + QStringLiteral("/home/Downloads")).toLocal8Bit());
    qputenv("XDG_DESKTOP_DIR", (sandbox + QStringLiteral("/home/Desktop")).toLocal8Bit());
    qputenv("TMPDIR", (sandbox + QStringLiteral("/tmp")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}
