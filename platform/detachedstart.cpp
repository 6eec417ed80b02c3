/*
 * Splits the parameters into arguments and starts the program without waiting for it, so the
 * result tells of the launch, not of how the program ends.
 */
#include "detachedstart.h"

#include "logcategories.h"

#include <QProcess>

namespace {
constexpr int kStarted = 42;
constexpr int kFileNotFound = 2;
}

namespace Platform {

int startDetached(const QString &program, const QString &parameters)
{
    const bool started = QProcess::startDetached(program, QProcess::splitCommand(parameters));
    qCDebug(lcPlatform) << "start" << program << started;
    return started ? kStarted : kFileNotFound;
}

} // namespace Platform
