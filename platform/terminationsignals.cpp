#include "terminationsignals.h"

#include <QMetaMethod>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace Platform {

namespace {

const int kSignals[3] = {SIGTERM, SIGINT, SIGHUP};

// The end the handler writes to; -1 when no object listens. Lock-free, so reading it is
// safe inside a signal handler.
std::atomic<int> g_writeEnd{-1};

// Only async-signal-safe calls here: one non-blocking write, errno kept as it was.
void onTerminationSignal(int number)
{
    const int saved = errno;
    const int fd = g_writeEnd.load();
    if (fd >= 0) {
        const char byte = static_cast<char>(number);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the descriptor without a lock");
    // Non-blocking, so a handler never waits on a full pair; not inherited by the converter.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, m_sockets) != 0)
        return;
    m_notifier = new QSocketNotifier(m_sockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);
    g_writeEnd.store(m_sockets[0]);

    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    m_active = true;
    for (int i = 0; i < 3; ++i) {
        m_installed[i] = ::sigaction(kSignals[i], &action, &m_previous[i]) == 0;
        m_active = m_active && m_installed[i];
    }
}

TerminationSignals::~TerminationSignals()
{
    // The former handlers first, so no handler writes to a descriptor closed below.
    for (int i = 0; i < 3; ++i) {
        if (m_installed[i])
            ::sigaction(kSignals[i], &m_previous[i], nullptr);
    }
    g_writeEnd.store(-1);
    for (int fd : m_sockets) {
        if (fd >= 0)
            ::close(fd);
    }
}

void TerminationSignals::connectNotify(const QMetaMethod &signal)
{
    if (m_notifier && signal == QMetaMethod::fromSignal(&TerminationSignals::requested))
        m_notifier->setEnabled(true);
}

void TerminationSignals::readPending()
{
    // Nobody listens yet: the numbers stay in the pair, and the notifier rests until a
    // connection wakes it instead of firing on them again and again.
    if (!isSignalConnected(QMetaMethod::fromSignal(&TerminationSignals::requested))) {
        m_notifier->setEnabled(false);
        return;
    }
    char numbers[16];
    for (;;) {
        const ssize_t count = ::read(m_sockets[1], numbers, sizeof numbers);
        if (count <= 0)
            return;
        for (ssize_t i = 0; i < count; ++i)
            emit requested(numbers[i]);
    }
}

} // namespace Platform
