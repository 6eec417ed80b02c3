#pragma once
#include "httpclient.h"
#include "servicesprocess.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// Logs uid in on the stand-in as the program does: a QR code, its scan confirmed on the
// control port, then the check that hands out the token. The token, or an empty string
// when a step fails. The stand-in's CA must be trusted already (Online::setExtraCaFile).
// For tests that link the online library.
inline QString loginOnStandIn(ServicesProcess &services, int uid, const QString &username = QString())
{
    const auto data = [&services](const char *path, const QString &body) {
        HttpClient client;
        int status = 0;
        std::string answer;
        client.post(services.url(QString::fromLatin1(path)), body.toStdString(), status, answer,
                    {"Content-Type: application/json"}, nullptr, 6, 0);
        return QJsonDocument::fromJson(QByteArray::fromStdString(answer)).object().value("data").toObject();
    };
    const QString scene = data("/index.php/api/Login/wxCode", QStringLiteral(R"({"sid":10})"))
                              .value("scene_value")
                              .toString();
    if (scene.isEmpty() || !services.scan(scene, uid, username))
        return QString();
    return data("/index.php/api/Login/loginCheck", QStringLiteral("{\"wechat_flag\":\"%1\"}").arg(scene))
        .value("token")
        .toString();
}
