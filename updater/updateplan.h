#pragma once
#include "fileentry.h"

#include <QList>
#include <QString>
#include <QStringList>

// The plan of one update's moves, shared by the install, by its undo and by a later start
// that finishes it. Paths are relative to the program folder.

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

// The plan for the entries: every staged file is a regular file and every target can be
// replaced, on a way through real folders only. False, with nothing changed, otherwise.
bool planUpdate(const FileEntryList &entries, const QString &appDir, int versionId, const QString &versionText,
                UpdatePlan *plan);
// Gives every file that a move replaces a second name in a new folder of temp/, so an undo
// can put it back, and brings those names to the disk.
bool keepAsides(const QString &appDir, UpdatePlan *plan);
// Moves the staged file onto its target, through real folders only.
bool makeMove(const QString &appDir, const PlannedMove &move);

// The identity the journal records for a staged file (its inode number), which the target
// takes once the file is moved there.
QString stagedIdentity(const QString &path);
// True when the plan's move has been made and not undone: the target is the staged file.
bool moveMade(const QString &appDir, const PlannedMove &move);
// Brings the folders whose entries the moves change to the disk.
bool syncChangedFolders(const QString &appDir, const UpdatePlan &plan);
// Undoes every move made, last first, and removes the empty folders the moves made. It can
// run again after a kill at any point. False when something could not be put back; when
// some move made cannot be undone at all (its replaced file is gone, or a link lies on its
// way), false before anything is changed.
bool undoUpdate(const QString &appDir, const UpdatePlan &plan);
// Makes every move not made yet, when each of them still has its staged file, whole and
// where the plan says, and every move made lies on a way through real folders; then brings
// the moves to the disk. False before anything is changed when that is not so.
bool finishUpdate(const QString &appDir, const UpdatePlan &plan);
