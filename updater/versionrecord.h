#pragma once
#include <QString>

// Records the installed version in registry.ini (VersionID as a number, DisplayVersion as
// text), whole or not at all: the file also holds the device token, the device code and
// the key pair, so a write that fails half-way (a full disk) must leave it as it was.
// True only once the new file and its name are on the disk.
// A version id of 0 or less names no version: nothing is written and the answer is true.
bool recordInstalledVersion(int versionId, const QString &versionText);
