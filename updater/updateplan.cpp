/*
 * Plans the file moves of an update, makes them, and can undo or finish them after an
 * interruption. These functions write down no progress: moveMade works it out from the disk,
 * mainly by comparing inode numbers, so undoUpdate and finishUpdate can start from the state a
 * kill left. Both check the moves before they change anything. planUpdate fills the plan,
 * keepAsides then adds the second names to it, and makeMove has to come after both, since an undo
 * needs those names.
 */
#include "updateplan.h"

#include "filereplace.h"
#include "folderway.h"
#include "logcategories.h"
#include "nofollow.h"
#include "stagingnames.h"
#include "updatesteps.h"
#include "updaterutils.h"
#include "wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace {
using Platform::EntryNoFollow;

QString parentOf(const QString &relative)
{
    const int slash = relative.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relative.left(slash);
}

// A target may be missing or a plain file; a folder or anything else in the way fails.
bool targetReplaceable(const QString &path)
{
    const EntryNoFollow::Kind kind = Platform::entryNoFollow(path).kind;
    return kind == EntryNoFollow::RegularFile || kind == EntryNoFollow::Missing;
}

// The folders below appDir that the targets need and that do not exist yet, each after its
// parent.
QStringList foldersToMake(const QString &appDir, const QList<PlannedMove> &moves)
{
    QStringList folders;
    for (const PlannedMove &move : moves) {
        const QStringList parts = move.target.split(QLatin1Char('/'));
        QString folder;
        // Stops before the last part, which is the file name: for a/b/c.dll the folders looked at
        // are a, then a/b, which puts each parent ahead of its child.
        for (int i = 0; i + 1 < parts.size(); ++i) {
            folder += (i ? QStringLiteral("/") : QString()) + parts.at(i);
            if (!folders.contains(folder) && !Platform::entryNoFollow(under(appDir, folder)).exists())
                folders.append(folder);
        }
    }
    return folders;
}

// A move made can be undone when its replaced file is still there under its second name and
// nothing but real folders lies on the way to its target.
bool undoable(const QString &appDir, const PlannedMove &move)
{
    // Without an aside nothing was replaced, so the undo only has to remove the target.
    return folderWayIsReal(appDir, move.target)
        && (move.aside.isEmpty() || Platform::isRegularFileNoFollow(under(appDir, move.aside)));
}

// A move not made yet can still be made when its staged file is the one the plan recorded,
// on real folders, and its target can be replaced.
bool makeable(const QString &appDir, const PlannedMove &move)
{
    const EntryNoFollow staged = Platform::entryNoFollow(under(appDir, move.staging));
    // An empty stagedId, from an earlier journal, leaves the identity unchecked; otherwise a file
    // with another inode at the staging path is turned down.
    return staged.kind == EntryNoFollow::RegularFile && folderWayIsReal(appDir, move.staging)
        && (move.stagedId.isEmpty() || QString::number(staged.inode) == move.stagedId)
        && folderWayIsReal(appDir, move.target) && targetReplaceable(under(appDir, move.target));
}
} // namespace

bool planUpdate(const FileEntryList &entries, const QString &appDir, int versionId, const QString &versionText,
                UpdatePlan *plan)
{
    const QDir root(appDir);
    plan->versionId = versionId;
    plan->versionText = versionText;
    for (const FileEntry &entry : entries) {
        const QString target = installTarget(entry, appDir);
        const QString relative = root.relativeFilePath(target);
        if (!Platform::isRegularFileNoFollow(entry.stagingPath) || !targetReplaceable(target)
            || !folderWayIsReal(appDir, relative)) {
            qCDebug(lcUpdater).noquote() << QStringLiteral("移动") << entry.stagingPath << QStringLiteral("失败");
            return false;
        }
        // The aside stays empty until keepAsides fills it. The inode is read while the file is
        // still staged; moveMade later looks for the same number at the target.
        plan->moves.append({relative, root.relativeFilePath(entry.stagingPath), QString(), stagedIdentity(entry.stagingPath)});
    }
    // Has to be worked out before any move is made: only folders that do not exist yet are listed,
    // and undoUpdate removes the listed ones when they are empty.
    plan->createdFolders = foldersToMake(appDir, plan->moves);
    return true;
}

bool keepAsides(const QString &appDir, UpdatePlan *plan)
{
    const QDir root(appDir);
    QTemporaryDir asideFolder(appDir + QStringLiteral("/temp/") + StagingNames::replacedFolder + QStringLiteral("XXXXXX"));
    // The folder must outlive this function, as an undo renames the files in it back.
    asideFolder.setAutoRemove(false);
    if (!asideFolder.isValid())
        return false;
    bool anyAside = false;
    for (int k = 0; k < plan->moves.size(); ++k) {
        PlannedMove &move = plan->moves[k];
        if (!Platform::isRegularFileNoFollow(root.filePath(move.target)))
            continue;
        // The move's index names the link, so files of the same name from different folders do not
        // clash: the move at index 3 gets the name 3.
        const QString aside = asideFolder.filePath(QString::number(k));
        move.aside = root.relativeFilePath(aside);
        anyAside = true;
        // A hard link copies no data. Both names lead to one inode, so the old content stays
        // reachable through the aside once the target's name belongs to the staged file.
        if (!updateStep(QStringLiteral("link aside"), move.target)
            || link(native(root.filePath(move.target)).constData(), native(aside).constData()) != 0)
            return false;
    }
    return !anyAside
        || (updateStep(QStringLiteral("sync folder"), root.relativeFilePath(asideFolder.path()))
            && Platform::syncFolder(asideFolder.path()));
}

