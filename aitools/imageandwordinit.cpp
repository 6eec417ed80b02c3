/*
 * Loads one page of records on a worker thread: it queries the image service, then goes through
 * the records in order, reporting a picture already on disk at once and downloading the others
 * first. setParams has to come before start(), because the run reads the folder, user and page
 * without a lock. While it runs, other threads talk to it through two atomic flags: m_stop is
 * looked at between steps and by the query, m_abort reaches into a picture transfer. SendFinished
 * closes the run however it ends.
 */
#include "imageandwordinit.h"

#include "buildsettings.h"
#include "httpclient.h"
#include "logcategories.h"
#include "picturedownload.h"
#include "recordcachename.h"
#include "resultpicture.h"
#include "wholefile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {
// Serves both as the page size asked for and as the cap on the records handled.
constexpr int kPageSize = 5;
constexpr int kQueryTimeoutSeconds = 60;
constexpr int kPictureTimeoutSeconds = 10;
constexpr unsigned long kPauseBeforeReportMs = 500;
} // namespace

ImageAndWordInit::ImageAndWordInit(QObject *parent)
    : QThread(parent),
      m_imageServiceBase(QString::fromUtf8(BuildSettings::imageServiceBase)),
      m_pictureCap(Online::kPictureDownloadCap)
{
}

// Call it before start(): these are plain members, and changing them during a run would race with
// the worker's reads.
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

// Relaxed order is enough because the flag guards no other data; a stop is simply noticed at the
// next check.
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
    client.stopFlag = &m_stop;
    int status = 0;
    std::string answer;
    client.postWithTimeout((m_imageServiceBase + QStringLiteral("/index.php/api/Pelvarin/getImageCaption")).toStdString(),
                           QJsonDocument(query).toJson(QJsonDocument::Compact).toStdString(), status, answer,
                           {"Content-Type: application/json"}, kQueryTimeoutSeconds);

    // Each accessor turns a missing or wrongly typed value into an empty one, so an answer that is
    // empty or not JSON ends as an empty list and is reported like a page without records.
    const QJsonObject data = QJsonDocument::fromJson(QByteArray::fromStdString(answer))
                                 .object()
                                 .value(QStringLiteral("data"))
                                 .toObject();
    const QJsonArray list = data.value(QStringLiteral("list")).toArray();
    // The service's own figure, passed on unchanged as "all"; it is separate from the number of
    // records handled in this run.
    const int count = data.value(QStringLiteral("count")).toInt();

    if (list.isEmpty()) {
        emit SendImageinfor(QString(), QString(), QString(), 0, 0, m_page, 0, 0, true);
        emit SendSizeButton(0, m_page);
        return;
    }
    // One page at most, whatever the answer holds: five cards, five downloads.
    const int records = qMin(list.size(), kPageSize);
    // Sent before the first record so the receiver knows how many will be worked through: a list
    // of 7 gives 5, a list of 3 gives 3.
    emit SendSizeButton(records, m_page);

    for (int i = 0; i < records; ++i) {
        const QJsonObject record = list.at(i).toObject();
        const QString link = record.value(QStringLiteral("link")).toString();
        const QString ask = record.value(QStringLiteral("ask")).toString();
        const QString answerText = record.value(QStringLiteral("answer")).toString();
        const QString typeName = record.value(QStringLiteral("typename")).toString();
        const int id = record.value(QStringLiteral("id")).toInt();

        const QString path = recordCachePath(ask, typeName);
        // The file's existence is the whole test, so nothing incomplete may ever be stored under
        // this path. The final true tells the receiver that no download was needed.
        if (QFileInfo::exists(path)) {
            emit SendImageinfor(path, ask, answerText, id, count, m_page, i, records, true);
            continue;
        }
        qCDebug(lcAiTools) << "no find name";
        // Announces the slot before the blocking download, so it can show that it is waiting.
        emit ShowZQButton(i);
        if (stopped())
            return;
        downloadRecordImage(link.toStdString(), path, id, ask, answerText, count, i, records);
        // A stop that arrived during the download keeps the next record from being started.
        if (stopped())
            return;
    }
}

QByteArray ImageAndWordInit::fetchPicture(const std::string &link) const
{
    // A replaced loader's transfer finishes and is reported; only the page going away
    // cuts it short.
    const Online::PictureDownload download =
        Online::downloadPicture(link, kPictureTimeoutSeconds, kPictureTimeoutSeconds, m_pictureCap, &m_abort);
    // Both values are needed: curl code 0 only says that the transfer worked, and a 404 page
    // arrives with code 0 too.
    if (download.curlCode != 0 || download.status != 200) {
        qCDebug(lcAiTools) << "Record picture not fetched: curl" << download.curlCode << "status" << download.status;
        return QByteArray();
    }
    // Decoding is only a test, since a 200 answer can still carry something other than a picture.
    // The received bytes are returned as they came, without re-encoding.
    if (ResultPicture::decodePicture(download.bytes).isNull()) {
        qCDebug(lcAiTools) << "Record picture does not load:" << download.bytes.size() << "bytes";
        return QByteArray();
    }
    return download.bytes;
}

void ImageAndWordInit::downloadRecordImage(const std::string &link, const QString &path, int id, const QString &ask,
                                           const QString &answer, int all, int num, int numall)
{
    if (stopped())
        return;
    // The path is built from texts in the service's answer, so it must prove to lie in the cache
    // folder before anything is written. Checking first also spares the download for a refused
    // path.
    if (!isInsideCacheFolder(m_cacheFolder, path)) {
        qCDebug(lcAiTools) << "保存失败，路径无效或权限不足";
        return;
    }
    const QByteArray bytes = fetchPicture(link);
    if (!bytes.isEmpty()) {
        QSaveFile file(path);
        // The order counts: open, write all the bytes, then commit. QSaveFile writes to a
        // temporary file until the commit, so an interrupted write leaves nothing under the final
        // name that a later load would take for a cached picture.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !Platform::commitWhole(file)) {
            qCDebug(lcAiTools) << "保存失败，路径无效或权限不足";
            return;
        }
        qCDebug(lcAiTools) << path;
        // Holds up this worker thread only; five downloaded pictures add 2.5 seconds to a page.
        msleep(kPauseBeforeReportMs);
    }
    // Reported even without a picture, so the card leaves its loading look; nothing is
    // cached then, and the next load tries again.
    emit SendImageinfor(path, ask, answer, id, all, m_page, num, numall, false);
}
