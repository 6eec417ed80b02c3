#include "updatejournal.h"

#include "fileentry.h"
#include "folderway.h"
#include "logcategories.h"
#include "renamenoreplace.h"
#include "stagingnames.h"
#include "treeremoval.h"
#include "updatesteps.h"
#include "versionrecord.h"
#include "wholefile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kFormat = QStringLiteral("tolbrin-journal/2");
const QByteArray kMovedLine = "moved ";

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

QString under(const QString &appDir, const QString &relative)
{
    return appDir + QLatin1Char('/') + relative;
}

struct FileState
{
    bool exists = false;
    bool regular = false;
    bool folder = false;
    quint64 inode = 0;
};

FileState stateOf(const QString &path)
{
    struct stat info;
    if (lstat(native(path).constData(), &info) != 0)
        return {};
    return {true, S_ISREG(info.st_mode), S_ISDIR(info.st_mode), quint64(info.st_ino)};
}

QString parentOf(const QString &relative)
{
    const int slash = relative.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relative.left(slash);
}

enum class Reading { Absent, Usable, Unusable };

// The checks a service's path gets, and more: nothing a journal names may lead out of the
// program folder, onto the updater's own files, or into temp/ but where the plan put it.
bool planTrusted(const UpdatePlan &plan)
{
    if (plan.moves.isEmpty() || plan.versionId < 0)
        return false;
    const QRegularExpression asidePattern(QStringLiteral("^temp/(%1[A-Za-z0-9_-]+)/[0-9]+$")
                                              .arg(QRegularExpression::escape(
                                                  plan.earlierFormat ? StagingNames::earlierReplacedFolder
                                                                     : StagingNames::replacedFolder)));
    QSet<QString> targets;
    QString asideFolder;
    for (const PlannedMove &move : plan.moves) {
        if (!isInstallPath(QLatin1Char('/') + move.target) || targets.contains(move.target)
            || move.staging != QStringLiteral("temp/") + move.target)
            return false;
        targets.insert(move.target);
        if (plan.earlierFormat ? move.staging == StagingNames::earlierJournal
                               : !QRegularExpression(QStringLiteral("^[0-9]+$")).match(move.stagedId).hasMatch())
            return false;
        if (move.aside.isEmpty())
            continue;
        const QRegularExpressionMatch match = asidePattern.match(move.aside);
        if (!match.hasMatch() || (!asideFolder.isEmpty() && match.captured(1) != asideFolder))
            return false;
        asideFolder = match.captured(1);
    }
    for (const QString &folder : plan.createdFolders) {
        const bool onTheWay = std::any_of(plan.moves.cbegin(), plan.moves.cend(), [&](const PlannedMove &move) {
            return move.target.startsWith(folder + QLatin1Char('/'));
        });
        if (!isInstallPath(QLatin1Char('/') + folder) || !onTheWay)
            return false;
    }
    return true;
}

UpdatePlan planOf(const QJsonObject &object, bool earlierFormat)
{
    UpdatePlan plan;
    plan.earlierFormat = earlierFormat;
    const QJsonValue id = object.value(QStringLiteral("versionId"));
    plan.versionId = id.isDouble() ? id.toInt(-1) : -1;
    plan.versionText = object.value(QStringLiteral("version")).toString();
    for (const QJsonValue &value : object.value(QStringLiteral("files")).toArray()) {
        const QJsonObject move = value.toObject();
        plan.moves.append({move.value(QStringLiteral("target")).toString(), move.value(QStringLiteral("staging")).toString(),
                           move.value(QStringLiteral("aside")).toString(),
                           earlierFormat ? QString() : move.value(QStringLiteral("id")).toString()});
    }
    for (const QJsonValue &value : object.value(QStringLiteral("folders")).toArray())
        plan.createdFolders.append(value.toString());
    return plan;
}

// The journal is one line, written whole.
Reading readJournal(const QString &path, UpdatePlan *plan)
{
    QFile file(path);
    if (!stateOf(path).exists)
        return Reading::Absent;
    if (!stateOf(path).regular || !file.open(QIODevice::ReadOnly))
        return Reading::Unusable;
    const QByteArray bytes = file.readAll();
    if (!bytes.endsWith('\n') || bytes.count('\n') != 1)
        return Reading::Unusable;
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    if (object.value(QStringLiteral("format")).toString() != kFormat)
        return Reading::Unusable;
    *plan = planOf(object, false);
    return planTrusted(*plan) ? Reading::Usable : Reading::Unusable;
}

