/*
 * Keeps one process-wide hook behind a mutex, so swaps and calls never overlap.
 */
#include "updatesteps.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex g_mutex;
UpdateStepHook g_hook;
} // namespace

void setUpdateStepHook(UpdateStepHook hook)
{
    QMutexLocker lock(&g_mutex);
    g_hook = std::move(hook);
}

bool updateStep(const QString &kind, const QString &path)
{
    // Held while the hook runs, so the hook must not call either function.
    QMutexLocker lock(&g_mutex);
    return !g_hook || g_hook(kind + QLatin1Char(' ') + path);
}
