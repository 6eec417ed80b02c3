#include "versionrecord.h"

#include "logcategories.h"
#include "registrysettings.h"
#include "stagingnames.h"
#include "treeremoval.h"
#include "updatesteps.h"
#include "wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <cstdio>

namespace {
using Values = QMap<QString, QVariant>;

Values valuesOf(QSettings &settings)
{
    Values values;
    for (const QString &key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

// The new registry file, complete and on the disk, in a work folder beside the old one.
bool writeCopy(const QString &copy, const QString &registryPath, const Values &expected, int versionId, const QString &versionText)
{
    QFile original(registryPath);
    const QByteArray bytes = original.open(QIODevice::ReadOnly) ? original.readAll() : QByteArray();
    QFile copyFile(copy);
    if (!updateStep(QStringLiteral("registry copy"), QStringLiteral("registry.ini")) || !copyFile.open(QIODevice::WriteOnly)
        || copyFile.write(bytes) != bytes.size() || !copyFile.flush()
        || !copyFile.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        return false;
    copyFile.close();
    {
        QSettings settings(copy, QSettings::IniFormat);
        settings.setValue(QStringLiteral("VersionID"), versionId);
        settings.setValue(QStringLiteral("DisplayVersion"), versionText);
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return false;
    }
    QSettings check(copy, QSettings::IniFormat);
    if (check.status() != QSettings::NoError || valuesOf(check) != expected) {
        qCWarning(lcUpdater) << "the registry copy did not read back whole";
        return false;
    }
    // QSettings syncs the file it rewrites but ignores a failure to.
    return updateStep(QStringLiteral("registry sync copy"), QStringLiteral("registry.ini")) && Platform::syncFile(copy);
}
} // namespace

bool recordInstalledVersion(int versionId, const QString &versionText)
{
    if (versionId <= 0)
        return true;
    const QString registryPath = Platform::registryFilePath();
    const QString folder = QFileInfo(registryPath).absolutePath();
    Values expected = valuesOf(*Platform::registrySettings());
    expected.insert(QStringLiteral("VersionID"), QString::number(versionId));
    expected.insert(QStringLiteral("DisplayVersion"), versionText);

    // QSettings rewrites its file through QSaveFile, whose commit can leave a truncated
    // file on a full disk. So the new file is written as a copy in the staging folder
    // (the same file system), read back in full, and only then renamed over the old one.
    QDir().mkpath(folder + QStringLiteral("/temp"));
    QTemporaryDir work(folder + QStringLiteral("/temp/") + StagingNames::registryFolder + QStringLiteral("XXXXXX"));
    if (!work.isValid())
        return false;
    // Removed without following links, should one take its place.
    work.setAutoRemove(false);
    const QString copy = work.filePath(QStringLiteral("registry.ini"));
    const bool recorded = writeCopy(copy, registryPath, expected, versionId, versionText)
        && updateStep(QStringLiteral("registry rename"), QStringLiteral("registry.ini"))
        && rename(QFile::encodeName(copy).constData(), QFile::encodeName(registryPath).constData()) == 0
        && updateStep(QStringLiteral("registry sync folder"), QStringLiteral(".")) && Platform::syncFolder(folder);
    Platform::removeTreeNoFollow(work.path());
    return recorded;
}
