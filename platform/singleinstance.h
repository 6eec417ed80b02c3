#pragma once
#include <QLocalServer>
#include <QObject>
#include <QSharedMemory>

// One running instance per user: a shared-memory segment keyed by the application name
// holds the first instance's window id, and the first instance listens on a local socket
// named after that id. A second start sends the wake-up there and ends.
namespace Platform {

class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString &key, QObject *parent = nullptr);

    // True when this process is the first instance (it then listens for wake-ups).
    // A segment whose owner no longer answers counts as absent: this process takes over.
    bool claim(quint32 windowId);
    // Second instance: ask the first one to show its window. True when it was reached.
    bool wakeFirstInstance();

signals:
    void wakeRequested();

private:
    bool listen(quint32 windowId);
    QString serverName(quint32 windowId) const;
    quint32 storedWindowId();

    QString m_key;
    QSharedMemory m_segment;
    QLocalServer m_server;
};

} // namespace Platform
