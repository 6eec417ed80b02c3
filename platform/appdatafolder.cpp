/*
 * Gives the folder's path only after both creating it and narrowing its permissions have
 * succeeded; each failing step gives an empty string instead.
 */
#include "appdatafolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace Platform {

QString userDataFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty())
        return QString();
    const QString path = QDir(base).filePath(QStringLiteral("User Data"));
    if (!QDir().mkpath(path))
        return QString();
    // It holds the login token: nobody else may look inside.
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // Done on each call, so a folder that already existed with wider rights is narrowed too.
    if (!QFile::setPermissions(path, ownerOnly))
        return QString();
    return path;
}

} // namespace Platform
