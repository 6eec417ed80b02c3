#include "convertrunner.h"

#include "converterpath.h"

#include <QProcess>
#include <atomic>

namespace {
std::atomic<int> g_waitCapMs{0};

int capped(int waitMs)
{
    const int cap = g_waitCapMs.load();
    return (cap > 0 && waitMs > cap) ? cap : waitMs;
}
}

namespace ConvertRunner {

QString run(const QStringList &arguments, int startWaitMs, int finishWaitMs)
{
    QProcess process;
    process.start(Platform::converterPath(), arguments, QIODevice::ReadWrite);
    if (startWaitMs != kNoStartWait && !process.waitForStarted(capped(startWaitMs)))
        return process.errorString();
    if (!process.waitForFinished(capped(finishWaitMs))) {
        const QString error = process.errorString();
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
        return error;
    }
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return QStringLiteral("yes");
    return QString::fromLocal8Bit(process.readAllStandardError());
}

void setWaitCapForTesting(int maxWaitMs)
{
    g_waitCapMs.store(maxWaitMs);
}

} // namespace ConvertRunner
