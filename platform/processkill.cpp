/*
 * Finds running programs by scanning /proc and ends them with SIGKILL. A process matches when its
 * exe link leads to the program folder's canonical path plus the given name, so a program of the
 * same name elsewhere is left alone. Both kill functions start from a new scan by
 * programProcesses, and the one that waits polls the state letter until it shows the end.
 */
#include "processkill.h"

#include "logcategories.h"
#include "programfolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The state letter of /proc/<pid>/stat, after the parenthesised command name.
char processState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The command name may itself hold spaces and parentheses, so the last one counts: in "7 (a)
    // b) S 1" it is followed by a space and then S, two places on.
    const int close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() ? line.at(close + 2) : 0;
}

bool isAlive(qint64 pid)
{
    const char state = processState(pid);
    return state != 0 && state != 'Z' && state != 'X';
}

// The executable's path; a file replaced while the program runs reads " (deleted)".
QString executablePath(qint64 pid)
{
    QString path = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    const QString deleted = QStringLiteral(" (deleted)");
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    return path;
}

} // namespace

namespace Platform {

QList<qint64> programProcesses(const QString &name)
{
    QList<qint64> found;
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return found;
    // The kernel reports exe links with symbolic links resolved, so the folder must be resolved
    // too or nothing would match. A folder that does not exist gives an empty path.
    const QString folder = QFileInfo(programFolder()).canonicalFilePath();
    if (folder.isEmpty())
        return found;
    const QString wanted = folder + QLatin1Char('/') + name;
    const qint64 self = getpid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        // Entries such as "self" or "meminfo" are no numbers and drop out here.
        if (!ok || pid == self || !isAlive(pid))
            continue;
        if (executablePath(pid) == wanted)
            found.append(pid);
    }
    std::sort(found.begin(), found.end());
    return found;
}

int killFirstProgramProcess(const QString &name)
{
    const QList<qint64> processes = programProcesses(name);
    if (processes.isEmpty())
        return 1;
    const bool ended = kill(static_cast<pid_t>(processes.first()), SIGKILL) == 0;
    qCDebug(lcPlatform) << "kill" << name << processes.first() << ended;
    return ended ? 1 : 0;
}

int killAllProgramProcesses(const QString &name, int waitMs)
{
    const QList<qint64> processes = programProcesses(name);
    int ended = 0;
    for (qint64 pid : processes) {
        if (kill(static_cast<pid_t>(pid), SIGKILL) == 0)
            ++ended;
    }
    // Like taskkill, return once they are gone (a parent may still have to reap them).
    QDeadlineTimer deadline(waitMs);
    // All processes share one deadline, so the whole wait is bounded by waitMs, not each process's
    // part of it.
    for (qint64 pid : processes) {
        while (isAlive(pid) && !deadline.hasExpired())
            QThread::msleep(10);
    }
    return ended;
}

} // namespace Platform
