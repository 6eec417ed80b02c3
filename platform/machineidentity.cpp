/*
 * Hashes the content of the machine id file behind a fixed salt and formats the first 12 digest
 * bytes as three decimal numbers, so the same id gives the same identity on each run. The path
 * override is shared under a mutex.
 */
#include "machineidentity.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QtEndian>

namespace {
const char kDefaultMachineIdPath[] = "/etc/machine-id";
// Keeps the derived numbers specific to this product: other programs hashing the same
// machine id get unrelated values.
const char kProductSalt[] = "Varotesk device identity/1:";
QMutex g_mutex;
QString g_override;

QString machineIdPath()
{
    QMutexLocker lock(&g_mutex);
    return g_override.isEmpty() ? QString::fromLatin1(kDefaultMachineIdPath) : g_override;
}
} // namespace

namespace Platform {

QString machineAccountSid()
{
    QFile file(machineIdPath());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Trimming keeps a final newline from changing the hash, and a file of white space alone
    // counts as empty.
    const QByteArray id = file.read(4096).trimmed();
    if (id.isEmpty())
        return QString();
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray(kProductSalt) + id, QCryptographicHash::Sha256);
    const auto *bytes = reinterpret_cast<const uchar *>(digest.constData());
    // A fixed byte order makes the numbers the same on every processor: bytes 0, 0, 1, 2 read as
    // 258.
    return QStringLiteral("S-1-5-21-%1-%2-%3")
        .arg(qFromBigEndian<quint32>(bytes))
        .arg(qFromBigEndian<quint32>(bytes + 4))
        .arg(qFromBigEndian<quint32>(bytes + 8));
}

void setMachineIdPath(const QString &path)
{
    QMutexLocker lock(&g_mutex);
    g_override = path;
}

} // namespace Platform