bool makeMove(const QString &appDir, const PlannedMove &move)
{
    const QString target = under(appDir, move.target);
    // The way is checked before makeParentFolder runs, so that missing folders are not made
    // through a link.
    return folderWayIsReal(appDir, move.target) && makeParentFolder(target) && updateStep(QStringLiteral("move"), move.target)
        && Platform::replaceFile(under(appDir, move.staging), target) == 0;
}

QString stagedIdentity(const QString &path)
{
    return QString::number(Platform::entryNoFollow(path).inode);
}

bool moveMade(const QString &appDir, const PlannedMove &move)
{
    const EntryNoFollow target = Platform::entryNoFollow(under(appDir, move.target));
    // After an undo the target is the old file or missing, so the number no longer matches and a
    // second undo passes over this move.
    if (!move.stagedId.isEmpty())
        return target.kind == EntryNoFollow::RegularFile && QString::number(target.inode) == move.stagedId;
    // An earlier journal knows no identity: a move was made when its line says so or its
    // staging file is gone, and the target shows it.
    if (!move.movedLine && Platform::entryNoFollow(under(appDir, move.staging)).exists())
        return false;
    if (move.aside.isEmpty())
        return target.exists();
    const EntryNoFollow aside = Platform::entryNoFollow(under(appDir, move.aside));
    // Equal inodes mean the target is still the replaced file, so nothing was moved. An aside that
    // is gone also gives false, as it does after an undo has renamed it back.
    return aside.kind == EntryNoFollow::RegularFile && (!target.exists() || target.inode != aside.inode);
}

bool syncChangedFolders(const QString &appDir, const UpdatePlan &plan)
{
    QSet<QString> folders;
    for (const PlannedMove &move : plan.moves)
        folders.insert(parentOf(move.target));
    // A new folder is an entry of its parent, so the parent is synced: for a/b that is a, and for
    // a it is the program folder, which the empty name stands for.
    for (const QString &folder : plan.createdFolders)
        folders.insert(parentOf(folder));
    QStringList ordered = folders.values(); // the same order in every run
    ordered.sort();
    for (const QString &folder : qAsConst(ordered)) {
        const QString path = folder.isEmpty() ? appDir : under(appDir, folder);
        if (!QFileInfo(path).isDir())
            continue; // removed by an undo; its parent's sync brings that to the disk
        if (!updateStep(QStringLiteral("sync folder"), folder.isEmpty() ? QStringLiteral(".") : folder) || !Platform::syncFolder(path)) {
            qCWarning(lcUpdater) << "cannot bring the folder to the disk:" << path;
            return false;
        }
    }
    return true;
}

bool undoUpdate(const QString &appDir, const UpdatePlan &plan)
{
    QList<int> made;
    // This loop only collects and checks; nothing is changed until every move made has proved
    // undoable.
    for (int k = plan.moves.size() - 1; k >= 0; --k) {
        if (!moveMade(appDir, plan.moves.at(k)))
            continue;
        if (!undoable(appDir, plan.moves.at(k))) {
            qCWarning(lcUpdater) << "the move to" << plan.moves.at(k).target << "cannot be undone";
            return false;
        }
        made.append(k);
    }
    bool whole = true;
    for (int k : qAsConst(made)) {
        const PlannedMove &move = plan.moves.at(k);
        const QString target = under(appDir, move.target);
        // Asked again right before the change, because the disk may have changed since the first
        // loop.
        bool restored = undoable(appDir, move) && updateStep(QStringLiteral("undo"), move.target);
        // The rename puts the old file over the new one in one step, so a kill leaves either of
        // them at the target and never a gap.
        if (restored && !move.aside.isEmpty())
            restored = rename(native(under(appDir, move.aside)).constData(), native(target).constData()) == 0;
        else if (restored)
            restored = unlink(native(target).constData()) == 0;
        if (!restored) {
            qCWarning(lcUpdater) << "could not restore" << target;
            // One failure does not stop the loop: the other targets are still put back, and only
            // the result turns false.
            whole = false;
        }
    }
    // Folders the moves made go when they are empty again, deepest first.
    for (auto it = plan.createdFolders.crbegin(); it != plan.createdFolders.crend(); ++it) {
        if (!folderWayIsReal(appDir, *it) || !Platform::entryNoFollow(under(appDir, *it)).exists())
            continue;
        // rmdir refuses a folder that still holds something, so files put there by others stay;
        // that refusal is expected and not logged.
        if (updateStep(QStringLiteral("remove folder"), *it) && rmdir(native(under(appDir, *it)).constData()) != 0
            && errno != ENOTEMPTY && errno != EEXIST)
            qCWarning(lcUpdater) << "could not remove the folder" << *it;
    }
    // The sync stands first so that it runs even when a file could not be restored.
    return syncChangedFolders(appDir, plan) && whole;
}

bool finishUpdate(const QString &appDir, const UpdatePlan &plan)
{
    QList<int> notMade;
    for (int k = 0; k < plan.moves.size(); ++k) {
        const PlannedMove &move = plan.moves.at(k);
        const bool made = moveMade(appDir, move);
        // A move already made only needs a real way to its target; one not made yet must pass
        // everything makeable asks.
        if (made ? !folderWayIsReal(appDir, move.target) : !makeable(appDir, move)) {
            qCWarning(lcUpdater) << "the move to" << move.target << "cannot be finished";
            return false;
        }
        if (!made)
            notMade.append(k);
    }
    for (int k : qAsConst(notMade)) {
        // A failure here can leave some moves made; a later run finds those through moveMade and
        // takes up the rest.
        if (!makeMove(appDir, plan.moves.at(k))) {
            qCWarning(lcUpdater) << "could not finish the move to" << plan.moves.at(k).target;
            return false;
        }
    }
    return syncChangedFolders(appDir, plan);
}
