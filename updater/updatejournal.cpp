#include "updatejournal.h"

#include "logcategories.h"
#include "versionrecord.h"
#include "wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kJournal = QStringLiteral("temp/update.journal");
const QByteArray kMoved = "moved ";

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

bool exists(const QString &path)
{
    struct stat info;
    return lstat(native(path).constData(), &info) == 0;
}

struct Plan
{
    int versionId = 0;
    QString versionText;
    QList<JournalMove> moves;
    QSet<int> moved;
};

// The first line is the plan, written whole; every later complete line names a move made.
// A last line cut short by a kill is ignored.
bool readPlan(const QString &path, Plan *plan)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.size() < 2)
        return false;
    const QJsonObject object = QJsonDocument::fromJson(lines.first()).object();
    if (object.isEmpty())
        return false;
    plan->versionId = object.value(QStringLiteral("versionId")).toInt();
    plan->versionText = object.value(QStringLiteral("version")).toString();
    for (const QJsonValue &value : object.value(QStringLiteral("files")).toArray()) {
        const QJsonObject move = value.toObject();
        plan->moves.append({move.value(QStringLiteral("target")).toString(), move.value(QStringLiteral("staging")).toString(),
                            move.value(QStringLiteral("aside")).toString()});
    }
    // The element after the last "\n" is empty for a whole file, or an unfinished line.
    for (int i = 1; i + 1 < lines.size(); ++i) {
        if (lines.at(i).startsWith(kMoved))
            plan->moved.insert(lines.at(i).mid(kMoved.size()).toInt());
    }
    return true;
}

// The staging folder's leftovers of replaced files and of registry writes.
void removeLeftovers(const QString &appDir)
{
    QDir staging(appDir + QStringLiteral("/temp"));
    const QStringList leftovers =
        staging.entryList({QStringLiteral(".replaced-*"), QStringLiteral(".registry-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : leftovers) {
        if (!QDir(staging.filePath(name)).removeRecursively())
            qCWarning(lcUpdater) << "could not remove" << staging.filePath(name);
    }
}

// Undoes the moves that were made, last first. Each step can run again after a kill: a
// replaced file already put back is no longer aside, a new file already removed is gone.
bool putBack(const QString &appDir, const Plan &plan)
{
    bool whole = true;
    for (int k = plan.moves.size() - 1; k >= 0; --k) {
        const JournalMove &move = plan.moves.at(k);
        const QString target = appDir + QLatin1Char('/') + move.target;
        const bool moved = plan.moved.contains(k) || !exists(appDir + QLatin1Char('/') + move.staging);
        if (!moved)
            continue;
        bool restored = true;
        if (!move.aside.isEmpty()) {
            const QString aside = appDir + QLatin1Char('/') + move.aside;
            if (exists(aside))
                restored = rename(native(aside).constData(), native(target).constData()) == 0;
        } else if (exists(target)) {
            restored = unlink(native(target).constData()) == 0;
        }
        if (!restored) {
            qCWarning(lcUpdater) << "could not restore" << target;
            whole = false;
        }
    }
    return whole;
}
} // namespace

UpdateJournal::UpdateJournal(const QString &appDir)
    : m_appDir(appDir)
{
}

QString UpdateJournal::pathIn(const QString &appDir)
{
    return appDir + QLatin1Char('/') + kJournal;
}

bool UpdateJournal::begin(int versionId, const QString &versionText, const QList<JournalMove> &moves)
{
    QJsonArray files;
    for (const JournalMove &move : moves)
        files.append(QJsonObject{{QStringLiteral("target"), move.target},
                                 {QStringLiteral("staging"), move.staging},
                                 {QStringLiteral("aside"), move.aside}});
    const QJsonObject plan{{QStringLiteral("versionId"), versionId},
                           {QStringLiteral("version"), versionText},
                           {QStringLiteral("files"), files}};
    const QString path = pathIn(m_appDir);
    return Platform::saveWhole(path, QJsonDocument(plan).toJson(QJsonDocument::Compact) + '\n')
        && Platform::syncFolder(QFileInfo(path).absolutePath());
}

bool UpdateJournal::markMoved(int index)
{
    const QByteArray line = kMoved + QByteArray::number(index) + '\n';
    const int fd = open(native(pathIn(m_appDir)).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Not synced: after a power cut the staging files that are gone tell the moves made.
    const bool written = write(fd, line.constData(), size_t(line.size())) == line.size();
    close(fd);
    return written;
}

bool UpdateJournal::discard()
{
    const QString path = pathIn(m_appDir);
    if (unlink(native(path).constData()) != 0 && errno != ENOENT)
        return false;
    Platform::syncFolder(QFileInfo(path).absolutePath());
    return true;
}

bool closeUpdateJournal(const QString &appDir)
{
    if (!UpdateJournal(appDir).discard())
        return false;
    removeLeftovers(appDir);
    return true;
}

JournalResolution resolveUpdateJournal(const QString &appDir)
{
    const QString path = UpdateJournal::pathIn(appDir);
    JournalResolution resolution = JournalResolution::None;
    if (exists(path)) {
        Plan plan;
        if (!readPlan(path, &plan)) {
            qCWarning(lcUpdater) << "the update journal cannot be read; it is kept:" << path;
            return JournalResolution::Failed;
        }
        bool everyMoveMade = true;
        for (int k = 0; k < plan.moves.size(); ++k)
            everyMoveMade = everyMoveMade && (plan.moved.contains(k) || !exists(appDir + QLatin1Char('/') + plan.moves.at(k).staging));
        if (everyMoveMade) {
            if (!recordInstalledVersion(plan.versionId, plan.versionText)) {
                qCWarning(lcUpdater) << "the unfinished update's version could not be recorded";
                return JournalResolution::Failed;
            }
            qCDebug(lcUpdater) << "unfinished update completed: version" << plan.versionId << "recorded";
            resolution = JournalResolution::Recorded;
        } else {
            if (!putBack(appDir, plan))
                return JournalResolution::Failed;
            qCDebug(lcUpdater) << "unfinished update undone: the installed version is kept";
            resolution = JournalResolution::RolledBack;
        }
    }
    if (!closeUpdateJournal(appDir))
        return JournalResolution::Failed;
    return resolution;
}
