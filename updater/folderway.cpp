/*
 * Walks a path component by component below a root and judges each entry itself, never its link
 * target; both walks stop at the first missing entry, since nothing can lie beneath it.
 */
#include "folderway.h"

#include "nofollow.h"

#include <QFile>
#include <QStringList>

#include <unistd.h>

namespace {
enum class Kind { Missing, Folder, Other };

Kind kindOf(const QString &path)
{
    const Platform::EntryNoFollow entry = Platform::entryNoFollow(path);
    if (!entry.exists())
        return Kind::Missing;
    return entry.kind == Platform::EntryNoFollow::Folder ? Kind::Folder : Kind::Other;
}
} // namespace

bool folderWayIsReal(const QString &root, const QString &relativePath)
{
    const QStringList parts = relativePath.split(QLatin1Char('/'));
    QString path = root;
    // The bound leaves out the last component: "temp/a/x" checks temp and temp/a, and a bare "x"
    // checks nothing and passes.
    for (int i = 0; i + 1 < parts.size(); ++i) {
        path += QLatin1Char('/') + parts.at(i);
        const Kind kind = kindOf(path);
        if (kind == Kind::Missing)
            return true;
        if (kind == Kind::Other)
            return false;
    }
    return true;
}

bool clearStagingWay(const QString &appDir, const QString &relativePath)
{
    const QStringList parts = relativePath.split(QLatin1Char('/'));
    QString path = appDir;
    for (int i = 0; i < parts.size(); ++i) {
        path += QLatin1Char('/') + parts.at(i);
        const Kind kind = kindOf(path);
        const bool last = i + 1 == parts.size();
        if (kind == Kind::Missing)
            return true;
        if (kind == Kind::Folder) {
            if (last)
                return false;
            continue;
        }
        if (unlink(QFile::encodeName(path).constData()) != 0)
            return false;
        // unlink took away the link itself, not what it points to, so nothing remains below this
        // component to look at.
        if (!last)
            return true;
    }
    return true;
}
