/*
 * Answers the override while one is set and otherwise the running executable's directory; one
 * mutex guards the override against use from several threads.
 */
#include "programfolder.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex g_mutex;
QString g_override;
}

namespace Platform {

QString programFolder()
{
    QMutexLocker lock(&g_mutex);
    if (!g_override.isEmpty())
        return g_override;
    return QCoreApplication::applicationDirPath();
}

void setProgramFolder(const QString &path)
{
    QMutexLocker lock(&g_mutex);
    g_override = path;
}

} // namespace Platform
