#include "fileentry.h"

#include "stagingnames.h"

#include <QFileInfo>

namespace {
const QString kStaging = QStringLiteral("/temp");

QString closeNameOf(const QString &closeProcess)
{
    // The service names Windows programs ("Varotesk.exe", maybe with a folder); here the
    // program is the bare file name without ".exe".
    QString name = closeProcess.mid(closeProcess.lastIndexOf(QRegExp(QStringLiteral("[/\\\\]"))) + 1);
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

// The updater's own state in the program folder: the registry and the staging folder, and
// the reserved names that its own files in the staging folder take. No file of an update
// may land there or be staged onto them.
bool namesUpdaterState(const QString &confined)
{
    return confined == QLatin1String("/registry.ini") || confined == kStaging
        || confined.startsWith(kStaging + QLatin1Char('/'))
        || confined.startsWith(QLatin1Char('/') + StagingNames::reservedPrefix);
}
} // namespace

FileEntry makeFileEntry(const QJsonObject &file, const QString &appDir)
{
    FileEntry entry;
    const QString closeProcess = file.value(QStringLiteral("closeProcess")).toString();
    const QString startProcess = file.value(QStringLiteral("startProcess")).toString();
    const QString installPath = file.value(QStringLiteral("installPath")).toString();
    entry.closeFlag = closeProcess.isEmpty() ? 0 : 1;
    entry.closeName = entry.closeFlag ? closeNameOf(closeProcess) : QString();
    entry.startFlag = startProcess.isEmpty() ? 0 : 1;
    entry.startPath = entry.startFlag ? appDir + startProcess : QString();
    entry.openCommand = file.value(QStringLiteral("openCommand")).toString();
    entry.downloadUrl = file.value(QStringLiteral("downloadUrl")).toString();
    entry.stagingPath = installPath.isEmpty() ? QString() : appDir + kStaging + installPath;
    return entry;
}

bool isConfinedServicePath(const QString &raw)
{
    if (!raw.startsWith(QLatin1Char('/')) || raw.contains(QLatin1Char('\\')) || raw.contains(QLatin1Char(':'))
        || raw.contains(QChar(0)))
        return false;
    const QStringList parts = raw.mid(1).split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

bool isInstallPath(const QString &raw)
{
    return isConfinedServicePath(raw) && !namesUpdaterState(raw);
}

QString installTarget(const FileEntry &entry, const QString &appDir)
{
    const QString prefix = appDir + kStaging;
    if (!entry.stagingPath.startsWith(prefix + QLatin1Char('/')))
        return QString();
    const QString installPath = entry.stagingPath.mid(prefix.size());
    return isInstallPath(installPath) ? appDir + installPath : QString();
}

bool startPathConfined(const FileEntry &entry, const QString &appDir)
{
    if (!entry.startFlag)
        return true;
    const QString startPath = entry.startPath.mid(appDir.size());
    return entry.startPath.startsWith(appDir + QLatin1Char('/')) && isInstallPath(startPath);
}
