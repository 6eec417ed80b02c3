/*
 * Talks to the update service over HTTP and reads its JSON answers. The GET requests pass through
 * requestData, which accepts an answer only when its code is the number 200 and hands on its data
 * value. renewToken posts a form describing the device and stores the token from the answer in the
 * registry, where the next renewBody reads it again. Callers of instance() share one object and so
 * one client and its settings.
 */
#include "updateservice.h"

#include "buildsettings.h"
#include "devicecode.h"
#include "logcategories.h"
#include "programfolder.h"
#include "registrysettings.h"
#include "systemdescription.h"
#include "updaterutils.h"

#include <QDir>
#include <QJsonDocument>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QUrl>

namespace {
constexpr int kTimeoutSeconds = 6;
constexpr int kRetries = 3;
const wchar_t kUpdaterProductCode[] = L"KWEZ";

QString registryText(const char *key)
{
    return Platform::registrySettings()->value(QLatin1String(key)).toString();
}

// Failure lines may quote an answer; a token in it never reaches the log.
QString withoutTokens(const std::string &answer)
{
    // The value ends at the first quote that no backslash escapes, so an escaped quote inside a
    // token does not end the masking early. The key and its spacing are captured and kept.
    static const QRegularExpression jsonToken(QStringLiteral("(\"token\"\\s*:\\s*)\"(?:[^\"\\\\]|\\\\.)*\""));
    // Matches up to the next & or blank: token=abc&x=1 becomes token=***&x=1.
    static const QRegularExpression formToken(QStringLiteral("(token=)[^&\\s]*"));
    return QString::fromStdString(answer)
        .replace(jsonToken, QStringLiteral("\\1\"***\""))
        .replace(formToken, QStringLiteral("\\1***"));
}

QByteArray formValue(const QString &value)
{
    return QUrl::toPercentEncoding(value);
}
} // namespace

UpdateService::UpdateService()
    : userServiceBase(QString::fromUtf8(BuildSettings::userServiceBase))
    , renewServiceBase(QString::fromUtf8(BuildSettings::renewServiceBase))
{
    client.verbose = false;
}

UpdateService &UpdateService::instance()
{
    static UpdateService service; // thread-safe creation on first use
    return service;
}

bool UpdateService::requestData(const QString &url, QJsonValue *data)
{
    int status = 0;
    std::string answer;
    client.getNoHeaders(url.toStdString(), status, answer, nullptr, kTimeoutSeconds, kRetries);
    // An empty or malformed answer parses to an empty object, whose missing code fails the test
    // below, so a failed request needs no separate look at status.
    const QJsonObject reply = QJsonDocument::fromJson(QByteArray::fromStdString(answer)).object();
    const QJsonValue code = reply.value(QStringLiteral("code"));
    // isDouble holds for JSON numbers only, so a code sent as the string "200" is turned down.
    if (code.isDouble() && code.toDouble() == 200) {
        *data = reply.value(QStringLiteral("data"));
        return true;
    }
    qCDebug(lcUpdater).noquote() << url + QLatin1Char(' ') + withoutTokens(answer);
    return false;
}

QJsonObject UpdateService::requestAppVersion()
{
    QJsonValue data;
    if (!requestData(userServiceBase + QStringLiteral("/index.php/api/Sys/appVersion?sid=10&clientType=1"), &data))
        return QJsonObject();
    return data.toObject();
}

QJsonArray UpdateService::requestNewerVersions(bool *ok)
{
    QJsonValue data;
    const QString url = userServiceBase + QStringLiteral("/index.php/api/Sys/newerVersion?appVersionId=")
        + QString::fromLatin1(QUrl::toPercentEncoding(localVersionId()));
    // An answer with code 200 whose data is not an array counts as failed too, so ok is true only
    // for a real list.
    const bool answered = requestData(url, &data) && data.isArray();
    if (ok)
        *ok = answered;
    return answered ? data.toArray() : QJsonArray();
}

QJsonArray UpdateService::requestAppFiles(int versionId, bool *ok)
{
    QJsonValue data;
    const QString url = userServiceBase + QStringLiteral("/index.php/api/Sys/appFiles?appVersionId=")
        + QString::number(versionId);
    const bool answered = requestData(url, &data) && data.isArray();
    if (ok)
        *ok = answered;
    return answered ? data.toArray() : QJsonArray();
}

QString UpdateService::localVersionId() const
{
    const QString registered = registryText("VersionID");
    if (!registered.isEmpty())
        return registered;
    const QString text = readTextFile(QDir(Platform::programFolder()).filePath(QStringLiteral("init.josn")));
    // A file that is missing or is no JSON leads to an object without VersionID, for which toInt
    // gives 0; an id written as a string gives 0 as well. So 0 stands for no id here and ends in
    // "1".
    const int id = QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("VersionID")).toInt();
    return id != 0 ? QString::number(id) : QStringLiteral("1");
}

QString UpdateService::macAddressList()
{
    QString list;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        const QString address = interface.hardwareAddress();
        // Interfaces without a hardware address are left out. A comma follows each address, the
        // last one included, so two addresses give two commas.
        if (!address.isEmpty())
            list += address + QLatin1Char(',');
    }
    return list;
}

QString UpdateService::windowsSystemInfo()
{
    // The leading :: picks the free function; without it this member would call itself without
    // end.
    return ::windowsSystemInfo() + (Platform::is64BitArchitecture() ? QStringLiteral(" 64位") : QStringLiteral(" 32位"));
}

std::wstring UpdateService::makeDeviceCode()
{
    std::wstring code;
    readMachineIdentity(code);
    return code + kUpdaterProductCode;
}

QByteArray UpdateService::renewBody(const QString &newVersionText) const
{
    // The installed and the new version joined by a slash: 1.0 and 1.1 give 1.0/1.1, which
    // formValue turns into 1.0%2F1.1.
    const QString version = registryText("DisplayVersion") + QLatin1Char('/') + newVersionText;
    // Each value is encoded on its own, so an & or = inside one cannot split the form.
    return "device_code=" + formValue(QString::fromStdWString(makeDeviceCode())) + "&mac=" + formValue(macAddressList())
        + "&system_info=" + formValue(windowsSystemInfo()) + "&device_model=" + formValue(Platform::processorName())
        + "&version=" + formValue(version) + "&token=" + formValue(registryText("token"));
}

void UpdateService::renewToken(const QString &newVersionText)
{
    const QString url = renewServiceBase + QStringLiteral("/index.php/api/index/renew");
    int status = 0;
    std::string answer;
    client.post(url.toStdString(), renewBody(newVersionText).toStdString(), status, answer,
                {"Content-Type: application/x-www-form-urlencoded"}, nullptr, kTimeoutSeconds, kRetries);
    const QJsonObject reply = QJsonDocument::fromJson(QByteArray::fromStdString(answer)).object();
    const QJsonValue code = reply.value(QStringLiteral("code"));
    // Without a code of 200 the function returns before the registry is opened, so the stored
    // token stays as it was.
    if (!(code.isDouble() && code.toDouble() == 200)) {
        qCDebug(lcUpdater).noquote() << url + QLatin1Char(' ') + withoutTokens(answer);
        return;
    }
    auto registry = Platform::registrySettings();
    registry->setValue(QStringLiteral("token"),
                       reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("token")).toString());
    Platform::syncRegistry(*registry);
}