// An earlier updater's journal: the plan on the first line, then a line per move made, the
// last one maybe cut short. The file at its name may also be a file staged there, which is
// no journal and is left alone.
Reading readEarlierJournal(const QString &path, UpdatePlan *plan)
{
    QFile file(path);
    if (!stateOf(path).regular || !file.open(QIODevice::ReadOnly))
        return Reading::Absent;
    const QList<QByteArray> lines = file.readAll().split('\n');
    const QJsonObject object = QJsonDocument::fromJson(lines.first()).object();
    if (lines.size() < 2 || !object.contains(QStringLiteral("versionId")))
        return Reading::Absent;
    *plan = planOf(object, true);
    for (int i = 1; i + 1 < lines.size(); ++i) {
        bool number = false;
        const int index = lines.at(i).startsWith(kMovedLine) ? lines.at(i).mid(kMovedLine.size()).toInt(&number) : -1;
        if (number && index >= 0 && index < plan->moves.size())
            plan->moves[index].movedLine = true;
    }
    return planTrusted(*plan) ? Reading::Usable : Reading::Unusable;
}

// The replaced files' folder is the updater's own, in temp/: one that is a link leads out of
// the program folder, and nothing may be put back from there.
bool asidesInTemp(const QString &appDir, const UpdatePlan &plan)
{
    return std::all_of(plan.moves.cbegin(), plan.moves.cend(), [&](const PlannedMove &move) {
        return move.aside.isEmpty() || folderWayIsReal(appDir, move.aside);
    });
}

// A journal that cannot be trusted is renamed away, under a name that is never read again.
bool setAside(const QString &appDir, const QString &path)
{
    const QString aside = under(appDir, QStringLiteral("temp/") + StagingNames::setAsideJournal)
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    if (!updateStep(QStringLiteral("set aside"), path) || !Platform::renameWithoutReplace(path, aside).isEmpty())
        return false;
    qCWarning(lcUpdater) << "the update journal cannot be trusted; nothing is done by it, it is set aside as" << aside;
    return Platform::syncFolder(QFileInfo(path).absolutePath());
}

bool discardJournal(const QString &appDir, const QString &relative)
{
    const QString path = under(appDir, relative);
    if (!stateOf(path).exists)
        return true;
    return updateStep(QStringLiteral("discard journal"), relative) && unlink(native(path).constData()) == 0
        && updateStep(QStringLiteral("sync folder"), QStringLiteral("temp")) && Platform::syncFolder(QFileInfo(path).absolutePath());
}

// The staging folder's leftovers of replaced files and of registry writes; links among them
// are removed, never followed.
void removeLeftovers(const QString &appDir)
{
    const QDir staging(under(appDir, QStringLiteral("temp")));
    QStringList patterns;
    for (const QString &prefix : {StagingNames::replacedFolder, StagingNames::registryFolder, StagingNames::earlierReplacedFolder,
                                  StagingNames::earlierRegistryFolder})
        patterns.append(prefix + QLatin1Char('*'));
    for (const QString &name : staging.entryList(patterns, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!updateStep(QStringLiteral("remove leftover"), QStringLiteral("temp/") + name)
            || !Platform::removeTreeNoFollow(staging.filePath(name)))
            qCWarning(lcUpdater) << "could not remove" << staging.filePath(name);
    }
}

// temp/ is the updater's own folder: a link or a file in its place is removed, not followed.
void clearStagingFolder(const QString &appDir)
{
    const QString temp = under(appDir, QStringLiteral("temp"));
    const FileState state = stateOf(temp);
    if (!state.exists || state.folder)
        return;
    qCWarning(lcUpdater) << "temp is no folder; it is removed";
    unlink(native(temp).constData());
}
} // namespace

QString UpdateJournal::pathIn(const QString &appDir)
{
    return under(appDir, StagingNames::journal);
}

