#pragma once
// How many TCP connections to a loopback port stand established on this machine, read
// from /proc: a test waits on it to know that a client's request is under way while the
// server stalls (the stand-in logs a request only once it answers).
#include <QByteArray>
#include <QFile>

inline int establishedConnectionsTo(int port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray remote = "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    int count = 0;
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // sl, local address, remote address, state ("01": established), ...
        if (fields.size() > 3 && fields.at(2) == remote && fields.at(3) == "01")
            ++count;
    }
    return count;
}
