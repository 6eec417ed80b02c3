#include "terminationsignals.h"

#include "logcategories.h"

#include <QMetaMethod>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Platform {

namespace {

const int kSignals[3] = {SIGTERM, SIGINT, SIGHUP};

// The end the handler sends to; -1 when nothing listens or the closing has begun.
// Lock-free, so reading it is safe inside a signal handler.
std::atomic<int> g_writeEnd{-1};
// Handlers running right now (on any thread): the pair is closed only when none is.
std::atomic<int> g_inHandler{0};
// Whether an object owns the handlers.
std::atomic<bool> g_owned{false};

// Only async-signal-safe calls here: one send that neither blocks nor raises SIGPIPE,
// errno kept as it was.
void onTerminationSignal(int number)
{
    g_inHandler.fetch_add(1);
    const int saved = errno;
    const int fd = g_writeEnd.load();
    if (fd >= 0) {
        const char byte = static_cast<char>(number);
        [[maybe_unused]] const ssize_t sent = ::send(fd, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    errno = saved;
    g_inHandler.fetch_sub(1);
}

bool installHandler(int number, struct sigaction *previous)
{
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(number, &action, previous) == 0;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the descriptor without a lock");
    static_assert(std::atomic<bool>::is_always_lock_free, "the owner flag is read without a lock");
    if (g_owned.exchange(true)) {
        qCCritical(lcPlatform) << "a second TerminationSignals was refused: the first one keeps the handlers";
        Q_ASSERT_X(false, "TerminationSignals", "one object at a time per process");
        return;
    }
    m_owner = true;
    // Non-blocking, so a handler never waits on a full pair; not inherited by the converter.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, m_sockets) != 0)
        return;
    m_notifier = new QSocketNotifier(m_sockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);
    g_writeEnd.store(m_sockets[0]);

    m_active = true;
    for (int i = 0; i < 3; ++i) {
        m_installed[i] = installHandler(kSignals[i], &m_previous[i]);
        m_active = m_active && m_installed[i];
    }
}

TerminationSignals::~TerminationSignals()
{
    if (!m_owner)
        return;
    // The former handlers first, then no handler may still be sending: only then are the
    // descriptors closed, so none is sent to after its number was given to another file.
    if (!m_ignoring) {
        for (int i = 0; i < 3; ++i) {
            if (m_installed[i])
                ::sigaction(kSignals[i], &m_previous[i], nullptr);
        }
    }
    g_writeEnd.store(-1);
    while (g_inHandler.load() != 0)
        sched_yield();
    for (int fd : m_sockets) {
        if (fd >= 0)
            ::close(fd);
    }
    g_owned.store(false);
}

void TerminationSignals::ignoreFurtherSignals()
{
    if (!m_owner)
        return;
    m_ignoring = true;
    // The handler stays and sends nothing any more; what already waits in the pair is
    // never read, since the notifier rests too.
    g_writeEnd.store(-1);
    if (m_notifier)
        m_notifier->setEnabled(false);
    // A handler that could not be installed at the start is tried again, for the closing.
    for (int i = 0; i < 3; ++i) {
        if (!m_installed[i])
            m_installed[i] = installHandler(kSignals[i], &m_previous[i]);
    }
}

void TerminationSignals::connectNotify(const QMetaMethod &signal)
{
    if (m_notifier && !m_ignoring && signal == QMetaMethod::fromSignal(&TerminationSignals::requested))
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
