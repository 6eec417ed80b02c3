#include "staleworkfolders.h"

#include "logcategories.h"
#include "treeremoval.h"
#include "workfolder.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

// Closes a descriptor when it goes out of scope.
struct Descriptor
{
    explicit Descriptor(int value) : fd(value) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    const int fd;
};

QList<QByteArray> entryNames(int folder)
{
    QList<QByteArray> names;
    const int listed = ::dup(folder);
    if (listed < 0)
        return names;
    DIR *entries = ::fdopendir(listed);
    if (!entries) {
        ::close(listed);
        return names;
    }
    while (const dirent *entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(entries);
    return names;
}

// Removes name in temp when it is a dead run's work folder; its lock is held meanwhile,
// so two starts never work on the same folder.
bool removeWhenStale(int temp, const QString &tempPath, const QByteArray &name)
{
    if (!isWorkFolderName(QFile::decodeName(name)))
        return false;
    const uid_t user = ::geteuid();
    struct stat folderInfo;
    if (::fstatat(temp, name.constData(), &folderInfo, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(folderInfo.st_mode)
        || folderInfo.st_uid != user)
        return false;
    const Descriptor folder(::openat(temp, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.fd < 0)
        return false;
    // Non-blocking, so a FIFO in the lock's place cannot hold the start.
    const Descriptor lock(::openat(folder.fd, workFolderLockName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat lockInfo;
    if (lock.fd < 0 || ::fstat(lock.fd, &lockInfo) != 0 || !S_ISREG(lockInfo.st_mode) || lockInfo.st_uid != user
        || isThisRunsLock(lockInfo))
        return false;
    // Whoever holds the lock lives; only a lock nobody holds marks a dead run.
    if (::flock(lock.fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    return removeTreeNoFollow(tempPath + QLatin1Char('/') + QFile::decodeName(name));
}

} // namespace

int removeStaleWorkFolders()
{
    const QString tempPath = QDir::tempPath();
    if (tempPath.isEmpty() || !QDir::isAbsolutePath(tempPath))
        return 0;
    const Descriptor temp(::open(QFile::encodeName(tempPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (temp.fd < 0)
        return 0;
    int removed = 0;
    for (const QByteArray &name : entryNames(temp.fd)) {
        if (removeWhenStale(temp.fd, tempPath, name))
            ++removed;
    }
    if (removed > 0)
        qCDebug(lcPlatform) << "removed" << removed << "work folders of runs that were killed";
    return removed;
}

} // namespace Platform
