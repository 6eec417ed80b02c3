#pragma once
#include <QJsonObject>
#include <QList>
#include <QString>

// One file of an update, built from one file object of an appFiles answer.
struct FileEntry
{
    int closeFlag = 0;     // 1 when "closeProcess" names a program to end first
    QString closeName;     // that program's bare name in the program folder
    int startFlag = 0;     // 1 when "startProcess" names a program to start afterwards
    QString startPath;     // program folder + "startProcess"
    QString openCommand;   // its parameters
    QString downloadUrl;
    QString stagingPath;   // program folder + "/temp" + "installPath"
    int killResult = 0;
    int downloadResult = 0;
    int startResult = 0;
};
using FileEntryList = QList<FileEntry>;

// The entry for a file object; appDir is the program folder with forward slashes.
FileEntry makeFileEntry(const QJsonObject &file, const QString &appDir);

// A path sent by the service: "/" and then a relative path whose components are neither
// empty, "." nor "..", without "\", ":" or NUL. Checked on the raw text, since cleaning
// would quietly resolve "/a/../b".
bool isConfinedServicePath(const QString &raw);

// A confined service path that names none of the updater's own state: registry.ini,
// anything under temp/, or a name beginning with the staging folder's reserved prefix.
bool isInstallPath(const QString &raw);

// Where the entry's file goes: its staging path without the "/temp" after the program
// folder. Empty when the staging path does not lie confined inside appDir/temp, or when
// it is no install path.
QString installTarget(const FileEntry &entry, const QString &appDir);
// True when the start path is empty or confined inside appDir, away from the updater's
// own state.
bool startPathConfined(const FileEntry &entry, const QString &appDir);
