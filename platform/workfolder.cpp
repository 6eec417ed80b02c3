#include "workfolder.h"

#include <QDir>

namespace Platform {

std::unique_ptr<QTemporaryDir> makePrivateWorkFolder(const QString &prefix)
{
    // Qt gives an empty temporary path when TMPDIR names no folder; the template would
    // then be relative, and the folder would land in the current one.
    const QString temp = QDir::tempPath();
    if (temp.isEmpty() || !QDir::isAbsolutePath(temp))
        return nullptr;
    // QTemporaryDir creates the folder with mode 0700 and a random suffix.
    auto dir = std::make_unique<QTemporaryDir>(QDir(temp).filePath(prefix + QStringLiteral("XXXXXX")));
    if (!dir->isValid())
        return nullptr;
    return dir;
}

} // namespace Platform
