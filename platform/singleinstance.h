#pragma once
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QSharedMemory>
#include <memory>

// One running instance per user: a shared-memory segment named by the application name
// holds the first instance's window id, and the first instance listens on a local socket
// named after that id. A second start sends the wake-up there and ends. The segment, its
// lock and the socket live in a per-user folder that does not depend on TMPDIR, so a
// start with another TMPDIR still finds the running instance.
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

    // The per-user folder of the guard: the runtime folder (XDG_RUNTIME_DIR) when it is
    // the user's own, else a private folder in the user's home. Empty when neither serves.
    static QString guardFolder();

signals:
    void wakeRequested();

private:
    bool listen(quint32 windowId);
    QString serverName(quint32 windowId) const;
    quint32 storedWindowId();
    void storeWindowId(quint32 windowId);
    // A fresh segment object: one whose create failed cannot attach any more.
    QSharedMemory &freshSegment();

    QString m_key;
    QString m_folder;
    QString m_segmentKey;
    std::unique_ptr<QSharedMemory> m_segment;
    // The segment's lock: a segment with a native key has no lock of its own.
    QLockFile m_lock;
    QLocalServer m_server;
};

} // namespace Platform
