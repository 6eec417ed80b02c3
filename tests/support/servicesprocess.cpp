#include "servicesprocess.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <curl/curl.h>

namespace {
size_t collect(char *data, size_t size, size_t count, void *target)
{
    static_cast<QByteArray *>(target)->append(data, int(size * count));
    return size * count;
}
} // namespace

ServicesProcess::~ServicesProcess()
{
    stop();
}

QString ServicesProcess::programPath()
{
    return qEnvironmentVariable("VAROTESK_BIN_DIR") + QStringLiteral("/varotesk-services");
}

bool ServicesProcess::start(const Options &options)
{
    QStringList arguments{"--port", "0", "--control-port", "0", "--cert", options.cert, "--key", options.key,
                          "--data", options.dataFolder};
    if (!options.updatesFolder.isEmpty())
        arguments << "--updates" << options.updatesFolder;
    if (!options.visionKeysFile.isEmpty())
        arguments << "--vision-keys" << options.visionKeysFile;
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(programPath(), arguments);
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return false;
    }
    static const QRegularExpression ready(QStringLiteral("https=(\\d+) control=(\\d+)"));
    QByteArray output;
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        if (!m_process.waitForReadyRead(200) && m_process.state() != QProcess::Running)
            break;
        output += m_process.readAllStandardOutput();
        const QRegularExpressionMatch match = ready.match(QString::fromLatin1(output));
        if (match.hasMatch()) {
            m_port = match.captured(1).toInt();
            m_controlPort = match.captured(2).toInt();
            return true;
        }
    }
    m_error = QStringLiteral("varotesk-services did not start: ") + QString::fromLocal8Bit(m_process.readAllStandardError());
    stop();
    return false;
}

void ServicesProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString ServicesProcess::base() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_port);
}

QByteArray ServicesProcess::control(const char *method, const QString &pathAndQuery, long *status) const
{
    QByteArray answer;
    CURL *curl = curl_easy_init();
    if (!curl)
        return answer;
    const QByteArray url = QStringLiteral("http://127.0.0.1:%1%2").arg(m_controlPort).arg(pathAndQuery).toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    if (qstrcmp(method, "POST") == 0)
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    curl_easy_perform(curl);
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    if (status)
        *status = code;
    curl_easy_cleanup(curl);
    return answer;
}

bool ServicesProcess::fault(const QString &path, int status, int count, int stallMs)
{
    long code = 0;
    control("POST",
            QStringLiteral("/fault?path=%1&status=%2&count=%3&stallMs=%4")
                .arg(QString::fromLatin1(QUrl::toPercentEncoding(path)), QString::number(status),
                     QString::number(count), QString::number(stallMs)),
            &code);
    return code == 200;
}

bool ServicesProcess::scan(const QString &scene, int uid, const QString &username)
{
    QString query = QStringLiteral("/scan?uid=%1").arg(uid);
    if (!scene.isEmpty())
        query += QStringLiteral("&scene=") + QString::fromLatin1(QUrl::toPercentEncoding(scene));
    if (!username.isEmpty())
        query += QStringLiteral("&username=") + QString::fromLatin1(QUrl::toPercentEncoding(username));
    long code = 0;
    control("POST", query, &code);
    return code == 200;
}

void ServicesProcess::reset()
{
    control("POST", QStringLiteral("/reset"));
}

QJsonArray ServicesProcess::log() const
{
    return QJsonDocument::fromJson(control("GET", QStringLiteral("/log"))).array();
}

QJsonArray ServicesProcess::log(const QString &path) const
{
    QJsonArray entries;
    for (const QJsonValue &entry : log()) {
        if (entry.toObject().value("path").toString() == path)
            entries.append(entry);
    }
    return entries;
}
