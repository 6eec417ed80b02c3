#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// The plan of one update's moves and its journal. The journal is written durably before the
// first installed file is replaced and goes only once the registry holds the new version;
// a start after a kill or a power cut reads it to finish the update or to undo it.

// One file of the update; paths are relative to the program folder.
struct PlannedMove
{
    QString target;
    QString staging;
    QString aside;    // a second name of the replaced file; empty when the target did not exist
    QString stagedId; // the staged file's inode number, which the target has once moved;
                      // empty in an earlier updater's journal, which knows no identity
    bool movedLine = false; // an earlier journal's line saying the move was made
};

struct UpdatePlan
{
    int versionId = 0;
    QString versionText;
    QList<PlannedMove> moves;
    QStringList createdFolders; // the folders the moves make, each after its parent
    bool earlierFormat = false; // a journal of an updater before the format marker
};

namespace UpdateJournal {
QString pathIn(const QString &appDir);
// Writes the plan and brings it to the disk; false when it cannot, and then nothing may be
// moved.
bool write(const QString &appDir, const UpdatePlan &plan);
}

// The identity the journal records for a staged file (its inode number), which the target
// takes once the file is moved there.
QString stagedIdentity(const QString &path);
// True when the plan's move has been made and not undone: the target is the staged file.
bool moveMade(const QString &appDir, const PlannedMove &move);
// Brings the folders whose entries the moves change to the disk.
bool syncChangedFolders(const QString &appDir, const UpdatePlan &plan);
// Undoes every move made, last first, and removes the empty folders the moves made. It can
// run again after a kill at any point. False when something could not be put back.
bool undoUpdate(const QString &appDir, const UpdatePlan &plan);

enum class JournalResolution {
    None,       // no journal
    RolledBack, // the moves made were undone; the installed version stays
    Recorded,   // every move had been made; the journal's version is recorded
    Failed,     // kept for the next start: something could not be put back or recorded
    SetAside,   // a journal that cannot be trusted: renamed away, nothing acted on
};

// Resolves a journal left by an updater that did not finish: when every move was made the
// journal's version is recorded, otherwise every moved file is put back. Then the journal
// and the folders of replaced files go. Called while holding the update lock.
JournalResolution resolveUpdateJournal(const QString &appDir);

// After the registry holds the new version, or after an undo: the journal and the replaced
// files go.
bool closeUpdateJournal(const QString &appDir);
