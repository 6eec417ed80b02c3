#include "generationhistory.h"

#include "logcategories.h"
#include "programfolder.h"
#include "wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSaveFile>

#include <functional>
#include <map>
#include <memory>

namespace {

const QString kKeyFormat = QStringLiteral("yyyy-MM-dd_hh_mm_ss");

// One lock per history file, shared by every thread that rewrites it.
QMutex &lockFor(const QString &path)
{
    static QMutex registryLock;
    static std::map<QString, std::unique_ptr<QMutex>> locks;
    const QString key = QFileInfo(path).absoluteFilePath();
    QMutexLocker guard(&registryLock);
    std::unique_ptr<QMutex> &lock = locks[key];
    if (!lock)
        lock = std::make_unique<QMutex>();
    return *lock;
}

enum class ReadResult { Ok, CannotOpen, ParseError, Empty };

ReadResult readObject(const QString &path, QJsonObject &object)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCDebug(lcAiTools) << "无法打开文件:" << path;
        return ReadResult::CannotOpen;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        qCDebug(lcAiTools) << "JSON解析错误:" << error.errorString();
        return ReadResult::ParseError;
    }
    object = document.object();
    if (object.isEmpty()) {
        qCDebug(lcAiTools) << "JSON文件为空";
        return ReadResult::Empty;
    }
    return ReadResult::Ok;
}

// Replaces the file only once the whole new content is written.
bool writeObject(const QString &path, const QJsonObject &object, bool logged)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        if (logged)
            qCDebug(lcAiTools) << "无法打开文件用于写入:" << path;
        return false;
    }
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Indented);
    if (file.write(text) != text.size() || !Platform::commitWhole(file)) {
        if (logged)
            qCDebug(lcAiTools) << "保存文件失败:" << file.errorString();
        return false;
    }
    return true;
}

// The shared read, collect, remove and write of a remove or a prune.
int removeWhere(const QString &path, const std::function<bool(const QString &)> &collect, const char *unit,
                const std::function<void()> &beforeCollecting = {})
{
    QMutexLocker guard(&lockFor(path));
    QJsonObject object;
    if (readObject(path, object) != ReadResult::Ok)
        return 0;
    if (beforeCollecting)
        beforeCollecting();
    QStringList marked;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (collect(it.key())) {
            qCDebug(lcAiTools) << "标记为删除:" << it.key();
            marked << it.key();
        }
    }
    for (const QString &key : qAsConst(marked)) {
        object.remove(key);
        qCDebug(lcAiTools) << "已删除过期条目:" << key;
    }
    if (marked.isEmpty()) {
        qCDebug(lcAiTools) << "没有需要删除的过期条目";
        return 0;
    }
    if (!writeObject(path, object, true))
        return 0;
    qCDebug(lcAiTools) << "成功删除" << marked.size() << unit;
    return marked.size();
}

} // namespace

namespace GenerationHistory {

QString pathForUser(int uid)
{
    return Platform::programFolder() + QStringLiteral("/image/") + QString::number(uid) + QStringLiteral(".json");
}

QString keyOfTilePath(const QString &tilePath)
{
    const QString tail = tilePath.mid(tilePath.lastIndexOf(QLatin1Char('#')) + 1);
    return tail.left(tail.lastIndexOf(QLatin1Char('.')));
}

QDateTime keyTime(const QString &key)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}_\\d{2}_\\d{2}_\\d{2}$"));
    if (!form.match(key).hasMatch())
        return QDateTime();
    return QDateTime::fromString(key, kKeyFormat);
}

bool isValidKey(const QString &key)
{
    return keyTime(key).isValid();
}

bool appendEntry(const QString &path, const QString &key, const QString &address)
{
    QMutexLocker guard(&lockFor(path));
    QJsonObject object;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        object = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    object.insert(key, address);
    return writeObject(path, object, false);
}

int removeEntry(const QString &path, const QString &key)
{
    return removeWhere(path, [&key](const QString &candidate) { return candidate == key; }, "个条目");
}

int pruneExpired(const QString &path, const QDateTime &now)
{
    return removeWhere(
        path,
        [&now](const QString &key) {
            const QDateTime time = keyTime(key);
            if (!time.isValid()) {
                qCDebug(lcAiTools) << "无效的时间格式，跳过:" << key;
                return false;
            }
            const qint64 hours = time.secsTo(now) / 3600;
            qCDebug(lcAiTools) << "记录时间:" << time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                               << "| 时间差(小时):" << hours;
            return hours >= 24;
        },
        "个过期条目",
        [&now] { qCDebug(lcAiTools) << "当前时间:" << now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); });
}

QSet<QString> keys(const QString &path)
{
    QMutexLocker guard(&lockFor(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QStringList list = QJsonDocument::fromJson(file.readAll()).object().keys();
    return QSet<QString>(list.cbegin(), list.cend());
}

QList<QPair<QString, QString>> entries(const QString &path)
{
    QMutexLocker guard(&lockFor(path));
    QList<QPair<QString, QString>> list;
    QJsonObject object;
    if (readObject(path, object) != ReadResult::Ok)
        return list;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        list.append({it.key(), it.value().toString()});
    return list;
}

} // namespace GenerationHistory

void pruneExpiredHistory(const QString &path)
{
    GenerationHistory::pruneExpired(path, QDateTime::currentDateTime());
}
