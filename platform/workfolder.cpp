#include "workfolder.h"

#include "logcategories.h"

#include <QDir>
#include <QMutex>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

// Hidden, and unlike any name the converter steps choose inside the folder.
const char workFolderLockName[] = ".run.lock";

namespace {

// An unnamed file in the temporary folder, locked before any folder links to it, so a
// link is never seen unlocked while this run lives. It stays open, and locked, until the
// process ends; the system drops the lock however it ends.
struct RunLock
{
    QMutex mutex; // folders are made on worker threads too
    int fd = -1;
    struct stat identity = {};

    bool renew()
    {
        const QByteArray temp = QFile::encodeName(QDir::tempPath());
        const int fresh = ::open(temp.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        struct stat freshIdentity;
        if (fresh < 0 || ::flock(fresh, LOCK_EX | LOCK_NB) != 0 || ::fstat(fresh, &freshIdentity) != 0) {
            if (fresh >= 0)
                ::close(fresh);
            return false;
        }
        if (fd >= 0)
            ::close(fd);
        fd = fresh;
        identity = freshIdentity;
        return true;
    }

    bool linkInto(const QByteArray &target) const
    {
        // An unnamed file gets a name through its /proc entry (see open(2), O_TMPFILE).
        char source[32];
        std::snprintf(source, sizeof source, "/proc/self/fd/%d", fd);
        return ::linkat(AT_FDCWD, source, AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) == 0;
    }

    bool hasNoLink() const
    {
        struct stat now;
        return ::fstat(fd, &now) == 0 && now.st_nlink == 0;
    }
};

RunLock &runLock()
{
    static RunLock lock;
    return lock;
}

// Links the run's lock into the folder. Without the link the folder is only left behind
// after a kill, never taken for a dead run's.
void linkRunLock(const QString &folder)
{
    RunLock &lock = runLock();
    QMutexLocker locker(&lock.mutex);
    const QByteArray target = QFile::encodeName(QDir(folder).filePath(QString::fromLatin1(workFolderLockName)));
    bool linked = lock.fd >= 0 && lock.linkInto(target);
    // Once the last folder linking to it went, the file cannot get a name again: a new
    // one takes its place, as nothing refers to the old one any more.
    if (!linked && (lock.fd < 0 || (errno == ENOENT && lock.hasNoLink())))
        linked = lock.renew() && lock.linkInto(target);
    if (!linked)
        qCWarning(lcPlatform) << "the work folder has no run lock; a kill would leave it:" << folder;
}

} // namespace

bool isWorkFolderName(const QString &name)
{
    // The preview folders and the text-to-image folder carry their run's start time, in
    // the digits of the user's locale (Arabic-Indic ones too); QTemporaryDir adds six
    // letters or digits.
    static const QRegularExpression names(
        QStringLiteral("\\A(?:drawTime(?:Ico)?\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d-|MY\\d{4}-\\d\\d-\\d\\d_\\d\\d_\\d\\d_\\d\\d-"
                       "|upload_temp|varotesk-(?:job|estimate|sample)-)[A-Za-z0-9]{6}\\z"),
        QRegularExpression::UseUnicodePropertiesOption);
    return names.match(name).hasMatch();
}

std::unique_ptr<QTemporaryDir> makePrivateWorkFolder(const QString &prefix)
{
    // Qt gives an empty temporary path when TMPDIR names no folder; the template would
    // then be relative, and the folder would land in the current one.
    const QString temp = QDir::tempPath();
    if (temp.isEmpty() || !QDir::isAbsolutePath(temp))
        return nullptr;
    // QTemporaryDir creates the folder with mode 0700 and a random suffix.
    auto dir = std::make_unique<QTemporaryDir>(QDir(temp).filePath(prefix + QStringLiteral("XXXXXX")));
    if (!dir->isValid())
        return nullptr;
    linkRunLock(dir->path());
    return dir;
}

bool isThisRunsLock(const struct stat &file)
{
    RunLock &lock = runLock();
    QMutexLocker locker(&lock.mutex);
    return lock.fd >= 0 && file.st_dev == lock.identity.st_dev && file.st_ino == lock.identity.st_ino;
}

} // namespace Platform
