/*
 * Starts the converter as a child process, waits for it within time limits and turns the result
 * into an Outcome. Its started, finished and succeeded flags tell how far the run came, and its
 * text is "yes" on success or else the error. The process object is local to the call, so the
 * calling thread blocks until the run ends or is given up.
 */
#include "convertrunner.h"

#include "converterenvironment.h"
#include "converterpath.h"

#include <QFileInfo>
#include <QProcess>
#include <atomic>

namespace {
std::atomic<int> g_waitCapMs{0};

// Only ever shortens a wait: with a cap of 500, 30000 becomes 500 and 200 stays 200. A cap of 0
// changes nothing.
int capped(int waitMs)
{
    const int cap = g_waitCapMs.load();
    return (cap > 0 && waitMs > cap) ? cap : waitMs;
}
}

namespace ConvertRunner {

QString startFailureText(const QString &converter)
{
    const QFileInfo program(converter);
    QString reason;
    if (!program.exists())
        reason = QStringLiteral("the program is not installed");
    else if (!program.isFile() || !program.isExecutable())
        reason = QStringLiteral("the program is not executable");
    else
        reason = QStringLiteral("the program could not be run");
    return QStringLiteral("cannot start ") + converter + QStringLiteral(": ") + reason;
}

Outcome runForOutcome(const QStringList &arguments, int startWaitMs, int finishWaitMs,
                      const QString &workingDirectory)
{
    Outcome outcome;
    QProcess process;
    const QString converter = Platform::converterPath();
    process.setProcessEnvironment(Platform::converterEnvironment());
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(converter, arguments, QIODevice::ReadWrite);
    // Nothing is ever written to the converter: an empty input name must read end of
    // file at once rather than wait on our pipe until the finish wait runs out.
    process.closeWriteChannel();
    // Without a start wait, a failed start only shows up in the finish wait below.
    if (startWaitMs != kNoStartWait && !process.waitForStarted(capped(startWaitMs))) {
        outcome.text = process.error() == QProcess::FailedToStart ? startFailureText(converter)
                                                                  : process.errorString();
        return outcome;
    }
    outcome.started = true;
    if (!process.waitForFinished(capped(finishWaitMs))) {
        if (process.error() == QProcess::FailedToStart) {
            // Only possible without a start wait: it never ran.
            outcome.started = false;
            outcome.text = startFailureText(converter);
            return outcome;
        }
        // Taken before the kill, which would replace the timeout with a crash as the process
        // error.
        outcome.text = process.errorString();
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
        return outcome;
    }
    outcome.finished = true;
    outcome.exitCode = process.exitCode();
    // The exit code means nothing after a crash, so a normal exit is required as well.
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) {
        outcome.succeeded = true;
        outcome.text = QStringLiteral("yes");
        return outcome;
    }
    // May be empty when the converter failed without a message, so an empty text is no sign of
    // success.
    outcome.text = QString::fromLocal8Bit(process.readAllStandardError());
    return outcome;
}

QString run(const QStringList &arguments, int startWaitMs, int finishWaitMs, const QString &workingDirectory)
{
    return runForOutcome(arguments, startWaitMs, finishWaitMs, workingDirectory).text;
}

void setWaitCapForTesting(int maxWaitMs)
{
    // Read afresh for each wait, so it affects waits that begin later, in every thread; 0 lifts
    // the cap.
    g_waitCapMs.store(maxWaitMs);
}

} // namespace ConvertRunner
