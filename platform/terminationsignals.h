#pragma once
#include <QObject>

#include <csignal>

class QSocketNotifier;

namespace Platform {

// SIGTERM (a logout or shutdown), SIGINT and SIGHUP reach the program as a Qt signal in
// its event loop, so it can end as a close of its window ends it instead of dying with
// its work folders left behind. The handler itself only sends the signal's number into
// a socket pair; a notifier on the other end emits requested. A signal that comes before
// anything is connected to requested waits in the pair for the first connection, so none is
// lost while the window is being built.
//
// One object at a time per process: the handlers are process-wide. A second one made
// while the first lives is refused (isActive() false) and leaves the first working.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    // Puts back the handlers that were there before, unless the closing has begun.
    ~TerminationSignals() override;

    // False when the socket pair or a handler could not be set up, or when another object
    // already owns the handlers; the signals then keep their former handling.
    bool isActive() const { return m_active; }

    // The program is closing (its event loop has ended): from now until the process ends
    // these signals do nothing, so one cannot end it half-way through stopping its threads
    // and removing its folders. A handler stays installed rather than SIG_IGN, so programs
    // started from here still get the default handling.
    void ignoreFurtherSignals();

signals:
    void requested(int signalNumber);

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    void readPending();

    int m_sockets[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
    struct sigaction m_previous[3] = {};
    bool m_installed[3] = {};
    bool m_owner = false;
    bool m_active = false;
    bool m_ignoring = false;
};

} // namespace Platform
