#pragma once
#include <QString>

namespace Platform {

// Moves from onto to within one file system, never replacing a file that is already
// at to. Answers an empty text on success; otherwise why it failed, and
// *targetTaken (when given) says whether it failed only because to exists.
QString renameWithoutReplace(const QString &from, const QString &to, bool *targetTaken = nullptr);

}
