#pragma once
#include <QString>

namespace Platform {
// Removes path and, when it is a real folder, everything below it, never following a
// symbolic link: a link is removed as the link itself, wherever it points. True when
// nothing is left at path.
bool removeTreeNoFollow(const QString &path);
}
