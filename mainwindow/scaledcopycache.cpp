/*
 * Holds the bytes of one scaled picture in memory beside a key made of the source path, the
 * source's stamp, the size and the target's suffix. keep() fills it after a scaling run, and
 * copyTo() serves it while a freshly built key still equals the stored one. The caller stamps the
 * target before the run and passes that stamp to keep().
 */
#include "scaledcopycache.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

bool ScaledCopyCache::FileStamp::operator==(const FileStamp &other) const
{
    return exists == other.exists && device == other.device && inode == other.inode && bytes == other.bytes
        && modifiedNs == other.modifiedNs;
}

ScaledCopyCache::FileStamp ScaledCopyCache::FileStamp::of(const QString &path)
{
    FileStamp stamp;
    struct stat info;
    // A path that cannot be read as a regular file gives the default stamp; two such stamps are
    // equal.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return stamp;
    stamp.exists = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.bytes = info.st_size;
    // 5 s and 20 ns become 5000000020, so two writes within one second can still differ.
    stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return stamp;
}

bool ScaledCopyCache::Key::operator==(const Key &other) const
{
    return source == other.source && sourceStamp == other.sourceStamp && size == other.size && suffix == other.suffix;
}

ScaledCopyCache::Key ScaledCopyCache::keyFor(const QString &source, const QSize &size, const QString &target) const
{
    return Key{source, FileStamp::of(source), size, QFileInfo(target).suffix()};
}

bool ScaledCopyCache::copyTo(const QString &source, const QSize &size, const QString &target)
{
    // keyFor() stamps the source anew, so a source rewritten since keep() misses here.
    if (!m_valid || !(keyFor(source, size, target) == m_key))
        return false;
    QFile file(target);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(m_bytes) == m_bytes.size()
        && file.flush()) {
        file.close();
        return true;
    }
    // Not written whole (a full disk): the scaling run makes it instead.
    file.close();
    QFile::remove(target);
    return false;
}

void ScaledCopyCache::keep(const QString &source, const QSize &size, const QString &target,
                           const FileStamp &targetBefore)
{
    clear();
    const FileStamp written = FileStamp::of(target);
    // A failed run leaves target as it was, perhaps an older preview: never keep that.
    if (!written.exists || written.bytes == 0 || written == targetBefore)
        return;
    const Key key = keyFor(source, size, target);
    if (!key.sourceStamp.exists)
        return;
    QFile file(target);
    if (!file.open(QIODevice::ReadOnly))
        return;
    m_bytes = file.readAll();
    // Another length than the stamped one means target changed in between, or was not read whole.
    if (m_bytes.size() != written.bytes) {
        m_bytes.clear();
        return;
    }
    // Every earlier return leaves the cache empty, as clear() ran first.
    m_key = key;
    m_valid = true;
}

void ScaledCopyCache::clear()
{
    m_valid = false;
    m_bytes.clear();
    m_key = Key();
}
