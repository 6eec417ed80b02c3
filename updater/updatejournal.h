#pragma once
#include "updateplan.h"

#include <QString>

// The journal of one update: its plan, written durably before the first installed file is
// replaced and removed only once the registry holds the new version. A start after a kill
// or a power cut reads it to finish the update or to undo it.

namespace UpdateJournal {
// The largest journal this updater writes; a longer file is no journal of it and is not read.
extern const qint64 maxBytes;
// The same for the journal of an earlier updater.
extern const qint64 earlierMaxBytes;
QString pathIn(const QString &appDir);
// Writes the plan and brings it to the disk; false when it cannot (or the plan is larger
// than maxBytes), and then nothing may be moved.
bool write(const QString &appDir, const UpdatePlan &plan);
} // namespace UpdateJournal

enum class JournalResolution {
    None,       // no journal
    RolledBack, // the moves made were undone; the installed version stays
    Recorded,   // every move is made; the journal's version is recorded
    Failed,     // kept for the next start: the version could not be recorded, or the
                // journal could not be set aside
    SetAside,   // a journal that cannot be trusted, or whose update can neither be undone
                // nor finished: set aside with the replaced files, the installed version
                // stays recorded
};

// Resolves a journal left by an updater that did not finish: undone when every move made
// can be undone, else finished and its version recorded when every move left has its staged
// file, else set aside. Then the journal and the folders of replaced files go. Called while
// holding the update lock.
JournalResolution resolveUpdateJournal(const QString &appDir);

// After the registry holds the new version, or after an undo: the journal and the replaced
// files go.
bool closeUpdateJournal(const QString &appDir);
