#pragma once
#include <QString>

// Starting a program on its own, as ShellExecute with the verb "open" did: the parameters
// are split into arguments like a command line (never through a shell). A "minimised"
// start has no portable form; the program simply starts.
namespace Platform {
// Mirrors ShellExecute's answer: a value above 32 on success, 2 (file not found) otherwise.
int startDetached(const QString &program, const QString &parameters = QString());
}
