#include "generationstandin.h"

#include "extratrust.h"
#include "httpclient.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
QJsonObject postJson(const std::string &url, const std::string &body)
{
    HttpClient client;
    int status = 0;
    std::string answer;
    client.postWithTimeout(url, body, status, answer, {"Content-Type: application/json"}, 6);
    return QJsonDocument::fromJson(QByteArray::fromStdString(answer)).object().value("data").toObject();
}
} // namespace

bool GenerationStandIn::start()
{
    if (!m_certs.generate()) {
        m_error = m_certs.error();
        return false;
    }
    Online::setExtraCaFile(m_certs.caFile().toStdString());
    ServicesProcess::Options options;
    options.cert = m_certs.server().cert;
    options.key = m_certs.server().key;
    options.dataFolder = m_data.filePath("data");
    if (!m_services.start(options)) {
        m_error = m_services.error();
        return false;
    }
    return true;
}

QString GenerationStandIn::login(int uid)
{
    const QString scene =
        postJson(m_services.url("/index.php/api/Login/wxCode"), R"({"sid":10})").value("scene_value").toString();
    if (scene.isEmpty() || !m_services.scan(scene, uid))
        return QString();
    return postJson(m_services.url("/index.php/api/Login/loginCheck"),
                    ("{\"wechat_flag\":\"" + scene + "\"}").toStdString())
        .value("token")
        .toString();
}
