#pragma once
#include <QString>

// Moving a file over another, as MoveFileEx with MOVEFILE_REPLACE_EXISTING did.
namespace Platform {
// Renames from to to (same file system), replacing an existing file atomically. rename(2)
// keeps the moved file's own mode, so the moved file first takes the replaced file's
// mode bits. 0 on success, else the errno of the failed step.
int replaceFile(const QString &from, const QString &to);
}
