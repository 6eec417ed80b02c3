#include "ctolbrinfile.h"

#include "detachedstart.h"
#include "filereplace.h"
#include "httpclient.h"
#include "logcategories.h"
#include "programfolder.h"
#include "updatejournal.h"
#include "updateservice.h"
#include "updaterutils.h"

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

struct MovedFile
{
    QString target;
    QString aside; // the replaced file's name in the staging folder; empty when none was
};

bool putBack(const QList<MovedFile> &moved)
{
    bool whole = true;
    for (auto it = moved.crbegin(); it != moved.crend(); ++it) {
        const bool restored = it->aside.isEmpty() ? unlink(native(it->target).constData()) == 0
                                                  : rename(native(it->aside).constData(), native(it->target).constData()) == 0;
        if (!restored) {
            qCWarning(lcUpdater) << "could not restore" << it->target;
            whole = false;
        }
    }
    return whole;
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
    if (installTarget(entry, appDir).isEmpty() || !startPathConfined(entry, appDir)) {
        qCDebug(lcUpdater) << "rejected install path" << entry.stagingPath << entry.startPath;
        entry.downloadResult = -1;
    } else if (url.scheme() != QLatin1String("https")) {
        entry.downloadResult = -1; // never asked for over plain http
    } else {
        makeParentFolder(entry.stagingPath);
        int status = 0;
        entry.downloadResult = downloadToFile(entry.downloadUrl.toStdString(), native(entry.stagingPath).toStdString(), status);
        // An error page or a redirection is no file to install.
        if (entry.downloadResult == 0 && status != 200)
            entry.downloadResult = -1;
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
    // All or nothing: every staged file is whole and every target can be replaced before
    // anything is ended or moved.
    for (const FileEntry &entry : list) {
        const QString target = installTarget(entry, appDir);
        if (!isRegularFile(entry.stagingPath) || !targetReplaceable(target)) {
            qCDebug(lcUpdater).noquote() << QStringLiteral("移动") << entry.stagingPath << QStringLiteral("失败");
            return false;
        }
    }

    // Replaced files are kept aside (a second name) so a failed move can put them back,
    // and the journal says where, so a start after a kill can too.
    QTemporaryDir asideFolder(appDir + QStringLiteral("/temp/.replaced-XXXXXX"));
    if (!asideFolder.isValid()) {
        qCWarning(lcUpdater) << "cannot make a folder for the replaced files";
        return false;
    }
    const QDir root(appDir);
    const int count = list.size();
    QList<MovedFile> plan;
    QList<JournalMove> journalMoves;
    for (int k = 0; k < count; ++k) {
        const QString target = installTarget(list.at(k), appDir);
        const QString aside = isRegularFile(target) ? asideFolder.filePath(QString::number(k)) : QString();
        plan.append({target, aside});
        journalMoves.append({root.relativeFilePath(target), root.relativeFilePath(list.at(k).stagingPath),
                             aside.isEmpty() ? QString() : root.relativeFilePath(aside)});
    }
    UpdateJournal journal(appDir);
    if (!journal.begin(m_versionId, m_versionText, journalMoves)) {
        qCWarning(lcUpdater) << "cannot write the update journal; nothing is moved";
        journal.discard();
        return false;
    }
    qCDebug(lcUpdater) << "update journal written:" << count << "files";

    m_installing = true;
    killProcessByName(kMainProgram);
    msleep(updaterPause(kPauseMs));

    QList<MovedFile> moved;
    for (int k = 0; k < count; ++k) {
        FileEntry &entry = list[k];
        const MovedFile &file = plan.at(k);
        if (entry.closeFlag == 1) {
            entry.killResult = killProcessByName(entry.closeName);
            msleep(updaterPause(kPauseMs));
        }
        makeParentFolder(file.target);
        bool ok = file.aside.isEmpty() || link(native(file.target).constData(), native(file.aside).constData()) == 0;
        if (ok)
            ok = Platform::replaceFile(entry.stagingPath, file.target) == 0;
        if (ok) {
            moved.append(file);
            ok = journal.markMoved(k);
        }
        if (!ok) {
            qCDebug(lcUpdater).noquote() << QStringLiteral("移动") << entry.stagingPath << QStringLiteral("失败");
            if (putBack(moved)) {
                journal.discard();
            } else {
                // The journal and the replaced files stay for the next start to put back.
                asideFolder.setAutoRemove(false);
            }
            return false;
        }
        qCDebug(lcUpdater) << "moved" << file.target;
        if (k + 1 < count)
            emit send_size(progressOf(k + 1, count, 50));
    }
    return true;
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
