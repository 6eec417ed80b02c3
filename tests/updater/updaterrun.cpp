/*
 * Starts the updater as a child process, passes its test settings through environment variables,
 * and judges the run by its merged output and its exit status. The constructor launches the
 * program at once; the waiting methods then move what has arrived into one buffer, which waitFor
 * searches and steps parses. The free functions need no process: killPoints turns the step lists
 * of two earlier runs into places at which a later run can be stopped, and landingsOf reduces
 * those places to the kinds they cover.
 */
#include "updaterrun.h"

#include "updatescene.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

// Used both as the failStep of a kill point and as the prefix killPoints looks for in the undoing
// run, so it has to match the beginning of the step's text exactly.
const QString kUndoingFault = QStringLiteral("sync folder .");

namespace {
QString builtUpdaterOnPort()
{
    return qEnvironmentVariable("VAROTESK_TOLBRIN_ON_PORT");
}
} // namespace

UpdaterRun::UpdaterRun(const UpdateScene &scene, const QString &program, const Options &options)
{
    // The child inherits the test's own environment; this is how VAROTESK_FAKE_LOG, set by
    // UpdateScene::setUp, reaches it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VAROTESK_TEST_SERVICES", scene.services.base());
    environment.insert("VAROTESK_TEST_CA", scene.certs.caFile());
    environment.insert("QT_LOGGING_RULES", "varotesk.updater.debug=true");
    if (!options.programFolder.isEmpty())
        environment.insert("VAROTESK_TEST_PROGRAM_FOLDER", options.programFolder);
    if (options.killAtStep > 0)
        environment.insert("VAROTESK_TEST_KILL_AT_STEP", QString::number(options.killAtStep));
    if (!options.failStep.isEmpty())
        environment.insert("VAROTESK_TEST_FAIL_STEP", options.failStep);
    if (!options.pauses)
        environment.insert("VAROTESK_TEST_PAUSES", "off");
    m_process.setProcessEnvironment(environment);
    // One channel for both streams, so that readAll in collect gets standard error as well as
    // standard output.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(program.isEmpty() ? builtUpdaterOnPort() : program, {options.mode});
}

UpdaterRun::UpdaterRun(const UpdateScene &scene, const QString &program, const QString &mode)
    : UpdaterRun(scene, program, Options{mode, QString(), 0, QString(), true})
{
}

UpdaterRun::~UpdaterRun()
{
    // Ends a run that a failed check left going, so that it cannot go on changing the scene's
    // folders.
    m_process.kill();
    m_process.waitForFinished(10000);
}

bool UpdaterRun::waitFor(const QByteArray &text, int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The count covers the whole output since the start, not just what is new: to wait for a
    // second showing of a text, ask for 2.
    while (m_output.count(text) < count) {
        // Text can still be unread when the time is up or the process has ended, so the output is
        // collected once more before the answer is given.
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return collect(), m_output.count(text) >= count;
        // A short wait, so that the deadline and the end of the process are checked again soon
        // even when no output comes.
        m_process.waitForReadyRead(10);
        collect();
    }
    return true;
}

bool UpdaterRun::finish(int timeoutMs)
{
    // waitForFinished answers false for a process that has already ended.
    const bool ended = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
    collect();
    return ended && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

bool UpdaterRun::killedAtStep(int timeoutMs)
{
    const bool ended = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
    collect();
    // QProcess reports CrashExit for a program ended by a signal; one that exits by itself, with
    // whatever code, gives false here.
    return ended && m_process.exitStatus() == QProcess::CrashExit;
}

void UpdaterRun::waitForEnd(int timeoutMs)
{
    m_process.waitForFinished(timeoutMs);
    collect();
}

void UpdaterRun::kill()
{
    m_process.kill();
    m_process.waitForFinished(10000);
    collect();
}

QStringList UpdaterRun::steps() const
{
    QStringList steps;
    // With the multiline option ^ and $ match at each line, so "step 3: move a" between debug
    // lines yields "move a". The number is dropped, as the position in the list stands for it.
    static const QRegularExpression line(QStringLiteral("^step \\d+: (.*)$"), QRegularExpression::MultilineOption);
    auto it = line.globalMatch(QString::fromUtf8(m_output));
    while (it.hasNext())
        steps.append(it.next().captured(1));
    return steps;
}

QString landingName(Landing landing)
{
    switch (landing) {
    case Landing::BeforeMoves:
        return QStringLiteral("before any move");
    case Landing::BetweenMoves:
        return QStringLiteral("between moves");
    case Landing::AfterMoves:
        return QStringLiteral("after all moves");
    case Landing::RegistryWrite:
        return QStringLiteral("during the registry write");
    case Landing::AfterRecord:
        return QStringLiteral("after the version was recorded");
    case Landing::Undo:
        return QStringLiteral("during an undo");
    }
    return QString();
}

QList<KillPoint> killPoints(const QStringList &wholeRun, const QStringList &undoingRun)
{
    const auto firstOf = [](const QStringList &steps, const QString &kind) {
        for (int i = 0; i < steps.size(); ++i) {
            if (steps.at(i).startsWith(kind))
                return i;
        }
        // With -1 for no match the undo loop below starts at 0 and its test i > 0 stops it at
        // once, so no undo points are made. A match at index 4 starts it at 5, the first kill
        // being before step 6.
        return -1;
    };
    const auto lastOf = [](const QStringList &steps, const QString &kind) {
        for (int i = steps.size() - 1; i >= 0; --i) {
            if (steps.at(i).startsWith(kind))
                return i;
        }
        return -1;
    };
    const int firstMove = firstOf(wholeRun, QStringLiteral("move "));
    const int lastMove = lastOf(wholeRun, QStringLiteral("move "));
    const int firstRegistry = firstOf(wholeRun, QStringLiteral("registry "));
    const int lastRegistry = lastOf(wholeRun, QStringLiteral("registry "));
    QList<KillPoint> points;
    for (int i = 0; i < wholeRun.size(); ++i) {
        // A kill comes before its step, so the first step of a kind still belongs to the stage
        // before it. With moves at indexes 1 and 2 and registry steps at 4 and 5 of seven steps, 0
        // and 1 are BeforeMoves, 2 is BetweenMoves, 3 and 4 are AfterMoves, 5 is RegistryWrite and
        // 6 is AfterRecord.
        Landing landing = Landing::AfterRecord;
        if (i <= firstMove)
            landing = Landing::BeforeMoves;
        else if (i <= lastMove)
            landing = Landing::BetweenMoves;
        else if (i <= firstRegistry)
            landing = Landing::AfterMoves;
        else if (i <= lastRegistry)
            landing = Landing::RegistryWrite;
        // Indexes count from 0 and steps from 1, hence i + 1; the empty failStep means that no
        // step is made to fail.
        points.append({i + 1, QString(), wholeRun.at(i), landing});
    }
    // The undo begins after the failed step.
    for (int i = firstOf(undoingRun, kUndoingFault) + 1; i > 0 && i < undoingRun.size(); ++i)
        points.append({i + 1, kUndoingFault, undoingRun.at(i), Landing::Undo});
    return points;
}

QSet<Landing> landingsOf(const QList<KillPoint> &points)
{
    QSet<Landing> landings;
    for (const KillPoint &point : points)
        landings.insert(point.landing);
    return landings;
}
