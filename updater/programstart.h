#pragma once
#include <QString>

// Starts a program that an update names, given as a path inside the program folder appDir.
// It is reached through real folders only and must be a regular file itself, not a link:
// otherwise it is neither made executable nor started. A program that is started gets its
// execute bits where it can be read. Answers as Platform::startDetached does.
int startProgramInFolder(const QString &appDir, const QString &path, const QString &parameters);
