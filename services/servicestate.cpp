#include "servicestate.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSaveFile>

namespace {
const char kStateFile[] = "state.json";
}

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
    QDir().mkpath(m_dataFolder);
    loadFile();
}

void ServiceState::loadFile()
{
    QFile file(QDir(m_dataFolder).filePath(kStateFile));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
    m_records = state.value("records").toArray();
    m_nextRecordId = qMax(1, state.value("nextRecordId").toInt(1));
    const QJsonObject tokens = state.value("tokens").toObject();
    for (auto it = tokens.begin(); it != tokens.end(); ++it) {
        const QJsonObject user = it.value().toObject();
        m_tokens[it.key()] = LoggedInUser{user.value("id").toInt(), user.value("username").toString()};
    }
}

bool ServiceState::saveFile() const
{
    QJsonObject tokens;
    for (const auto &entry : m_tokens)
        tokens.insert(entry.first, QJsonObject{{"id", entry.second.id}, {"username", entry.second.username}});
    const QJsonObject state{{"records", m_records}, {"nextRecordId", m_nextRecordId}, {"tokens", tokens}};
    QSaveFile file(QDir(m_dataFolder).filePath(kStateFile));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner); // it holds login tokens
    file.write(QJsonDocument(state).toJson());
    return file.commit();
}

QString ServiceState::newScene()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const QString scene = QStringLiteral("scene-") + randomToken(8);
    m_scenes.insert(scene);
    m_latestScene = scene;
    return scene;
}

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

QString ServiceState::takeLogin(const QString &scene, LoggedInUser *user)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_confirmed.find(scene);
    if (it == m_confirmed.end())
        return QString();
    *user = it->second;
    m_confirmed.erase(it);
    m_scenes.erase(scene);
    const QString token = randomToken();
    m_tokens[token] = *user;
    saveFile();
    return token;
}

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

void ServiceState::endToken(const QString &token)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_tokens.erase(token))
        saveFile();
}

QString ServiceState::newAccessKey()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const QString key = randomToken();
    m_accessKeys.insert(key);
    return key;
}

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
    const int id = m_nextRecordId++;
    record.insert("id", id);
    m_records.append(record);
    saveFile();
    return id;
}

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
    const qint64 first = qint64(page - 1) * size;
    for (qint64 i = first; i < mine.size() && i < first + size; ++i)
        pageItems.append(mine.at(static_cast<int>(i)));
    return pageItems;
}

bool ServiceState::deleteRecord(int uid, int id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int i = 0; i < m_records.size(); ++i) {
        const QJsonObject record = m_records.at(i).toObject();
        if (record.value("id").toInt() == id && record.value("uid").toInt() == uid) {
            m_records.removeAt(i);
            saveFile();
            return true;
        }
    }
    return false;
}
