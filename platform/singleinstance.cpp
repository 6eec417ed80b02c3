/*
 * Decides whether this process is the first instance, and lets a later one wake the first. claim()
 * comes first: it creates the shared segment or attaches to it, then tries the socket named after
 * the stored window id. When that socket answers, claim() returns false with the segment still
 * attached, which wakeFirstInstance() needs to find the same socket. The first instance turns the
 * bytes it receives into wakeRequested.
 */
#include "singleinstance.h"

#include "logcategories.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QByteArray kWake("wake\n");
const int kReachTimeoutMs = 1000;
const int kLockWaitMs = 2000;

// A folder only this user can enter, as the runtime folder must be.
bool isPrivateFolder(const QString &path)
{
    struct stat info;
    // No permission bit for group or others may be set: 0700 & 077 is 0 and passes, 0750 & 077 is
    // 050 and is refused.
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}
} // namespace

namespace Platform {

QString SingleInstance::guardFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isPrivateFolder(runtime))
        return QDir(runtime).absolutePath();
    const QString home = QDir::homePath() + QStringLiteral("/.local/state/varotesk");
    if (!QDir().mkpath(home))
        return QString();
    // mkpath also succeeds on a folder that already exists, perhaps with a wider mode, so the mode
    // is narrowed before the check.
    QFile::setPermissions(home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return isPrivateFolder(home) ? home : QString();
}

SingleInstance::SingleInstance(const QString &key, QObject *parent)
    : QObject(parent)
    , m_key(key)
    , m_folder(guardFolder())
    , m_lock(QDir(m_folder).filePath(key + QStringLiteral(".lock")))
{
    if (!m_folder.isEmpty())
        m_segmentKey = QDir(m_folder).filePath(key + QStringLiteral(".segment"));
    else
        qCWarning(lcPlatform) << "no private folder for the single-instance guard";
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // The probe in claim() connects and sends nothing, so it does not bring up the
                // window.
                if (socket->readAll().contains("wake"))
                    emit wakeRequested();
            });
        }
    });
}

QSharedMemory &SingleInstance::freshSegment()
{
    m_segment = std::make_unique<QSharedMemory>();
    m_segment->setNativeKey(m_segmentKey);
    return *m_segment;
}

QString SingleInstance::serverName(quint32 windowId) const
{
    // A full path: a bare name would be placed in the temporary folder.
    return QDir(m_folder).filePath(QStringLiteral("%1-%2").arg(m_key).arg(windowId));
}

quint32 SingleInstance::storedWindowId()
{
    quint32 id = 0;
    // The wait is bounded, and the copy goes ahead with or without the lock; unlock is called only
    // when it was taken.
    const bool locked = m_lock.tryLock(kLockWaitMs);
    std::memcpy(&id, m_segment->constData(), sizeof id);
    if (locked)
        m_lock.unlock();
    return id;
}

void SingleInstance::storeWindowId(quint32 windowId)
{
    const bool locked = m_lock.tryLock(kLockWaitMs);
    std::memcpy(m_segment->data(), &windowId, sizeof windowId);
    if (locked)
        m_lock.unlock();
}

bool SingleInstance::listen(quint32 windowId)
{
    // The id is stored before listening because later starts build the socket's name from it.
    storeWindowId(windowId);
    const QString name = serverName(windowId);
    // A killed run leaves its socket file behind, and listening on that name would fail while it
    // is there.
    QLocalServer::removeServer(name);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    return m_server.listen(name);
}

bool SingleInstance::claim(quint32 windowId)
{
    if (m_folder.isEmpty())
        return true; // no guard at all: run alone
    if (freshSegment().create(sizeof(quint32), QSharedMemory::ReadWrite)) {
        listen(windowId);
        return true;
    }
    if (!freshSegment().attach(QSharedMemory::ReadWrite))
        return true; // no segment at all: run alone, unreachable by later starts
    QLocalSocket probe;
    // An existing segment does not prove a living owner; only an answering socket does.
    probe.connectToServer(serverName(storedWindowId()));
    if (probe.waitForConnected(kReachTimeoutMs)) {
        probe.abort();
        return false;
    }
    // The segment outlived its owner (it was killed): take it over.
    listen(windowId);
    return true;
}

bool SingleInstance::wakeFirstInstance()
{
    if (!m_segment || !m_segment->isAttached())
        return false;
    QLocalSocket socket;
    socket.connectToServer(serverName(storedWindowId()));
    if (!socket.waitForConnected(kReachTimeoutMs))
        return false;
    socket.write(kWake);
    // Without this wait the process could end before the message has left it.
    socket.waitForBytesWritten(kReachTimeoutMs);
    socket.disconnectFromServer();
    return true;
}

} // namespace Platform
