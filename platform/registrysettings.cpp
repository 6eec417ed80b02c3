/*
 * Opens the settings file in the program folder and writes it back, setting owner-only permissions
 * both before QSettings gets the file and after each sync.
 */
#include "registrysettings.h"

#include "programfolder.h"

#include <QDir>
#include <QFile>

namespace {
const QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

void keepPrivate(const QString &path)
{
    if (QFile::exists(path))
        QFile::setPermissions(path, kOwnerOnly);
}
} // namespace

namespace Platform {

QString registryFilePath()
{
    return QDir(programFolder()).filePath(QStringLiteral("registry.ini"));
}

std::unique_ptr<QSettings> registrySettings()
{
    const QString path = registryFilePath();
    if (!QFile::exists(path)) {
        // Created private before QSettings writes it; its atomic rewrites keep the mode.
        QFile file(path);
        // NewOnly fails when the file has appeared since the check, so content written by another
        // process is not truncated.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            file.close();
    }
    keepPrivate(path);
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

bool syncRegistry(QSettings &settings)
{
    settings.sync();
    keepPrivate(settings.fileName());
    // sync() returns nothing itself; a failed write shows only in the status.
    return settings.status() == QSettings::NoError;
}

} // namespace Platform
