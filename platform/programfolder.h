#pragma once
#include <QString>

// The folder of the built executables: both programs and their data files live there.
namespace Platform {
QString programFolder();
// Tests use a temporary folder; an empty path restores the default.
void setProgramFolder(const QString &path);
}
