#pragma once
#include <QString>

// Ending programs by name, as the Toolhelp snapshot with TerminateProcess and
// "taskkill /F /IM" did. Only processes whose executable lies in the program folder count;
// the caller itself and zombies never do.
namespace Platform {
// Process ids in ascending order whose executable is programFolder()/name.
QList<qint64> programProcesses(const QString &name);
// Ends the first such process with SIGKILL: 1 when it was ended or none runs, else 0.
int killFirstProgramProcess(const QString &name);
// Ends every such process and waits up to waitMs until they are gone; the count ended.
int killAllProgramProcesses(const QString &name, int waitMs = 5000);
}
