/*
 * Asks Qt for a standard folder, falls back to a folder of a fixed name in the home folder when Qt
 * has no answer, and creates it before returning the path.
 */
#include "userfolders.h"

#include <QDir>
#include <QStandardPaths>

namespace {

QString ensuredLocation(QStandardPaths::StandardLocation location, const QString &fallbackName)
{
    QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty())
        path = QDir::home().filePath(fallbackName);
    QDir().mkpath(path);
    return path;
}

} // namespace

namespace Platform {

QString downloadsFolder()
{
    return ensuredLocation(QStandardPaths::DownloadLocation, QStringLiteral("Downloads"));
}

QString desktopFolder()
{
    return ensuredLocation(QStandardPaths::DesktopLocation, QStringLiteral("Desktop"));
}

} // namespace Platform
