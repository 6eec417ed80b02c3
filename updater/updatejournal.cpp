#include "updatejournal.h"

#include "fileentry.h"
#include "folderway.h"
#include "logcategories.h"
#include "nofollow.h"
#include "renamenoreplace.h"
#include "stagingnames.h"
#include "treeremoval.h"
#include "updaterutils.h"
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
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using Platform::EntryNoFollow;

const QString kFormat = QStringLiteral("tolbrin-journal/2");
const QByteArray kMovedLine = "moved ";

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

// Opening is the check: a link is not followed, a FIFO does not hold the start, and what is
// read is the file that was looked at. -1 when nothing can be opened at path.
int openJournal(const QString &path, struct stat *info)
{
    const int fd = open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && fstat(fd, info) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Appends at most limit + 1 bytes of file to bytes; false when there were more than limit.
bool readAtMost(QFile &file, qint64 limit, QByteArray *bytes)
{
    constexpr qint64 kChunk = 64 * 1024;
    while (bytes->size() <= limit) {
        const QByteArray chunk = file.read(std::min(kChunk, limit + 1 - bytes->size()));
        if (chunk.isEmpty())
            return true;
        bytes->append(chunk);
    }
    return false;
}

// The journal is one line, written whole.
Reading readJournal(const QString &path, UpdatePlan *plan)
{
    struct stat info;
    const int fd = openJournal(path, &info);
    if (fd < 0)
        return Platform::entryNoFollow(path).kind == EntryNoFollow::Missing ? Reading::Absent : Reading::Unusable;
    QFile file;
    // Larger than any journal this updater writes: unusable, without reading it.
    if (!S_ISREG(info.st_mode) || info.st_size > UpdateJournal::maxBytes
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        close(fd);
        return Reading::Unusable;
    }
    QByteArray bytes;
    if (!readAtMost(file, UpdateJournal::maxBytes, &bytes) || !bytes.endsWith('\n') || bytes.count('\n') != 1)
        return Reading::Unusable;
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    if (object.value(QStringLiteral("format")).toString() != kFormat)
        return Reading::Unusable;
    *plan = planOf(object, false);
    return planTrusted(*plan) ? Reading::Usable : Reading::Unusable;
}

// An earlier updater's journal: the plan on the first line, then a line per move made, the
// last one maybe cut short. Its lines are bounded like the current journal, the move lines
// each by the longest "moved <index>". The file at its name may also be a file staged
// there, which is no journal and is left alone.
Reading readEarlierJournal(const QString &path, UpdatePlan *plan)
{
    constexpr qint64 kMovedLineBytes = 32;
    struct stat info;
    const int fd = openJournal(path, &info);
    if (fd < 0)
        return Reading::Absent;
    QFile file;
    if (!S_ISREG(info.st_mode) || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        close(fd);
        return Reading::Absent;
    }
    if (info.st_size > UpdateJournal::earlierMaxBytes)
        return Reading::Unusable;
    const QByteArray first = file.readLine(std::min<qint64>(info.st_size, UpdateJournal::maxBytes) + 1);
    const QJsonObject object = QJsonDocument::fromJson(first).object();
    if (!first.endsWith('\n') || !object.contains(QStringLiteral("versionId")))
        return Reading::Absent;
    *plan = planOf(object, true);
    qint64 total = first.size();
    bool lineStart = true;
    while (!file.atEnd() && total <= UpdateJournal::earlierMaxBytes) {
        const QByteArray line = file.readLine(kMovedLineBytes);
        total += line.size();
        // Only a whole line counts; the rest of a longer one is skipped.
        const bool whole = lineStart && line.endsWith('\n');
        lineStart = line.endsWith('\n');
        bool number = false;
        const int index = whole && line.startsWith(kMovedLine) ? line.mid(kMovedLine.size()).trimmed().toInt(&number) : -1;
        if (number && index >= 0 && index < plan->moves.size())
            plan->moves[index].movedLine = true;
    }
    if (total > UpdateJournal::earlierMaxBytes)
        return Reading::Unusable;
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

// The folders of replaced files in temp/, as this updater and earlier ones named them.
QStringList replacedFolders(const QDir &temp)
{
    return temp.entryList({StagingNames::replacedFolder + QLatin1Char('*'), StagingNames::earlierReplacedFolder + QLatin1Char('*')},
                          QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A journal that is not acted on is moved, with the folders of replaced files that it may
// guard, into a new folder of temp/ that nothing reads or removes again; a person can put
// the old files back from there. The folders go first: the journal, as long as it stays,
// makes the next start do this again.
bool setAside(const QString &appDir, const QString &path)
{
    const QDir temp(under(appDir, QStringLiteral("temp")));
    const QString stamp = StagingNames::setAside + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    QString name = stamp;
    for (int n = 1; !updateStep(QStringLiteral("set aside"), QStringLiteral("temp/") + name)
         || mkdir(native(temp.filePath(name)).constData(), 0700) != 0;
         ++n) {
        if (errno != EEXIST || n > 100)
            return false;
        name = stamp + QLatin1Char('-') + QString::number(n);
    }
    const QDir folder(temp.filePath(name));
    QStringList moving = replacedFolders(temp);
    moving.append(QFileInfo(path).fileName());
    for (const QString &entry : qAsConst(moving)) {
        if (!updateStep(QStringLiteral("set aside"), QStringLiteral("temp/") + entry)
            || !Platform::renameWithoutReplace(temp.filePath(entry), folder.filePath(entry)).isEmpty())
            return false;
    }
    qCWarning(lcUpdater) << "the update journal is not acted on; it is set aside with the replaced files in" << folder.path();
    return updateStep(QStringLiteral("sync folder"), QStringLiteral("temp/") + name) && Platform::syncFolder(folder.path())
        && updateStep(QStringLiteral("sync folder"), QStringLiteral("temp")) && Platform::syncFolder(temp.path());
}

bool discardJournal(const QString &appDir, const QString &relative)
{
    const QString path = under(appDir, relative);
    if (!Platform::entryNoFollow(path).exists())
        return true;
    return updateStep(QStringLiteral("discard journal"), relative) && unlink(native(path).constData()) == 0
        && updateStep(QStringLiteral("sync folder"), QStringLiteral("temp")) && Platform::syncFolder(QFileInfo(path).absolutePath());
}

// The staging folder's leftovers of replaced files and of registry writes; links among them
// are removed, never followed. What was set aside is not among them.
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
    const EntryNoFollow entry = Platform::entryNoFollow(temp);
    if (!entry.exists() || entry.kind == EntryNoFollow::Folder)
        return;
    qCWarning(lcUpdater) << "temp is no folder; it is removed";
    unlink(native(temp).constData());
}

// Records the journal's version once every move is made and on the disk.
JournalResolution recordFinished(const UpdatePlan &plan)
{
    if (!recordInstalledVersion(plan.versionId, plan.versionText)) {
        qCWarning(lcUpdater) << "the unfinished update's version could not be recorded";
        return JournalResolution::Failed;
    }
    qCDebug(lcUpdater) << "unfinished update completed: version" << plan.versionId << "recorded";
    return JournalResolution::Recorded;
}
} // namespace

// A plan's journal names each file twice (its target, and its staging path "temp/" and the
// target), with a second name, an identity and the folders the moves make: a few hundred
// bytes for a file of a real update, which brings a few dozen. 16 MiB holds tens of
// thousands of such files; a plan whose journal would be larger is refused before anything
// is moved, so no longer file is a journal this updater wrote.
const qint64 UpdateJournal::maxBytes = 16 * 1024 * 1024;
// An earlier journal adds a line of at most 32 bytes per move made to its plan's line, and
// every move takes more than 32 bytes of that line.
const qint64 UpdateJournal::earlierMaxBytes = 2 * UpdateJournal::maxBytes;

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
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    if (text.size() > maxBytes) {
        qCWarning(lcUpdater) << "the update is too large for its journal:" << plan.moves.size() << "files";
        return false;
    }
    return updateStep(QStringLiteral("write journal"), StagingNames::journal) && Platform::saveWholeDurably(pathIn(appDir), text);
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
    if (reading == Reading::Unusable) {
        qCWarning(lcUpdater) << "the update journal cannot be trusted; nothing is done by it";
        return setAside(appDir, path) ? JournalResolution::SetAside : JournalResolution::Failed;
    }

    const bool everyMoveMade = std::all_of(plan.moves.cbegin(), plan.moves.cend(),
                                           [&](const PlannedMove &move) { return moveMade(appDir, move); });
    JournalResolution resolution = JournalResolution::RolledBack;
    if (!everyMoveMade && undoUpdate(appDir, plan)) {
        qCDebug(lcUpdater) << "unfinished update undone: the installed version is kept";
    } else if (finishUpdate(appDir, plan)) {
        resolution = recordFinished(plan);
        if (resolution == JournalResolution::Failed)
            return resolution; // the journal stays; the next start records the version
    } else {
        // Neither back nor forward: the update ends once as a failed one, and the files it
        // replaced stay where a person can find them.
        qCWarning(lcUpdater) << "the unfinished update can neither be undone nor finished";
        return setAside(appDir, path) ? JournalResolution::SetAside : JournalResolution::Failed;
    }
    if ((plan.earlierFormat && !discardJournal(appDir, StagingNames::earlierJournal)) || !closeUpdateJournal(appDir))
        return JournalResolution::Failed;
    return resolution;
}
