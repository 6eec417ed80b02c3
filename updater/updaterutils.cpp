/*
 * Small helpers for paths, folders, text files, ending processes and waiting; the one state they
 * share is the switch for the fixed pauses.
 */
#include "updaterutils.h"

#include "logcategories.h"
#include "processkill.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>

namespace {
// Atomic, so one thread can set the switch while another asks for a pause.
std::atomic<bool> g_pausesEnabled{true};
}

QString under(const QString &appDir, const QString &relative)
{
    return appDir + QLatin1Char('/') + relative;
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

bool makeParentFolder(const QString &filePath)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    if (QFileInfo(folder).isDir()) {
        qCDebug(lcUpdater) << "Directory already exists:" << folder;
        return true;
    }
    if (QDir().mkpath(folder)) {
        qCDebug(lcUpdater) << "Directory created:" << folder;
        return true;
    }
    qCDebug(lcUpdater) << "Failed to create directory:" << folder;
    return false;
}

QString readTextFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QString text;
    // Lines end at a line feed, a byte that never occurs inside a multi-byte UTF-8 character, so
    // decoding line by line splits none.
    while (!file.atEnd())
        text += QString::fromUtf8(file.readLine());
    return text;
}

void waitMs(int ms)
{
    // A monotonic deadline: a wait across midnight or a clock change still lasts ms.
    const QDeadlineTimer deadline(ms);
    // The limit of a round shrinks near the end: 100 with 250 ms left, 30 with 30 ms left.
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, int(qMin<qint64>(100, deadline.remainingTime())));
}

int killProcessByName(const QString &name)
{
    return Platform::killFirstProgramProcess(name);
}

int updaterPause(int ms)
{
    return g_pausesEnabled ? ms : 0;
}

void setUpdaterPausesEnabled(bool enabled)
{
    g_pausesEnabled = enabled;
}
