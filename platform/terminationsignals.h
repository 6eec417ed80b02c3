#pragma once
#include <QObject>

#include <csignal>

class QSocketNotifier;

namespace Platform {

// SIGTERM (a logout or shutdown), SIGINT and SIGHUP reach the program as a Qt signal in
// its event loop, so it can end as a close of its window ends it instead of dying with
// its work folders left behind. The handler itself only writes the signal's number into
// a socket pair; a notifier on the other end emits requested. A signal that comes before
// anything is connected to requested waits in the pair for the first connection, so none is
// lost while the window is being built. One object per process.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    // Puts back the handlers that were there before.
    ~TerminationSignals() override;

    // False when the socket pair or a handler could not be set up; the signals then keep
    // their former handling.
    bool isActive() const { return m_active; }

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
    bool m_active = false;
};

} // namespace Platform
