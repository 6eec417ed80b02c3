#pragma once
#include <QByteArray>
#include <QString>

// Small file, process and waiting helpers shared by the updater's parts.

// The file at relative, a path inside the program folder appDir.
QString under(const QString &appDir, const QString &relative);

// The path as the system's file calls take it.
QByteArray native(const QString &path);

// Makes the folder of a file path with its missing parents; true when it exists after.
bool makeParentFolder(const QString &filePath);

// The file's text, decoded as UTF-8, line ends kept; empty when it cannot be opened.
QString readTextFile(const QString &path);

// Waits ms milliseconds while the event loop keeps running, in steps of at most 100 ms.
void waitMs(int ms);

// Ends the first running program of that name from the program folder: 1 when it ended
// or none runs, 0 when it could not be ended.
int killProcessByName(const QString &name);

// The updater's fixed pauses (after ending a program, before a start, before the finish).
// Tests and the benchmark switch them off; the work itself stays the same.
int updaterPause(int ms);
void setUpdaterPausesEnabled(bool enabled);
