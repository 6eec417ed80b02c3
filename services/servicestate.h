#pragma once
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <map>
#include <mutex>
#include <set>

struct LoggedInUser
{
    int id = 0;
    QString username;
};

// What the stand-in keeps. Records and login tokens are saved in the data folder on every
// change, so they survive a restart; QR scenes and access keys live only as long as the
// process, as short-lived values do on the real services. A change that cannot be saved
// is not made.
class ServiceState
{
public:
    enum class Outcome
    {
        Done,
        NotFound,
        NotSaved, // the state file could not be written: nothing changed
    };

    explicit ServiceState(const QString &dataFolder);
    // Reads the saved state; false (with the reason) when the state file exists but cannot
    // be read, so a damaged file is never overwritten with an empty state.
    bool load(QString *error);

    QString dataFolder() const { return m_dataFolder; }

    // QR login
    QString newScene();
    bool confirmScene(const QString &scene, const LoggedInUser &user); // empty scene: the newest
    QString latestScene() const;
    // A token for a confirmed scene (the scene is used up); NotFound while not scanned.
    Outcome takeLogin(const QString &scene, LoggedInUser *user, QString *token);
    bool userForToken(const QString &token, LoggedInUser *user) const;
    Outcome endToken(const QString &token);

    // Access keys for image generation
    QString newAccessKey();
    // Whether key was handed out; a key used with usedUp set is good no more.
    bool useAccessKey(const QString &key, bool usedUp);

    // Picture-with-words records; addRecord answers the new id, or 0 when it was not saved.
    int addRecord(QJsonObject record);
    QJsonArray records(int uid, int page, int size, int *count) const;
    Outcome deleteRecord(int uid, int id);

private:
    bool saveFile(const QJsonArray &records, int nextRecordId, const std::map<QString, LoggedInUser> &tokens) const;

    QString m_dataFolder;
    mutable std::mutex m_mutex;
    std::map<QString, LoggedInUser> m_confirmed; // scene -> user
    std::set<QString> m_scenes;
    QString m_latestScene;
    std::map<QString, LoggedInUser> m_tokens;
    std::set<QString> m_accessKeys;
    QJsonArray m_records;
    int m_nextRecordId = 1;
};

QString randomToken(int bytes = 24);
