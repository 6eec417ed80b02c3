#include "workfolder.h"

#include <QDir>

namespace Platform {

std::unique_ptr<QTemporaryDir> makePrivateWorkFolder(const QString &prefix)
{
    // QTemporaryDir creates the folder with mode 0700 and a random suffix.
    auto dir = std::make_unique<QTemporaryDir>(QDir::temp().filePath(prefix + QStringLiteral("XXXXXX")));
    if (!dir->isValid())
        return nullptr;
    return dir;
}

} // namespace Platform
