#pragma once
#include <QString>

// The updater's own names in the staging folder temp/. Every one begins with a prefix that
// no install path may begin with, so no staged file can take one of them.
namespace StagingNames {
inline const QString reservedPrefix = QStringLiteral(".tolbrin-");
// The journal, relative to the program folder.
inline const QString journal = QStringLiteral("temp/.tolbrin-journal");
// Where updaters before the reserved names kept it; such a journal is still resolved.
inline const QString earlierJournal = QStringLiteral("temp/update.journal");
// Folders in temp/ for the replaced files and the registry copy.
inline const QString replacedFolder = QStringLiteral(".tolbrin-replaced-");
inline const QString registryFolder = QStringLiteral(".tolbrin-registry-");
// A folder in temp/ holding a journal that was not acted on and the replaced files it
// guarded; kept for a person to recover them, never read or removed by the updater.
inline const QString setAside = QStringLiteral(".tolbrin-set-aside-");
// The same folders as earlier updaters named them.
inline const QString earlierReplacedFolder = QStringLiteral(".replaced-");
inline const QString earlierRegistryFolder = QStringLiteral(".registry-");
} // namespace StagingNames
