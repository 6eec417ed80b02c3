#include "programstart.h"

#include "detachedstart.h"
#include "folderway.h"
#include "logcategories.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int kFileNotFound = 2; // the shell's answer for a program it cannot start

// Adds the execute bits to the file itself: the open follows no link and waits for no
// FIFO, and what is changed is the regular file that was opened.
bool makeExecutable(const QString &path)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    bool done = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (done) {
        mode_t mode = info.st_mode & 07777;
        mode |= S_IXUSR;
        if (mode & S_IRGRP)
            mode |= S_IXGRP;
        if (mode & S_IROTH)
            mode |= S_IXOTH;
        done = mode == (info.st_mode & 07777) || fchmod(fd, mode) == 0;
    }
    close(fd);
    return done;
}
} // namespace

int startProgramInFolder(const QString &appDir, const QString &path, const QString &parameters)
{
    const QString prefix = appDir + QLatin1Char('/');
    if (!path.startsWith(prefix) || !folderWayIsReal(appDir, path.mid(prefix.size())) || !makeExecutable(path)) {
        qCDebug(lcUpdater) << "not started: no regular file reached through real folders of the program folder:" << path;
        return kFileNotFound;
    }
    return Platform::startDetached(path, parameters);
}
