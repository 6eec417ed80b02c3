#pragma once
#include <QString>
#include <QTemporaryDir>
#include <memory>

struct stat;

// Private work folders for temporary files: unpredictable names, mode 0700, removed
// with their owner. Nothing temporary ever lands in the current folder.
//
// Each holds a link named workFolderLockName to this run's lock: one file that the run
// keeps locked (flock) until it ends. A folder whose lock nobody holds belongs to a run
// that was killed, and the next start removes it (staleworkfolders.h).
namespace Platform {
// prefix becomes the start of the folder name inside the system's temporary folder; a
// killed run's folder is found again only when isWorkFolderName knows the name.
std::unique_ptr<QTemporaryDir> makePrivateWorkFolder(const QString &prefix);

// Whether name is one this program gives its work folders: a file named like the lock
// in someone else's folder does not make that folder ours.
bool isWorkFolderName(const QString &name);

extern const char workFolderLockName[];

// Whether the file described is this run's own lock.
bool isThisRunsLock(const struct stat &file);
}
