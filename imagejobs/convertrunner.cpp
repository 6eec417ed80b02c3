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

Outcome runForOutcome(const QStringList &arguments, int startWaitMs, int finishWaitMs)
{
    Outcome outcome;
    QProcess process;
    process.start(Platform::converterPath(), arguments, QIODevice::ReadWrite);
    // Nothing is ever written to the converter: an empty input name must read end of
    // file at once rather than wait on our pipe until the finish wait runs out.
    process.closeWriteChannel();
    if (startWaitMs != kNoStartWait && !process.waitForStarted(capped(startWaitMs))) {
        outcome.text = process.errorString();
        return outcome;
    }
    outcome.started = true;
    if (!process.waitForFinished(capped(finishWaitMs))) {
        outcome.text = process.errorString();
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
        return outcome;
    }
    outcome.finished = true;
    outcome.exitCode = process.exitCode();
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) {
        outcome.succeeded = true;
        outcome.text = QStringLiteral("yes");
        return outcome;
    }
    outcome.text = QString::fromLocal8Bit(process.readAllStandardError());
    return outcome;
}

QString run(const QStringList &arguments, int startWaitMs, int finishWaitMs)
{
    return runForOutcome(arguments, startWaitMs, finishWaitMs).text;
}

void setWaitCapForTesting(int maxWaitMs)
{
    g_waitCapMs.store(maxWaitMs);
}

} // namespace ConvertRunner
