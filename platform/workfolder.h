#pragma once
#include <QString>
#include <QTemporaryDir>
#include <memory>

// Private work folders for temporary files: unpredictable names, mode 0700, removed
// with their owner. Nothing temporary ever lands in the current folder.
namespace Platform {
// prefix becomes the start of the folder name inside the system's temporary folder.
std::unique_ptr<QTemporaryDir> makePrivateWorkFolder(const QString &prefix);
}