bool UpdateJournal::write(const QString &appDir, const UpdatePlan &plan)
{
    QJsonArray files;
    for (const PlannedMove &move : plan.moves)
        files.append(QJsonObject{{QStringLiteral("target"), move.target},
                                 {QStringLiteral("staging"), move.staging},
                                 {QStringLiteral("aside"), move.aside},
                                 {QStringLiteral("id"), move.stagedId}});
    const QJsonObject object{{QStringLiteral("format"), kFormat},
                             {QStringLiteral("versionId"), plan.versionId},
                             {QStringLiteral("version"), plan.versionText},
                             {QStringLiteral("files"), files},
                             {QStringLiteral("folders"), QJsonArray::fromStringList(plan.createdFolders)}};
    return updateStep(QStringLiteral("write journal"), StagingNames::journal)
        && Platform::saveWholeDurably(pathIn(appDir), QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
}

QString stagedIdentity(const QString &path)
{
    return QString::number(stateOf(path).inode);
}

bool moveMade(const QString &appDir, const PlannedMove &move)
{
    const FileState target = stateOf(under(appDir, move.target));
    if (!move.stagedId.isEmpty())
        return target.regular && QString::number(target.inode) == move.stagedId;
    // An earlier journal knows no identity: a move was made when its line says so or its
    // staging file is gone, and the target shows it.
    if (!move.movedLine && stateOf(under(appDir, move.staging)).exists)
        return false;
    if (move.aside.isEmpty())
        return target.exists;
    const FileState aside = stateOf(under(appDir, move.aside));
    return aside.regular && (!target.exists || target.inode != aside.inode);
}

bool syncChangedFolders(const QString &appDir, const UpdatePlan &plan)
{
    QSet<QString> folders;
    for (const PlannedMove &move : plan.moves)
        folders.insert(parentOf(move.target));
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
    bool whole = true;
    for (int k = plan.moves.size() - 1; k >= 0; --k) {
        const PlannedMove &move = plan.moves.at(k);
        if (!moveMade(appDir, move))
            continue;
        const QString target = under(appDir, move.target);
        bool restored = folderWayIsReal(appDir, move.target) && updateStep(QStringLiteral("undo"), move.target);
        if (restored && !move.aside.isEmpty())
            restored = stateOf(under(appDir, move.aside)).regular
                && rename(native(under(appDir, move.aside)).constData(), native(target).constData()) == 0;
        else if (restored)
            restored = unlink(native(target).constData()) == 0;
        if (!restored) {
            qCWarning(lcUpdater) << "could not restore" << target;
            whole = false;
        }
    }
    // Folders the moves made go when they are empty again, deepest first.
    for (auto it = plan.createdFolders.crbegin(); it != plan.createdFolders.crend(); ++it) {
        if (!folderWayIsReal(appDir, *it) || !stateOf(under(appDir, *it)).exists)
            continue;
        if (updateStep(QStringLiteral("remove folder"), *it) && rmdir(native(under(appDir, *it)).constData()) != 0
            && errno != ENOTEMPTY && errno != EEXIST)
            qCWarning(lcUpdater) << "could not remove the folder" << *it;
    }
    return syncChangedFolders(appDir, plan) && whole;
}

bool closeUpdateJournal(const QString &appDir)
{
    if (!discardJournal(appDir, StagingNames::journal))
        return false;
    removeLeftovers(appDir);
    return true;
}

JournalResolution resolveUpdateJournal(const QString &appDir)
{
    clearStagingFolder(appDir);
    UpdatePlan plan;
    QString path = UpdateJournal::pathIn(appDir);
    Reading reading = readJournal(path, &plan);
    if (reading == Reading::Absent) {
        path = under(appDir, StagingNames::earlierJournal);
        reading = readEarlierJournal(path, &plan);
    }
    if (reading == Reading::Absent) {
        removeLeftovers(appDir);
        return JournalResolution::None;
    }
    if (reading == Reading::Usable && !asidesInTemp(appDir, plan))
        reading = Reading::Unusable;
    if (reading == Reading::Unusable)
        return setAside(appDir, path) ? JournalResolution::SetAside : JournalResolution::Failed;

    JournalResolution resolution = JournalResolution::RolledBack;
    const bool everyMoveMade = std::all_of(plan.moves.cbegin(), plan.moves.cend(),
                                           [&](const PlannedMove &move) { return moveMade(appDir, move); });
    if (everyMoveMade) {
        if (!syncChangedFolders(appDir, plan) || !recordInstalledVersion(plan.versionId, plan.versionText)) {
            qCWarning(lcUpdater) << "the unfinished update's version could not be recorded";
            return JournalResolution::Failed;
        }
        qCDebug(lcUpdater) << "unfinished update completed: version" << plan.versionId << "recorded";
        resolution = JournalResolution::Recorded;
    } else {
        if (!undoUpdate(appDir, plan))
            return JournalResolution::Failed;
        qCDebug(lcUpdater) << "unfinished update undone: the installed version is kept";
    }
    if ((plan.earlierFormat && !discardJournal(appDir, StagingNames::earlierJournal)) || !closeUpdateJournal(appDir))
        return JournalResolution::Failed;
    return resolution;
}
