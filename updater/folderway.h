#pragma once
#include <QString>

// The folders on the way to a file below the program folder, looked at without following
// links. Nothing the updater writes may pass through a symbolic link: a link can lead out
// of the program folder, or onto the updater's own files.

// True when every folder of relativePath (its last component excluded) that exists below
// root is a real folder, not a link or a file.
bool folderWayIsReal(const QString &root, const QString &relativePath);

// Clears the way to a staging file below appDir: a link or a file where a folder must be is
// removed (temp/ holds nothing but the updater's own leftovers), and so is whatever but a
// folder sits at the file's own place. False when that cannot be done.
bool clearStagingWay(const QString &appDir, const QString &relativePath);
