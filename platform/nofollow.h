#pragma once
#include <QString>

// What lies at a path itself, looked at without following a symbolic link (lstat): a link
// is a link, wherever it points. Nothing found on disk is trusted to lead where it seems to.
namespace Platform {

struct EntryNoFollow
{
    enum Kind { Missing, RegularFile, Folder, Other, Unreadable };
    Kind kind = Missing; // Missing only when nothing is there (ENOENT)
    quint64 inode = 0;

    bool exists() const { return kind == RegularFile || kind == Folder || kind == Other; }
};

EntryNoFollow entryNoFollow(const QString &path);
// True when path itself is a regular file; a link to one is not.
bool isRegularFileNoFollow(const QString &path);

} // namespace Platform
