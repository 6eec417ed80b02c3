/*
 * Keeps test versions and their files in memory behind one mutex. addVersion has to come before
 * addFile, which gives each file its address; the update routes then list the versions and files
 * and fetch the bytes by that address. Readers get copies built under the lock, so they hold
 * nothing that a later clear could invalidate.
 */
#include "updatescenario.h"

// Adding a known id again changes its texts and keeps the files it already has.
void UpdateScenario::addVersion(int id, const QString &version, const QString &notes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Version &entry = m_versions[id];
    entry.version = version;
    entry.notes = notes;
}

QString UpdateScenario::addFile(int versionId, File file, const Bases &bases)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_versions.find(versionId);
    if (it == m_versions.end())
        return QString();
    // The size before the append is the new file's index, so the third file of version 5 gets
    // /scenario/5/2. Files are only ever appended, which keeps earlier addresses valid until
    // clear.
    const QString path = QStringLiteral("/scenario/%1/%2").arg(versionId).arg(it->second.files.size());
    if (!file.urlGiven) {
        const QString base = file.listener == Listener::Https       ? bases.https
            : file.listener == Listener::PlainHttp ? bases.plainHttp
                                                   : bases.wrongCertificate;
        // Leaves before the append, so a refused file takes up no index.
        if (base.isEmpty())
            return QString();
        file.downloadUrl = base + path;
    }
    it->second.files.push_back(file);
    return file.downloadUrl;
}

// On false, bytes is left untouched.
bool UpdateScenario::fileBytes(int versionId, int index, QByteArray *bytes) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_versions.find(versionId);
    if (it == m_versions.end() || index < 0 || index >= int(it->second.files.size()))
        return false;
    *bytes = it->second.files.at(size_t(index)).bytes;
    return true;
}

void UpdateScenario::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_versions.clear();
}

std::map<int, QJsonObject> UpdateScenario::versions() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::map<int, QJsonObject> result;
    for (const auto &entry : m_versions)
        result[entry.first] = QJsonObject{{"id", entry.first},
                                          {"version", entry.second.version},
                                          {"versionDesc", entry.second.notes}};
    return result;
}

bool UpdateScenario::hasVersion(int id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_versions.count(id) > 0;
}

// Files come in the order they were added; an unknown version gives an empty array, the same as a
// version without files.
QJsonArray UpdateScenario::fileObjects(int versionId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QJsonArray files;
    const auto it = m_versions.find(versionId);
    if (it == m_versions.end())
        return files;
    for (const File &file : it->second.files)
        files.append(QJsonObject{{"installPath", file.installPath},
                                 {"closeProcess", file.closeProcess},
                                 {"startProcess", file.startProcess},
                                 {"openCommand", file.openCommand},
                                 {"downloadUrl", file.downloadUrl}});
    return files;
}
