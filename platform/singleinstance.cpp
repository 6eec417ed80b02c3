#include "singleinstance.h"

#include <QLocalSocket>
#include <cstring>
#include <unistd.h>

namespace {
const QByteArray kWake("wake\n");
const int kReachTimeoutMs = 1000;
}

namespace Platform {

SingleInstance::SingleInstance(const QString &key, QObject *parent)
    : QObject(parent)
    , m_key(key)
    , m_segment(key)
{
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().contains("wake"))
                    emit wakeRequested();
            });
        }
    });
}

QString SingleInstance::serverName(quint32 windowId) const
{
    return QStringLiteral("%1-%2-%3").arg(m_key).arg(::getuid()).arg(windowId);
}

quint32 SingleInstance::storedWindowId()
{
    quint32 id = 0;
    m_segment.lock();
    std::memcpy(&id, m_segment.constData(), sizeof id);
    m_segment.unlock();
    return id;
}

bool SingleInstance::listen(quint32 windowId)
{
    m_segment.lock();
    std::memcpy(m_segment.data(), &windowId, sizeof windowId);
    m_segment.unlock();
    const QString name = serverName(windowId);
    QLocalServer::removeServer(name);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    return m_server.listen(name);
}

bool SingleInstance::claim(quint32 windowId)
{
    if (m_segment.create(sizeof(quint32), QSharedMemory::ReadWrite)) {
        listen(windowId);
        return true;
    }
    if (!m_segment.attach(QSharedMemory::ReadWrite))
        return true; // no segment at all: run alone, unreachable by later starts
    QLocalSocket probe;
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
    QLocalSocket socket;
    socket.connectToServer(serverName(storedWindowId()));
    if (!socket.waitForConnected(kReachTimeoutMs))
        return false;
    socket.write(kWake);
    socket.waitForBytesWritten(kReachTimeoutMs);
    socket.disconnectFromServer();
    return true;
}

} // namespace Platform
