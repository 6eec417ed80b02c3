/*
 * Runs one generation on the worker thread: a POST to the user service yields an access key, that
 * key authorises the POST whose answer names the picture, and the picture is then downloaded and
 * stamped into m_filePath. The steps hand data on through members, so the key has to be fetched
 * first and the page's fields have to be set before start. Both requests and the download watch
 * the same stop flag. SendPath is emitted only for a picture that arrived, while SendFinished
 * follows either way.
 */
#include "wordtoimagethread.h"

#include "buildsettings.h"
#include "generationhistory.h"
#include "httpclient.h"
#include "logcategories.h"
#include "resultpicture.h"
#include "tracemask.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Given to each of the two posts separately, not shared between them.
constexpr int kRequestTimeoutSeconds = 6;
constexpr unsigned long kPauseAfterPictureMs = 500;

} // namespace

// The build's addresses are only defaults: setting the two members before start sends the posts
// elsewhere.
WordToImageThread::WordToImageThread(QObject *parent)
    : QThread(parent),
      m_userServiceBase(QString::fromUtf8(BuildSettings::userServiceBase)),
      m_imageGenerationBase(QString::fromUtf8(BuildSettings::imageGenerationBase))
{
}

void WordToImageThread::run()
{
    fetchAiToken();
    requestImageGeneration();
}

void WordToImageThread::fetchAiToken()
{
    const std::string body = QJsonDocument(QJsonObject{{"id", 3}}).toJson(QJsonDocument::Compact).toStdString();
    const std::vector<std::string> headers{"token: " + m_token, "Content-Type: application/json"};
    HttpClient client;
    // The client gets a pointer to the atomic member, so requestStop called from another thread
    // reaches a request already under way.
    client.stopFlag = &m_stop;
    int status = 0;
    std::string answer;
    client.postWithTimeout((m_userServiceBase + QStringLiteral("/index.php/api/User/ai_token")).toStdString(), body,
                           status, answer, headers, kRequestTimeoutSeconds);
    // A missing or mistyped field turns into an empty value at each step, so an answer that is not
    // JSON ends as an empty m_apikey. {"data":{"access_token":"abc"}} gives abc.
    m_apikey = QJsonDocument::fromJson(QByteArray::fromStdString(answer))
                   .object()
                   .value(QStringLiteral("data"))
                   .toObject()
                   .value(QStringLiteral("access_token"))
                   .toString();
    // The key, its answer and the token header never reach the debug stream.
    qCDebug(lcAiTools) << "json" << QString::fromStdString(body);
}

QByteArray WordToImageThread::generationBody() const
{
    // QJsonObject keeps its keys sorted, and numbers come out in their shortest form.
    const QJsonObject body{{"guidance_scale", m_guidanceScale},
                           {"model", m_model},
                           {"prompt", m_prompt},
                           {"response_format", "url"},
                           {"seed", m_seed},
                           {"size", m_size},
                           {"watermark", m_watermark}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

void WordToImageThread::requestImageGeneration()
{
    const QByteArray body = generationBody();
    const std::vector<std::string> headers{"Authorization: Bearer " + m_apikey.toStdString(),
                                           "Content-Type: application/json"};
    HttpClient client;
    client.stopFlag = &m_stop;
    int status = 0;
    std::string answer;
    client.postWithTimeout((m_imageGenerationBase + QStringLiteral("/api/v3/images/generations")).toStdString(),
                           body.toStdString(), status, answer, headers, kRequestTimeoutSeconds);
    // An empty data array is harmless here: at(0) then gives an undefined value, and the address
    // ends up empty.
    const QString address = QJsonDocument::fromJson(QByteArray::fromStdString(answer))
                                .object()
                                .value(QStringLiteral("data"))
                                .toArray()
                                .at(0)
                                .toObject()
                                .value(QStringLiteral("url"))
                                .toString();
    qCDebug(lcAiTools) << "URL::::" << address;
    qCDebug(lcAiTools) << "jsonBytes:::" << body;
    // Index 1 is the content type. Index 0 carries the bearer key, so the order of the headers
    // list matters to this line.
    qCDebug(lcAiTools) << "content:::" << QString::fromStdString(headers.at(1));

    downloadResultImage(m_filePath, 0, address.toStdString());
    // SendFinished has already been emitted when this runs. Only QThread's own finished signal
    // comes after the history write.
    appendHistoryEntry(address);
    qCDebug(lcAiTools) << "downloadcontent" << QString::fromStdString(maskSecrets(answer));
}

void WordToImageThread::appendHistoryEntry(QString address)
{
    // The address is stored, not the picture: WordToImageInit later downloads it again and builds
    // the file name from this key.
    GenerationHistory::appendEntry(GenerationHistory::pathForUser(m_uid), GenerationHistory::keyOfTilePath(m_filePath), address);
}

void WordToImageThread::downloadResultImage(QString path, int id, std::string url)
{
    if (ResultPicture::downloadAndStamp(url, path, &m_stop)) {
        emit SendPath(path, id);
        // Keeps SendFinished at least 500 ms behind SendPath. requestStop does not shorten this
        // sleep.
        msleep(kPauseAfterPictureMs);
    }
    emit SendFinished();
}

QString WordToImageThread::stampTextWatermark(QString source, QString target)
{
    return ResultPicture::stampTextWatermark(source, target);
}
