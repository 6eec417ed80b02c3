#pragma once
#include <QList>
#include <QString>

// The record of one update's moves. It is written whole before the first installed file is
// replaced, gains a line per move, and goes only once the registry holds the new version.
// A start after a kill reads it to finish the update or to undo it.

// One file of the update; paths are relative to the program folder.
struct JournalMove
{
    QString target;
    QString staging;
    QString aside; // where the replaced file is kept; empty when the target did not exist
};

class UpdateJournal
{
public:
    explicit UpdateJournal(const QString &appDir);

    static QString pathIn(const QString &appDir);

    // Writes the plan durably; false when it cannot, and then nothing may be moved.
    bool begin(int versionId, const QString &versionText, const QList<JournalMove> &moves);
    // Records that move index has been made.
    bool markMoved(int index);
    // Drops the journal: after the moves were undone, or after the version was recorded.
    bool discard();

private:
    QString m_appDir;
};

enum class JournalResolution { None, RolledBack, Recorded, Failed };

// Resolves a journal left by an updater that did not finish: when every move was made the
// journal's version is recorded, otherwise every moved file is put back. Then the journal
// and the folders of replaced files go. Failed keeps everything for the next start.
// Called while holding the update lock.
JournalResolution resolveUpdateJournal(const QString &appDir);

// After the registry holds the new version: the journal and the replaced files go.
bool closeUpdateJournal(const QString &appDir);
