/*
 * Writes the bytes to a temporary file beside the target, syncs it and renames it over the target,
 * so a reader sees either the old file or the whole new one.
 */
#include "durablefile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>

bool writeDurably(const QString &path, const char *data, qint64 size, QFileDevice::Permissions permissions)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (permissions)
        file.setPermissions(permissions);
    // The sync comes before commit(): a rename that reached the disk ahead of the bytes could
    // leave an empty file after a power cut.
    if (file.write(data, size) != size || !file.flush() || fsync(file.handle()) != 0) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    // The rename itself reaches the disk with its folder.
    const int folder = open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}
