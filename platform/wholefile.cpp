/*
 * Writes through QSaveFile, which fills a temporary file and renames it over the target on commit.
 * Flushing, and for durable saves syncing, comes before the commit, so a write error shows while
 * the old file is still in place.
 */
#include "wholefile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>

namespace Platform {

bool commitWhole(QSaveFile &file)
{
    if (!file.flush()) {
        // After cancelWriting, commit only discards the temporary file.
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}

namespace {
bool syncOpened(const QString &path, int flags)
{
    const int fd = open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

bool saveWhole(const QString &path, const QByteArray &bytes, bool durably)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size() || (durably && (!file.flush() || fsync(file.handle()) != 0))) {
        file.cancelWriting();
        file.commit();
        return false;
    }
    // The folder is synced last because the rename changes its entries; if that sync fails, the
    // result is false although the new file is already in place.
    return commitWhole(file) && (!durably || syncFolder(QFileInfo(path).absolutePath()));
}
} // namespace

bool saveWhole(const QString &path, const QByteArray &bytes)
{
    return saveWhole(path, bytes, false);
}

bool saveWholeDurably(const QString &path, const QByteArray &bytes)
{
    return saveWhole(path, bytes, true);
}

bool syncFile(const QString &path)
{
    return syncOpened(path, O_RDONLY | O_NOFOLLOW);
}

bool syncFolder(const QString &folder)
{
    return syncOpened(folder, O_RDONLY | O_DIRECTORY);
}

} // namespace Platform
