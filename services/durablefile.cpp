#include "durablefile.h"

#include <QSaveFile>

#include <unistd.h>

bool writeDurably(const QString &path, const char *data, qint64 size, QFileDevice::Permissions permissions)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (permissions)
        file.setPermissions(permissions);
    if (file.write(data, size) != size || !file.flush() || fsync(file.handle()) != 0) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
