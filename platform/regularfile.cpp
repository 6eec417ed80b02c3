/*
 * Opens files by descriptor and copies from that open descriptor, so the file that was checked is
 * also the one that is read. copyRegularFile joins the two steps: openRegularFile checks the
 * source, then copyToNewFile moves the data in blocks.
 */
#include "regularfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {
std::function<void(const QString &)> &beforeOpen()
{
    static std::function<void(const QString &)> hook;
    return hook;
}
} // namespace

void setBeforeOpenForTesting(std::function<void(const QString &path)> hook)
{
    beforeOpen() = std::move(hook);
}

std::unique_ptr<QFile> openRegularFile(const QString &path)
{
    if (path.isEmpty())
        return nullptr;
    if (beforeOpen())
        beforeOpen()(path);
    const QByteArray name = QFile::encodeName(path);
    int fd = -1;
    // A signal can interrupt the open before it is done; only that error is worth another try.
    do {
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return nullptr;
    struct stat status {};
    const int flags = ::fcntl(fd, F_GETFL);
    // Reads of a regular file never wait anyway; the flag goes so the reader sees an
    // ordinary file.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0
        || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    // From a successful open on, the QFile owns the descriptor and closes it; until then each way
    // out has to close it by hand.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

bool copyToNewFile(QIODevice &from, const QString &target)
{
    QFile to(target);
    if (!to.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    bool whole = true;
    // An empty block before the end means a failed read and stops the loop. A source of 2.5 MiB
    // takes three rounds, and an empty one takes none and leaves an empty target.
    while (whole && !from.atEnd()) {
        const QByteArray block = from.read(1 << 20);
        whole = !block.isEmpty() && to.write(block) == block.size();
    }
    // Buffered bytes can still fail to reach the disk, so they are flushed before success is
    // answered.
    whole = whole && to.flush();
    if (!whole)
        to.remove();
    return whole;
}

bool copyRegularFile(const QString &source, const QString &target)
{
    const auto from = openRegularFile(source);
    return from && copyToNewFile(*from, target);
}

} // namespace Platform
