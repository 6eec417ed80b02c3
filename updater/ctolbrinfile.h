#pragma once
#include "fileentry.h"
#include "updatejournal.h"

#include <QThread>

#include <atomic>

// The update worker: downloads every file into the staging folder, ends the running main
// program and moves the files into the program folder, all or nothing, then starts what
// the files ask for. Reports progress in percent through send_size, -1 on failure.
class CTolbrinFile : public QThread
{
    Q_OBJECT
public:
    explicit CTolbrinFile(FileEntryList entries);

    // Both phases; returns 1.
    int updateFiles(FileEntryList entries);
    // True while files are being moved: the run must not be cut short then.
    bool isInstalling() const { return m_installing; }
    // The version the files make up, named in the update's journal; set before start.
    void setVersion(int id, const QString &text);

signals:
    void send_size(int size);

protected:
    void run() override;

private:
    bool download(FileEntry &entry, const QString &appDir);
    // The install's steps: plan, keep asides and write the journal, end the main program,
    // make the moves, bring them to the disk; undone on a failure after the first move.
    bool install(FileEntryList &entries, const QString &appDir);
    bool makeMoves(FileEntryList &entries, const QString &appDir, const UpdatePlan &plan);
    void undo(const QString &appDir, const UpdatePlan &plan);
    void startPrograms(FileEntryList &entries, const QString &appDir, bool updaterCopies);

    FileEntryList entries;
    std::atomic<bool> m_installing{false};
    int m_versionId = 0;
    QString m_versionText;
};
