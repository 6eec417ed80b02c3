#include "renamenoreplace.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Platform {

QString renameWithoutReplace(const QString &from, const QString &to, bool *targetTaken)
{
    if (targetTaken)
        *targetTaken = false;
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return QString();
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // A file system without the flag: a hard link fails just as surely on a taken name.
        if (::link(source.constData(), target.constData()) == 0) {
            ::unlink(source.constData());
            return QString();
        }
        error = errno;
    }
    if (targetTaken)
        *targetTaken = error == EEXIST;
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace Platform
