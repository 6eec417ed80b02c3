/*
 * Keeps one override path behind a mutex, so threads can set and read it at the same time; while
 * it is empty, converterPath falls back to the built-in constant.
 */
#include "converterpath.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
const char kDefaultConverter[] = "/usr/bin/convert";
QMutex g_mutex;
QString g_override;
}

namespace Platform {

QString converterPath()
{
    QMutexLocker lock(&g_mutex);
    return g_override.isEmpty() ? QString::fromLatin1(kDefaultConverter) : g_override;
}

QString defaultConverterPath()
{
    return QString::fromLatin1(kDefaultConverter);
}

void setConverterPath(const QString &path)
{
    QMutexLocker lock(&g_mutex);
    g_override = path;
}

} // namespace Platform
