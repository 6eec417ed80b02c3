/*
 * Gives the source the mode of an existing regular target and then renames it, so the new file is
 * never visible under the target name with another mode.
 */
#include "filereplace.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

int replaceFile(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    struct stat replaced;
    if (stat(target.constData(), &replaced) == 0 && S_ISREG(replaced.st_mode)) {
        // O_NOFOLLOW makes a source that is a symbolic link fail here.
        const int fd = open(source.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return errno;
        const int changed = fchmod(fd, replaced.st_mode & 07777);
        // Saved first because close may change errno.
        const int error = errno;
        close(fd);
        if (changed != 0)
            return error;
    }
    if (rename(source.constData(), target.constData()) != 0)
        return errno;
    return 0;
}

} // namespace Platform
