/*
 * Holds logins, access keys and records behind one mutex. A login runs from newScene through
 * confirmScene to takeLogin, which trades the confirmed scene for a token that userForToken then
 * accepts. Changes to tokens and records are prepared on a copy, written by saveFile, and put into
 * the members only after the write succeeded. Memory and file therefore agree when a write fails.
 */
#include "servicestate.h"

#include "durablefile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRandomGenerator>


namespace {
const char kStateFile[] = "state.json";
}

// Each byte becomes two hex digits, so the default 24 bytes give 48 characters. The bytes come
// from the system's generator and not from a seeded one.
QString randomToken(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char &c : raw)
        c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

ServiceState::ServiceState(const QString &dataFolder)
    : m_dataFolder(dataFolder)
{
}

// Takes no lock, so it must finish before other threads use this object. The members are assigned
// only after the whole file has parsed; a refused load leaves them as they were.
bool ServiceState::load(QString *error)
{
    if (!QDir().mkpath(m_dataFolder)) {
        *error = QStringLiteral("cannot make the data folder ") + m_dataFolder;
        return false;
    }
    QFile file(QDir(m_dataFolder).filePath(kStateFile));
    // A first start has no file yet, which counts as success with the initial empty state.
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + file.fileName();
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        *error = file.fileName() + QStringLiteral(" is damaged: ") + parseError.errorString();
        return false;
    }
    const QJsonObject state = document.object();
    m_records = state.value("records").toArray();
    // Ids start at 1 because addRecord answers 0 for a record that was not saved.
    m_nextRecordId = qMax(1, state.value("nextRecordId").toInt(1));
    const QJsonObject tokens = state.value("tokens").toObject();
    for (auto it = tokens.begin(); it != tokens.end(); ++it) {
        const QJsonObject user = it.value().toObject();
        m_tokens[it.key()] = LoggedInUser{user.value("id").toInt(), user.value("username").toString()};
    }
    return true;
}

// Callers hold m_mutex, which is not recursive, so this must not lock it again. The next state
// comes in as arguments, since the members still hold the old one at this point.
bool ServiceState::saveFile(const QJsonArray &records, int nextRecordId,
                            const std::map<QString, LoggedInUser> &tokens) const
{
    QJsonObject tokenObject;
    for (const auto &entry : tokens)
        tokenObject.insert(entry.first, QJsonObject{{"id", entry.second.id}, {"username", entry.second.username}});
    const QByteArray bytes =
        QJsonDocument(QJsonObject{{"records", records}, {"nextRecordId", nextRecordId}, {"tokens", tokenObject}})
            .toJson();
    // It holds login tokens.
    return writeDurably(QDir(m_dataFolder).filePath(kStateFile), bytes.constData(), bytes.size(),
                        QFile::ReadOwner | QFile::WriteOwner);
}

QString ServiceState::newScene()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const QString scene = QStringLiteral("scene-") + randomToken(8);
    m_scenes.insert(scene);
    m_latestScene = scene;
    return scene;
}

// Confirming a scene again replaces its user. The newest scene stays remembered after takeLogin
// has used it up, so the lookup in m_scenes is what turns it away.
bool ServiceState::confirmScene(const QString &scene, const LoggedInUser &user)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const QString which = scene.isEmpty() ? m_latestScene : scene;
    if (which.isEmpty() || !m_scenes.count(which))
        return false;
    m_confirmed[which] = user;
    return true;
}

QString ServiceState::latestScene() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_latestScene;
}

// user and token are written only on Done.
ServiceState::Outcome ServiceState::takeLogin(const QString &scene, LoggedInUser *user, QString *token)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_confirmed.find(scene);
    if (it == m_confirmed.end())
        return Outcome::NotFound;
    const QString newToken = randomToken();
    std::map<QString, LoggedInUser> tokens = m_tokens;
    tokens[newToken] = it->second;
    // The scene stays confirmed when the login cannot be saved, so a later check may succeed.
    if (!saveFile(m_records, m_nextRecordId, tokens))
        return Outcome::NotSaved;
    *user = it->second;
    *token = newToken;
    // The file already holds the new token here, and the remaining steps only bring memory in line
    // with it.
    m_tokens.swap(tokens);
    m_confirmed.erase(it);
    m_scenes.erase(scene);
    return Outcome::Done;
}

// user may be null when the caller only wants to know whether the token is valid.
bool ServiceState::userForToken(const QString &token, LoggedInUser *user) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_tokens.find(token);
    if (token.isEmpty() || it == m_tokens.end())
        return false;
    if (user)
        *user = it->second;
    return true;
}

ServiceState::Outcome ServiceState::endToken(const QString &token)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::map<QString, LoggedInUser> tokens = m_tokens;
    // An unknown token ends here without the file being written.
    if (!tokens.erase(token))
        return Outcome::NotFound;
    if (!saveFile(m_records, m_nextRecordId, tokens))
        return Outcome::NotSaved;
    m_tokens.swap(tokens);
    return Outcome::Done;
}

QString ServiceState::newAccessKey()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const QString key = randomToken();
    m_accessKeys.insert(key);
    return key;
}

// With usedUp false the key is only checked and can be presented again.
bool ServiceState::useAccessKey(const QString &key, bool usedUp)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_accessKeys.find(key);
    if (it == m_accessKeys.end())
        return false;
    if (usedUp)
        m_accessKeys.erase(it);
    return true;
}

int ServiceState::addRecord(QJsonObject record)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int id = m_nextRecordId;
    // Replaces any "id" the caller put into the record.
    record.insert("id", id);
    QJsonArray records = m_records;
    records.append(record);
    // The file gets the following id together with the record: saving record 7 stores nextRecordId
    // 8. If the write fails, m_nextRecordId stays 7 and the next attempt uses that id.
    if (!saveFile(records, id + 1, m_tokens))
        return 0;
    m_records = records;
    m_nextRecordId = id + 1;
    return id;
}

// count receives the number of all records of uid, not just those on the page, and is set even
// when page or size is below 1.
QJsonArray ServiceState::records(int uid, int page, int size, int *count) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Newest first, as the cards show them.
    QJsonArray mine;
    for (int i = m_records.size() - 1; i >= 0; --i) {
        const QJsonObject record = m_records.at(i).toObject();
        if (record.value("uid").toInt() == uid)
            mine.append(record);
    }
    *count = mine.size();
    QJsonArray pageItems;
    if (page < 1 || size < 1)
        return pageItems;
    // Pages count from 1: page 3 of size 10 starts at index 20, and with 25 records it holds the
    // last five. The 64-bit product keeps large page numbers from overflowing.
    const qint64 first = qint64(page - 1) * size;
    for (qint64 i = first; i < mine.size() && i < first + size; ++i)
        pageItems.append(mine.at(static_cast<int>(i)));
    return pageItems;
}

ServiceState::Outcome ServiceState::deleteRecord(int uid, int id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int i = 0; i < m_records.size(); ++i) {
        const QJsonObject record = m_records.at(i).toObject();
        // Both must match, so another user's record is reported as NotFound.
        if (record.value("id").toInt() == id && record.value("uid").toInt() == uid) {
            QJsonArray records = m_records;
            records.removeAt(i);
            // The next id is saved unchanged, so a deleted record's id is not handed out again.
            if (!saveFile(records, m_nextRecordId, m_tokens))
                return Outcome::NotSaved;
            m_records = records;
            return Outcome::Done;
        }
    }
    return Outcome::NotFound;
}
