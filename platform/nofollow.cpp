/*
 * Classifies a path with lstat, which looks at the entry itself, so a symbolic link comes out as
 * Other even when it points to a regular file.
 */
#include "nofollow.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace Platform {

EntryNoFollow entryNoFollow(const QString &path)
{
    struct stat info;
    // Only ENOENT means missing; another error, such as a parent folder without access, gives
    // Unreadable.
    if (lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {errno == ENOENT ? EntryNoFollow::Missing : EntryNoFollow::Unreadable, 0};
    const EntryNoFollow::Kind kind = S_ISREG(info.st_mode) ? EntryNoFollow::RegularFile
        : S_ISDIR(info.st_mode)                            ? EntryNoFollow::Folder
                                                           : EntryNoFollow::Other;
    return {kind, quint64(info.st_ino)};
}

bool isRegularFileNoFollow(const QString &path)
{
    return entryNoFollow(path).kind == EntryNoFollow::RegularFile;
}

} // namespace Platform
