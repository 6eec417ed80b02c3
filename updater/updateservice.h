#pragma once
#include "httpclient.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <string>

// The updater's single client of the update service: the newest version, the versions
// newer than the installed one, each version's files, and the device report (renew)
// whose answer carries the device token kept in the registry.
class UpdateService
{
public:
    static UpdateService &instance();

    // The "data" object of the newest version, or an empty object.
    QJsonObject requestAppVersion();
    // The "data" arrays; ok tells a real (possibly empty) list from a failed request.
    QJsonArray requestNewerVersions(bool *ok = nullptr);
    QJsonArray requestAppFiles(int versionId, bool *ok = nullptr);
    // Reports the device and keeps the answer's token; the update goes on whatever happens.
    void renewToken(const QString &newVersionText);

    // The id sent as appVersionId: registry VersionID, else init.josn's, else "1".
    QString localVersionId() const;
    // The form body of the renew request, values percent-encoded.
    QByteArray renewBody(const QString &newVersionText) const;

    static QString macAddressList();
    static QString windowsSystemInfo();
    static std::wstring makeDeviceCode();

    HttpClient client;
    QString userServiceBase;  // aimed at a stand-in by tests
    QString renewServiceBase;

private:
    UpdateService();
    // GET with 6 s time-outs and up to four tries; the answer when its "code" is 200.
    bool requestData(const QString &url, QJsonValue *data);
};
