#include "imageandwordinit.h"

#include "buildsettings.h"
#include "extratrust.h"
#include "httpclient.h"
#include "logcategories.h"
#include "recordcachename.h"
#include "wholefile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <curl/curl.h>

namespace {
constexpr int kPageSize = 5;
constexpr int kQueryTimeoutSeconds = 60;
constexpr long kPictureTimeoutSeconds = 10;
constexpr unsigned long kPauseBeforeReportMs = 500;
// ImageMagick's own limits on Debian; a header claiming more is not decoded.
constexpr int kMaxSide = 16000;
constexpr qint64 kMaxPixels = 128000000;

bool decodesAsPicture(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid()
        && (size.width() > kMaxSide || size.height() > kMaxSide || qint64(size.width()) * size.height() > kMaxPixels))
        return false;
    return !reader.read().isNull();
}
} // namespace

ImageAndWordInit::ImageAndWordInit(QObject *parent)
    : QThread(parent), m_imageServiceBase(QString::fromUtf8(BuildSettings::imageServiceBase))
{
}

void ImageAndWordInit::setParams(const QString &cacheFolder, int uid, int page)
{
    m_cacheFolder = cacheFolder;
    m_uid = uid;
    m_page = page;
}

void ImageAndWordInit::run()
{
    loadCaptionPage();
    emit SendFinished();
}

bool ImageAndWordInit::stopped() const
{
    if (!m_stop.load(std::memory_order_relaxed))
        return false;
    qCDebug(lcAiTools) << "0nono";
    return true;
}

QString ImageAndWordInit::recordCachePath(const QString &ask, const QString &typeName) const
{
    const QString path = recordCachePathIn(m_cacheFolder, ask, typeName);
    qCDebug(lcAiTools) << path;
    return path;
}

void ImageAndWordInit::loadCaptionPage()
{
    if (stopped())
        return;

    const QJsonObject query{{QStringLiteral("page"), m_page}, {QStringLiteral("size"), kPageSize},
                            {QStringLiteral("uid"), m_uid}};
    HttpClient client;
    int status = 0;
    std::string answer;
    client.postWithTimeout((m_imageServiceBase + QStringLiteral("/index.php/api/Pelvarin/getImageCaption")).toStdString(),
                           QJsonDocument(query).toJson(QJsonDocument::Compact).toStdString(), status, answer,
                           {"Content-Type: application/json"}, kQueryTimeoutSeconds);

    const QJsonObject data = QJsonDocument::fromJson(QByteArray::fromStdString(answer))
                                 .object()
                                 .value(QStringLiteral("data"))
                                 .toObject();
    const QJsonArray list = data.value(QStringLiteral("list")).toArray();
    const int count = data.value(QStringLiteral("count")).toInt();

    if (list.isEmpty()) {
        emit SendImageinfor(QString(), QString(), QString(), 0, 0, m_page, 0, 0, true);
        emit SendSizeButton(0, m_page);
        return;
    }
    emit SendSizeButton(list.size(), m_page);

    for (int i = 0; i < list.size(); ++i) {
        const QJsonObject record = list.at(i).toObject();
        const QString link = record.value(QStringLiteral("link")).toString();
        const QString ask = record.value(QStringLiteral("ask")).toString();
        const QString answerText = record.value(QStringLiteral("answer")).toString();
        const QString typeName = record.value(QStringLiteral("typename")).toString();
        const int id = record.value(QStringLiteral("id")).toInt();

        const QString path = recordCachePath(ask, typeName);
        if (QFileInfo::exists(path)) {
            emit SendImageinfor(path, ask, answerText, id, count, m_page, i, list.size(), true);
            continue;
        }
        qCDebug(lcAiTools) << "no find name";
        emit ShowZQButton(i);
        if (stopped())
            return;
        downloadRecordImage(link.toStdString(), path, id, ask, answerText, count, i, list.size());
        if (stopped())
            return;
    }
}

size_t ImageAndWordInit::appendToByteArray(void *data, size_t size, size_t count, void *target)
{
    auto *bytes = static_cast<QByteArray *>(target);
    const size_t total = size * count;
    if (!bytes || !data || qint64(bytes->size()) + qint64(total) > kMaxPictureBytes)
        return 0; // libcurl ends the transfer with a write error
    bytes->append(static_cast<const char *>(data), int(total));
    return total;
}

QByteArray ImageAndWordInit::fetchPicture(const std::string &link) const
{
    CURL *curl = curl_easy_init();
    if (!curl)
        return QByteArray();
    QByteArray bytes;
    const std::string extraCa = Online::extraCaFile();
    curl_easy_setopt(curl, CURLOPT_URL, link.c_str());
    // A link comes from the service: https only, verified like every other request.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!extraCa.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, extraCa.c_str());
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxPictureBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendToByteArray);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bytes);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kPictureTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, kPictureTimeoutSeconds);
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);

    if (result != CURLE_OK || status != 200) {
        qCDebug(lcAiTools) << "Record picture not fetched: curl" << int(result) << "status" << status;
        return QByteArray();
    }
    if (!decodesAsPicture(bytes)) {
        qCDebug(lcAiTools) << "Record picture does not load:" << bytes.size() << "bytes";
        return QByteArray();
    }
    return bytes;
}

void ImageAndWordInit::downloadRecordImage(const std::string &link, const QString &path, int id, const QString &ask,
                                           const QString &answer, int all, int num, int numall)
{
    if (stopped())
        return;
    if (!isInsideCacheFolder(m_cacheFolder, path)) {
        qCDebug(lcAiTools) << "保存失败，路径无效或权限不足";
        return;
    }
    const QByteArray bytes = fetchPicture(link);
    if (!bytes.isEmpty()) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !Platform::commitWhole(file)) {
            qCDebug(lcAiTools) << "保存失败，路径无效或权限不足";
            return;
        }
        qCDebug(lcAiTools) << path;
        msleep(kPauseBeforeReportMs);
    }
    // Reported even without a picture, so the card leaves its loading look; nothing is
    // cached then, and the next load tries again.
    emit SendImageinfor(path, ask, answer, id, all, m_page, num, numall, false);
}
