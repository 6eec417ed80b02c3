#include "ctolbrinfile.h"

#include "folderway.h"
#include "httpclient.h"
#include "logcategories.h"
#include "programfolder.h"
#include "programstart.h"
#include "updatejournal.h"
#include "updateplan.h"
#include "updatesteps.h"
#include "updateservice.h"
#include "updaterutils.h"
#include "wholefile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUrl>


namespace {
constexpr int kPauseMs = 500;
const QString kMainProgram = QStringLiteral("Varotesk");
const QString kUpdaterCopyMode = QStringLiteral("Tolbrin");

int progressOf(int done, int count, int offset)
{
    return static_cast<int>(static_cast<double>(done) / count * 100 * 0.5 + offset);
}

// A start of a copy of the updater in its finishing mode ends this updater.
bool startsUpdaterCopy(const FileEntry &entry)
{
    const QStringList arguments = QProcess::splitCommand(entry.openCommand);
    return !arguments.isEmpty() && arguments.first() == kUpdaterCopyMode;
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
    // All or nothing: the plan is checked whole, the replaced files keep a second name and
    // the journal is on the disk before anything is ended or moved.
    UpdatePlan plan;
    if (!planUpdate(list, appDir, m_versionId, m_versionText, &plan))
        return false;
    if (!keepAsides(appDir, &plan) || !UpdateJournal::write(appDir, plan)) {
        // A journal whose sync failed may be there all the same; it names no move made.
        qCWarning(lcUpdater) << "cannot write the update journal; nothing is moved";
        closeUpdateJournal(appDir);
        return false;
    }
    qCDebug(lcUpdater) << "update journal written:" << list.size() << "files";

    m_installing = true;
    killProcessByName(kMainProgram);
    msleep(updaterPause(kPauseMs));
    // The moves are on the disk before the registry records them.
    if (!makeMoves(list, appDir, plan) || !syncChangedFolders(appDir, plan)) {
        undo(appDir, plan);
        return false;
    }
    return true;
}

bool CTolbrinFile::makeMoves(FileEntryList &list, const QString &appDir, const UpdatePlan &plan)
{
    const int count = list.size();
    for (int k = 0; k < count; ++k) {
        FileEntry &entry = list[k];
        if (entry.closeFlag == 1) {
            entry.killResult = killProcessByName(entry.closeName);
            msleep(updaterPause(kPauseMs));
        }
        if (!makeMove(appDir, plan.moves.at(k))) {
            qCDebug(lcUpdater).noquote() << QStringLiteral("移动") << entry.stagingPath << QStringLiteral("失败");
            return false;
        }
        qCDebug(lcUpdater) << "moved" << appDir + QLatin1Char('/') + plan.moves.at(k).target;
        if (k + 1 < count)
            emit send_size(progressOf(k + 1, count, 50));
    }
    return true;
}

void CTolbrinFile::undo(const QString &appDir, const UpdatePlan &plan)
{
    if (undoUpdate(appDir, plan) && closeUpdateJournal(appDir)) {
        qCDebug(lcUpdater) << "update undone: the installed version is kept";
        return;
    }
    // The journal and the replaced files stay: the next start undoes the update, finishes
    // it, or sets it aside.
    qCWarning(lcUpdater) << "the update could not be undone here; the next start resolves it";
}

void CTolbrinFile::startPrograms(FileEntryList &list, const QString &appDir, bool updaterCopies)
{
    for (FileEntry &entry : list) {
        if (entry.startFlag != 1 || startsUpdaterCopy(entry) != updaterCopies)
            continue;
        msleep(updaterPause(kPauseMs));
        entry.startResult = startProgramInFolder(appDir, entry.startPath, entry.openCommand);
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
    startPrograms(list, appDir, false);
    emit send_size(progressOf(count, count, 50));
    startPrograms(list, appDir, true);
    m_installing = false;
    return 1;
}
