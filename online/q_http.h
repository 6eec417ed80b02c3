#pragma once
#include "httpclient.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <mutex>
#include <string>
#include <vector>

// The logged-in user's token (UTF-8), empty while nobody is logged in. Read and written
// on the GUI thread only.
extern std::string sessionToken;

// The Windows key the registry values come from; here they live in registry.ini
// (Platform::registrySettings()), never under this text.
extern const QString registryKeyPath;

// The one client of the maker's user service: QR code, scan check, user information,
// logout. Requests block the caller and run one at a time (m_lock), so the login
// dialog's pool thread and the GUI thread never share the header lines mid-request.
// Create it first on the GUI thread, so the object lives there.
class q_http : public QObject
{
    Q_OBJECT

public:
    static q_http &instance();

    // "data" of the QR-code request ("scene_value", "qr_code_url"), or an empty object.
    QJsonObject wxCode();
    // "data" of the scan check, or an empty object; on success sessionToken holds its token.
    QJsonObject loginCheck(QString wechat_flag);
    // "data" of the user information ("username", "headImg", "id"), or an empty object.
    // Puts the token line in place of the channel line for every later request.
    QJsonObject userInfo();
    // Tells the service that the token of the last userInfo ends.
    void logout();

    // Base addresses are settings of the build; tests aim them at a stand-in.
    HttpClient m_client;
    std::string userServiceBase;
    std::string imageServiceBase;
    QString m_channelId;
    QString m_deviceCode;
    QString m_appVersion;
    // Content type, app version, channel (the token after userInfo), device code.
    std::vector<std::string> commonHeaders;

private:
    q_http();
    Q_DISABLE_COPY(q_http)

    enum class Method { Post, Get, Delete };
    // One request with the lock held; the answer's "data" object, or an empty object.
    QJsonObject request(Method method, const char *path, const QJsonObject &body);
    std::string send(Method method, const std::string &url, const QJsonObject &body);

    std::mutex m_lock;
};
