#include "ctolbrinfile.h"

#include "detachedstart.h"
#include "filereplace.h"
#include "folderway.h"
#include "httpclient.h"
#include "logcategories.h"
#include "programfolder.h"
#include "stagingnames.h"
#include "updatejournal.h"
#include "updatesteps.h"
#include "updateservice.h"
#include "updaterutils.h"
#include "wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int kPauseMs = 500;
const QString kMainProgram = QStringLiteral("Varotesk");
const QString kUpdaterCopyMode = QStringLiteral("Tolbrin");

int progressOf(int done, int count, int offset)
{
    return static_cast<int>(static_cast<double>(done) / count * 100 * 0.5 + offset);
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

bool isRegularFile(const QString &path)
{
    struct stat info;
    return lstat(native(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// A target may be missing or a plain file; a folder or anything else in the way fails.
bool targetReplaceable(const QString &path)
{
    struct stat info;
    if (lstat(native(path).constData(), &info) == 0)
        return S_ISREG(info.st_mode);
    return errno == ENOENT;
}

// A start of a copy of the updater in its finishing mode ends this updater.
bool startsUpdaterCopy(const FileEntry &entry)
{
    const QStringList arguments = QProcess::splitCommand(entry.openCommand);
    return !arguments.isEmpty() && arguments.first() == kUpdaterCopyMode;
}

// A program that is started gets its execute bits where it can be read.
void makeExecutable(const QString &path)
{
    QFile::Permissions permissions = QFile::permissions(path);
    permissions |= QFile::ExeOwner | QFile::ExeUser;
    if (permissions & QFile::ReadGroup)
        permissions |= QFile::ExeGroup;
    if (permissions & QFile::ReadOther)
        permissions |= QFile::ExeOther;
    QFile::setPermissions(path, permissions);
}

// The folders below appDir that the targets need and that do not exist yet, each after its
// parent.
QStringList foldersToMake(const QString &appDir, const QList<PlannedMove> &moves)
{
    QStringList folders;
    for (const PlannedMove &move : moves) {
        const QStringList parts = move.target.split(QLatin1Char('/'));
        QString folder;
        for (int i = 0; i + 1 < parts.size(); ++i) {
            folder += (i ? QStringLiteral("/") : QString()) + parts.at(i);
            if (!folders.contains(folder) && !QFileInfo::exists(appDir + QLatin1Char('/') + folder))
                folders.append(folder);
        }
    }
    return folders;
}
} // namespace

CTolbrinFile::CTolbrinFile(FileEntryList list)
    : entries(std::move(list))
{
}

void CTolbrinFile::setVersion(int id, const QString &text)
{
    m_versionId = id;
    m_versionText = text;
}

void CTolbrinFile::run()
{
    updateFiles(entries);
}

bool CTolbrinFile::download(FileEntry &entry, const QString &appDir)
{
    const QUrl url(entry.downloadUrl);
    const QString staging = entry.stagingPath.mid(appDir.size() + 1);
    if (installTarget(entry, appDir).isEmpty() || !startPathConfined(entry, appDir)) {
        qCDebug(lcUpdater) << "rejected install path" << entry.stagingPath << entry.startPath;
        entry.downloadResult = -1;
    } else if (url.scheme() != QLatin1String("https")) {
        entry.downloadResult = -1; // never asked for over plain http
    } else if (!clearStagingWay(appDir, staging)) {
        qCWarning(lcUpdater) << "a folder is in the way of the staging file" << entry.stagingPath;
        entry.downloadResult = -1;
    } else {
        makeParentFolder(entry.stagingPath);
        int status = 0;
        entry.downloadResult = downloadToFile(entry.downloadUrl.toStdString(), native(entry.stagingPath).toStdString(), status);
        // An error page or a redirection is no file to install.
        if (entry.downloadResult == 0 && status != 200)
            entry.downloadResult = -1;
        // On the disk before the journal relies on it.
        if (entry.downloadResult == 0
            && !(updateStep(QStringLiteral("sync staged"), staging) && Platform::syncFile(entry.stagingPath))) {
            qCWarning(lcUpdater) << "cannot bring the downloaded file to the disk:" << entry.stagingPath;
            entry.downloadResult = -1;
        }
    }
    if (entry.downloadResult == 0)
        return true;
    if (!installTarget(entry, appDir).isEmpty())
        QFile::remove(entry.stagingPath); // incomplete, never installed
    qCDebug(lcUpdater).noquote() << QStringLiteral("下载失败url") + entry.downloadUrl;
    return false;
}

bool CTolbrinFile::install(FileEntryList &list, const QString &appDir)
{
    // All or nothing: every staged file is whole and every target can be replaced, on a way
    // through real folders only, before anything is ended or moved.
    const QDir root(appDir);
    UpdatePlan plan;
    plan.versionId = m_versionId;
    plan.versionText = m_versionText;
    for (const FileEntry &entry : list) {
        const QString target = installTarget(entry, appDir);
        const QString relative = root.relativeFilePath(target);
        if (!isRegularFile(entry.stagingPath) || !targetReplaceable(target) || !folderWayIsReal(appDir, relative)) {
            qCDebug(lcUpdater).noquote() << QStringLiteral("移动") << entry.stagingPath << QStringLiteral("失败");
            return false;
        }
        plan.moves.append({relative, root.relativeFilePath(entry.stagingPath), QString(),
                           stagedIdentity(entry.stagingPath)});
    }
    plan.createdFolders = foldersToMake(appDir, plan.moves);

    // Replaced files keep a second name so an undo can put them back; those names are on
    // the disk before the journal that names them.
    QTemporaryDir asideFolder(appDir + QStringLiteral("/temp/") + StagingNames::replacedFolder + QStringLiteral("XXXXXX"));
    asideFolder.setAutoRemove(false);
    bool planned = asideFolder.isValid();
    bool anyAside = false;
    for (int k = 0; planned && k < plan.moves.size(); ++k) {
        PlannedMove &move = plan.moves[k];
        if (!isRegularFile(root.filePath(move.target)))
            continue;
        const QString aside = asideFolder.filePath(QString::number(k));
        move.aside = root.relativeFilePath(aside);
        anyAside = true;
        planned = updateStep(QStringLiteral("link aside"), move.target)
            && link(native(root.filePath(move.target)).constData(), native(aside).constData()) == 0;
    }
    planned = planned && (!anyAside || (updateStep(QStringLiteral("sync folder"), root.relativeFilePath(asideFolder.path()))
                                        && Platform::syncFolder(asideFolder.path())));
    if (!planned || !UpdateJournal::write(appDir, plan)) {
        // A journal whose sync failed may be there all the same; it names no move made.
        qCWarning(lcUpdater) << "cannot write the update journal; nothing is moved";
        closeUpdateJournal(appDir);
        return false;
    }
    const int count = list.size();
    qCDebug(lcUpdater) << "update journal written:" << count << "files";

    m_installing = true;
    killProcessByName(kMainProgram);
    msleep(updaterPause(kPauseMs));

    for (int k = 0; k < count; ++k) {
        FileEntry &entry = list[k];
        const PlannedMove &move = plan.moves.at(k);
        if (entry.closeFlag == 1) {
            entry.killResult = killProcessByName(entry.closeName);
            msleep(updaterPause(kPauseMs));
        }
        const QString target = root.filePath(move.target);
        const bool moved = folderWayIsReal(appDir, move.target) && makeParentFolder(target)
            && updateStep(QStringLiteral("move"), move.target) && Platform::replaceFile(entry.stagingPath, target) == 0;
        if (!moved) {
            qCDebug(lcUpdater).noquote() << QStringLiteral("移动") << entry.stagingPath << QStringLiteral("失败");
            undo(appDir, plan);
            return false;
        }
        qCDebug(lcUpdater) << "moved" << target;
        if (k + 1 < count)
            emit send_size(progressOf(k + 1, count, 50));
    }
    // The moves are on the disk before the registry records them.
    if (!syncChangedFolders(appDir, plan)) {
        undo(appDir, plan);
        return false;
    }
    return true;
}

void CTolbrinFile::undo(const QString &appDir, const UpdatePlan &plan)
{
    if (undoUpdate(appDir, plan) && closeUpdateJournal(appDir)) {
        qCDebug(lcUpdater) << "update undone: the installed version is kept";
        return;
    }
    // The journal and the replaced files stay for the next start to finish the undo.
    qCWarning(lcUpdater) << "the update could not be undone here; the next start undoes it";
}

void CTolbrinFile::startPrograms(FileEntryList &list, bool updaterCopies)
{
    for (FileEntry &entry : list) {
        if (entry.startFlag != 1 || startsUpdaterCopy(entry) != updaterCopies)
            continue;
        makeExecutable(entry.startPath);
        msleep(updaterPause(kPauseMs));
        entry.startResult = Platform::startDetached(entry.startPath, entry.openCommand);
        qCDebug(lcUpdater).noquote() << QStringLiteral("启动") << entry.startResult << entry.startPath << entry.openCommand;
    }
}

int CTolbrinFile::updateFiles(FileEntryList list)
{
    const QString appDir = QDir::fromNativeSeparators(Platform::programFolder());
    const int count = list.size();
    if (count == 0)
        return 1;

    for (int i = 0; i < count; ++i) {
        if (!download(list[i], appDir)) {
            emit send_size(-1);
            return 1;
        }
        emit send_size(progressOf(i + 1, count, 0));
    }

    if (!install(list, appDir)) {
        m_installing = false;
        emit send_size(-1);
        return 1;
    }
    // Started programs run only once every file is in place; a copy of the updater that
    // takes over (and ends this one) starts after the final report.
    startPrograms(list, false);
    emit send_size(progressOf(count, count, 50));
    startPrograms(list, true);
    m_installing = false;
    return 1;
}
