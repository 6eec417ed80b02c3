/*
 * Deletes a path without following symbolic links: a link or plain file is unlinked by name, while
 * a folder is opened, emptied depth first through folder descriptors and then removed. A failed
 * removal does not stop the walk; it only turns the result false.
 */
#include "treeremoval.h"

#include "nofollow.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {
namespace {
// Empties the folder open as fd; every entry is looked at without following it.
bool emptyFolder(int fd)
{
    // On success the stream takes over fd, and closedir closes it; only a failed fdopendir leaves
    // it to be closed by hand.
    DIR *folder = fdopendir(fd);
    if (!folder) {
        close(fd);
        return false;
    }
    bool whole = true;
    while (dirent *entry = readdir(folder)) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        struct stat info;
        if (fstatat(dirfd(folder), name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            const int child = openat(dirfd(folder), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // whole comes last, so an earlier failure never skips emptying this child.
            whole = child >= 0 && emptyFolder(child) && whole;
            whole = unlinkat(dirfd(folder), name, AT_REMOVEDIR) == 0 && whole;
        } else {
            whole = unlinkat(dirfd(folder), name, 0) == 0 && whole;
        }
    }
    closedir(folder);
    return whole;
}
} // namespace

bool removeTreeNoFollow(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const EntryNoFollow entry = entryNoFollow(path);
    if (!entry.exists())
        return entry.kind == EntryNoFollow::Missing;
    if (entry.kind != EntryNoFollow::Folder)
        return unlink(native.constData()) == 0;
    const int fd = open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || !emptyFolder(fd))
        return false;
    return rmdir(native.constData()) == 0;
}
} // namespace Platform
