/*
 * Talks to the user service through a single client object whose header lines go out with its
 * requests. Each request method takes m_lock and has send pick the HTTP verb; the answer is read
 * as a ServiceReply, whose code decides between its data object and an empty one. A successful
 * loginCheck stores the token in sessionToken, and userInfo turns that into the header line logout
 * relies on, so the order is loginCheck, userInfo, logout.
 */
#include "q_http.h"

#include "buildsettings.h"
#include "devicecode.h"
#include "logcategories.h"
#include "registrysettings.h"
#include "servicereply.h"
#include "tracemask.h"

#include <QJsonDocument>

#include <memory>

std::string sessionToken;

const QString registryKeyPath = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Varotesk");

namespace {
constexpr int kTimeoutSeconds = 6;
constexpr int kRetryCount = 3;
constexpr int kServiceId = 10;
// Place of the channel line in the order the constructor pushes: content type 0, app version 1,
// channel 2. If that order changes, this index must follow, or userInfo overwrites another line.
constexpr size_t kTokenLineIndex = 2;

const char kWxCodePath[] = "/index.php/api/Login/wxCode";
const char kLoginCheckPath[] = "/index.php/api/Login/loginCheck";
const char kUserInfoPath[] = "/index.php/api/User/user_info";
const char kLogoutPath[] = "/api/brovatic/auth/logout";

// A missing value reads as an empty string, so its header line or body field is still sent, only
// blank.
QString registryText(QSettings &registry, const char *name)
{
    return registry.value(QLatin1String(name)).toString();
}

// Answers go to the debug stream; any token they carry is masked first.
QString answerForLog(const std::string &answer)
{
    char *converted = utf8ToAnsi(answer.c_str());
    const std::string text(converted);
    // The converted text is an array owned by this function, so it is copied into a string before
    // it is freed.
    delete[] converted;
    return QString::fromStdString(maskSecrets(text));
}
} // namespace

q_http &q_http::instance()
{
    static q_http client;
    return client;
}

// The header lines take the registry values as they are at first use. loginCheck reads the
// registry again for its body, so a later change reaches that body but not the headers.
q_http::q_http()
    : QObject(nullptr)
    , userServiceBase(BuildSettings::userServiceBase)
    , imageServiceBase(BuildSettings::imageServiceBase)
{
    m_client.verbose = false;
    commonHeaders.push_back("Content-Type:application/json");
    const std::unique_ptr<QSettings> registry = Platform::registrySettings();
    m_channelId = registryText(*registry, "channelID");
    m_appVersion = registryText(*registry, "DisplayVersion");
    m_deviceCode = QString::fromStdWString(makeDeviceCode());
    commonHeaders.push_back("Device-App-Version:" + m_appVersion.toStdString());
    commonHeaders.push_back("channelNo:" + m_channelId.toStdString());
    commonHeaders.push_back("deviceCode:" + m_deviceCode.toStdString());
}

// Only Post sends the body; Get and Delete ignore it. The HTTP status is dropped here, and an
// answer left empty later reads as code 0, which counts as a failure.
std::string q_http::send(Method method, const std::string &url, const QJsonObject &body)
{
    int status = 0;
    std::string answer;
    switch (method) {
    case Method::Post:
        m_client.post(url, QJsonDocument(body).toJson(QJsonDocument::Indented).toStdString(), status, answer,
                      commonHeaders, nullptr, kTimeoutSeconds, kRetryCount);
        break;
    case Method::Get:
        m_client.get(url, status, answer, commonHeaders, nullptr, kTimeoutSeconds, kRetryCount);
        break;
    case Method::Delete:
        m_client.del(url, status, answer, commonHeaders, nullptr, kTimeoutSeconds, kRetryCount);
        break;
    }
    return answer;
}

// Callers hold m_lock.
QJsonObject q_http::request(Method method, const char *path, const QJsonObject &body)
{
    const std::string url = userServiceBase + path;
    const std::string answer = send(method, url, body);
    const ServiceReply reply = ServiceReply::fromAnswer(answer);
    // A success whose data is not an object also gives an empty object, so callers cannot tell it
    // from a failure.
    if (reply.isSuccess())
        return reply.dataObject();
    qCDebug(lcOnline).noquote() << QString::fromStdString(url) + QLatin1Char(' ') + answerForLog(answer);
    return QJsonObject();
}

QJsonObject q_http::wxCode()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return request(Method::Post, kWxCodePath, QJsonObject{{"sid", kServiceId}});
}

QJsonObject q_http::loginCheck(QString wechat_flag)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const std::unique_ptr<QSettings> registry = Platform::registrySettings();
    QJsonObject body{{"channelNo", registryText(*registry, "channelID")},
                     {"clientVersion", registryText(*registry, "DisplayVersion")},
                     {"deviceCode", m_deviceCode},
                     {"deviceInfo", QStringLiteral("1")},
                     {"otherCode", registryText(*registry, "extendInfo")},
                     {"sid", kServiceId},
                     {"systemInfo", windowsSystemInfo()},
                     {"wechat_flag", wechat_flag},
                     {"xfToken", registryText(*registry, "token")}};

    // Does the work of request itself, because the token must be stored on success and the sent
    // body logged on failure.
    const std::string url = userServiceBase + kLoginCheckPath;
    const std::string answer = send(Method::Post, url, body);
    const ServiceReply reply = ServiceReply::fromAnswer(answer);
    if (reply.isSuccess()) {
        const QJsonObject data = reply.dataObject();
        sessionToken = data.value(QStringLiteral("token")).toString().toStdString();
        return data;
    }
    // The body has been sent by now, so the token can be taken out before the rest is logged.
    body.remove(QStringLiteral("xfToken"));
    qCDebug(lcOnline).noquote() << QString::fromStdString(url) + QLatin1Char(' ')
                                       + QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Indented));
    qCDebug(lcOnline).noquote() << QString::fromStdString(maskSecrets(answer));
    return QJsonObject();
}

QJsonObject q_http::userInfo()
{
    std::lock_guard<std::mutex> lock(m_lock);
    const std::string tokenLine = "Token:" + sessionToken;
    // The constructor leaves four lines, so index 2 exists and a repeated call replaces the
    // earlier token instead of adding another line.
    if (commonHeaders.size() > kTokenLineIndex)
        commonHeaders[kTokenLineIndex] = tokenLine;
    else
        commonHeaders.push_back(tokenLine);
    return request(Method::Get, kUserInfoPath, QJsonObject());
}

void q_http::logout()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Sends the header lines as they stand and ignores the answer, so a failure shows only on the
    // debug stream. sessionToken and the token line stay as they were.
    request(Method::Delete, kLogoutPath, QJsonObject());
}
