/*
 * Makes ext4 images and mounts them by running mkfs.ext4, mount and umount as child processes. An
 * object owns at most one mount, whose point is kept in m_point; while that is empty, unmount()
 * does nothing. mount() drops an earlier mount first, and the destructor drops the last one, also
 * when a test returns early.
 */
#include "loopimage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

namespace {
bool run(const QString &program, const QStringList &arguments, QString *error)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A program that cannot start, runs past 60 s, crashes or exits with a code other than 0
    // counts as failed.
    const bool ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ok && error)
        *error = program + ' ' + arguments.join(' ') + ": " + QString::fromLocal8Bit(process.readAll()) + process.errorString();
    return ok;
}
} // namespace

LoopImage::~LoopImage()
{
    unmount();
}

QString LoopImage::unavailableReason()
{
    if (geteuid() != 0)
        return QStringLiteral("mounting an image through a loop device needs root");
    if (!QFileInfo::exists(QStringLiteral("/dev/loop-control")))
        return QStringLiteral("there are no loop devices (/dev/loop-control is missing)");
    for (const char *tool : {"mkfs.ext4", "mount", "umount"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool), {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}).isEmpty())
            return QStringLiteral("%1 is not installed (scripts/setup installs it)").arg(tool);
    }
    return QString();
}

bool LoopImage::create(const QString &path, int megabytes, QString *error)
{
    QFile image(path);
    // The cast comes first so the product is computed in 64 bits: 4096 megabytes gives 4294967296
    // bytes, too many for an int.
    if (!image.open(QIODevice::WriteOnly) || !image.resize(qint64(megabytes) * 1024 * 1024)) {
        *error = QStringLiteral("cannot make the image file ") + path;
        return false;
    }
    image.close();
    // -F is needed because the target is a regular file, not a block device.
    return run(QStringLiteral("mkfs.ext4"), {"-q", "-F", path}, error);
}

bool LoopImage::copy(const QString &from, const QString &to)
{
    // QFile::copy refuses to overwrite an existing file.
    QFile::remove(to);
    return QFile::copy(from, to);
}

bool LoopImage::mount(const QString &image, const QString &point, QString *error)
{
    unmount();
    QDir().mkpath(point);
    // "loop" sets the device to be freed when the file system is unmounted.
    if (!run(QStringLiteral("mount"), {"-t", "ext4", "-o", "loop", image, point}, error))
        return false;
    // Set after success, so a failed mount leaves nothing to unmount.
    m_point = point;
    return true;
}

void LoopImage::unmount()
{
    if (m_point.isEmpty())
        return;
    // A plain unmount brings everything to the image; a lazy one, when a program still
    // holds a file, does not wait for that.
    if (!run(QStringLiteral("umount"), {m_point}, nullptr))
        run(QStringLiteral("umount"), {"-l", m_point}, nullptr);
    m_point.clear();
}
