#pragma once
#include <QSettings>
#include <QString>
#include <memory>

// The program's registry values (VersionID, DisplayVersion, channelID, deviceCode,
// extendInfo, token, the vision key pair) live in registry.ini in the program folder;
// the uninstall key is its group "Uninstall". The file holds secrets: mode 0600.
namespace Platform {
QString registryFilePath();
// Opens registry.ini, creating it empty with mode 0600 when missing.
std::unique_ptr<QSettings> registrySettings();
// Writes pending changes and keeps the file private; call after setValue.
bool syncRegistry(QSettings &settings);
}
