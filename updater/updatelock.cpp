/*
 * Takes a folder's exclusive flock by polling it without blocking until a deadline, and gives it
 * up by closing the descriptor.
 */
#include "updatelock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
constexpr int kPollMs = 20;
}

UpdateLock::~UpdateLock()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool UpdateLock::acquire(const QString &folder, int waitMs)
{
    if (m_fd < 0)
        m_fd = open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        return false;
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        // The lock is tried before the deadline is looked at, so a waitMs of 0 still makes one
        // attempt.
        if (flock(m_fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired())
            break;
        QThread::msleep(kPollMs);
    }
    close(m_fd);
    m_fd = -1;
    return false;
}
