/*
 * Takes one picture through three requests in turn on a worker thread: a signed vision request
 * that yields lines of text, an upload that yields a link, and a record that stores both under a
 * newly claimed name. requestPoemMaterial drives the steps and hands the outcome to SendWord; it
 * leaves early, without that signal, on a stop after the first request, an answer that is not
 * JSON, or no free name. SendFinished follows in all cases. The public fields must be set before
 * start(), as the run reads them without a lock; m_stop is the one member meant to change
 * meanwhile.
 */
#include "imageandwordthread.h"

#include "buildsettings.h"
#include "httpclient.h"
#include "logcategories.h"
#include "recordcachename.h"
#include "registrysettings.h"
#include "regularfile.h"
#include "secondstamps.h"
#include "workfolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QSet>
#include <QStringList>
#include <QUrl>

namespace {
// Counts encoded characters, not file bytes: the limit is reached by a file of exactly 48 MiB, and
// one byte more is refused.
constexpr int kMaxBase64Characters = 64 * 1024 * 1024;
constexpr int kVisionTimeoutSeconds = 60;
constexpr int kRecordTimeoutSeconds = 6;
constexpr int kUploadTimeoutSeconds = 300;
constexpr int kUploadRetries = 3;
const char kRegion[] = "cn-beijing";
const char kService[] = "cv";
// The names must stand in the same order as the header lines of the canonical request, and the
// Authorization header repeats this list.
const char kSignedHeaders[] = "host;x-content-sha256;x-date";
// Used in both the signed text and the URL; the two must match character for character or the
// signature does not fit the request.
const char kVisionQuery[] = "Action=PoemMaterial&Version=2020-08-26";

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Unparsable text and JSON without a "data" object both give an empty object; isJson is how a
// caller tells them apart.
QJsonObject answerData(const std::string &answer, bool *isJson = nullptr)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(answer));
    if (isJson)
        *isJson = !document.isNull();
    return document.object().value(QStringLiteral("data")).toObject();
}
} // namespace

ImageAndWordThread::ImageAndWordThread(QObject *parent)
    : QThread(parent),
      m_visionHost(QString::fromUtf8(BuildSettings::visionServiceHost)),
      m_imageServiceBase(QString::fromUtf8(BuildSettings::imageServiceBase))
{
}

void ImageAndWordThread::run()
{
    requestPoemMaterial();
    emit SendFinished();
}

// Returns the whole file as base64, or an empty string when it cannot be opened or is too large.
// The size estimate rounds up to full groups of three: 4 bytes count as 2 groups, so 8 characters.
QString ImageAndWordThread::fileToBase64(const QString &path)
{
    const auto opened = Platform::openRegularFile(QDir::toNativeSeparators(path));
    if (!opened) {
        qCDebug(lcAiTools) << "无法打开文件:" << path;
        return QString();
    }
    QFile &file = *opened;
    // Checked before encoding: 3 bytes become 4 characters.
    if ((file.size() + 2) / 3 * 4 > kMaxBase64Characters) {
        qCDebug(lcAiTools) << "文件太大";
        return QString();
    }
    const QByteArray base64 = file.readAll().toBase64();
    // Checked again on the real result, because the file may have grown between the size query and
    // the read.
    if (base64.size() > kMaxBase64Characters) {
        qCDebug(lcAiTools) << "文件太大";
        return QString();
    }
    return QString::fromLatin1(base64);
}

// Percent-encoding matters for base64: a bare "+" in a form body is read as a space, so "+", "/"
// and "=" go out as %2B, %2F and %3D. Values that are not strings become empty.
QString ImageAndWordThread::toFormUrlEncoded(const QJsonObject &object)
{
    QStringList members;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QByteArray key = QUrl::toPercentEncoding(it.key());
        const QByteArray value = QUrl::toPercentEncoding(it.value().toString());
        // Both texts go into one arg() call, which fills the places in a single pass; a sequence
        // such as %2F inside the encoded key is then not mistaken for a place marker.
        members << QStringLiteral("%1=%2").arg(QString::fromLatin1(key), QString::fromLatin1(value));
    }
    return members.join(QLatin1Char('&'));
}

QString ImageAndWordThread::hmacSha256Hex(const QByteArray &key, const QByteArray &message)
{
    // Qt takes the message first and the key second, the reverse of this function's own
    // parameters.
    return QString::fromLatin1(QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256).toHex());
}

// Works from its arguments alone, so the same inputs give the same signature. The body must be the
// exact bytes that are posted, and the host the one in the URL. The steps build on each other:
// body hash, canonical request, string to sign, derived key, signature, header lines.
ImageAndWordThread::SignedRequest ImageAndWordThread::signRequest(const QString &host, const QByteArray &body,
                                                                  const QString &accessKeyId,
                                                                  const QByteArray &secretAccessKey,
                                                                  const QDateTime &utcNow)
{
    SignedRequest request;
    // The quotes keep T and Z as plain letters in the format. The first eight characters are the
    // day, so the scope's date cannot differ from the one in X-Date.
    request.xDate = utcNow.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    request.date = request.xDate.left(8);
    request.bodyHash = sha256Hex(body);
    // Method, path, query, three headers, signed names and body hash, one per line. The empty
    // entry produces the blank line that ends the header block; dropping it changes the hash.
    request.canonicalRequest = QStringList{QStringLiteral("POST"),
                                           QStringLiteral("/"),
                                           QString::fromLatin1(kVisionQuery),
                                           QStringLiteral("host:") + host,
                                           QStringLiteral("x-content-sha256:") + request.bodyHash,
                                           QStringLiteral("x-date:") + request.xDate,
                                           QString(),
                                           QString::fromLatin1(kSignedHeaders),
                                           request.bodyHash}
                                   .join(QLatin1Char('\n'));
    // Gives the form date/cn-beijing/cv/request. The Credential part of the Authorization header
    // spells out the same four pieces, so a change here has to be made there too.
    const QString scope = request.date + QLatin1Char('/') + kRegion + QLatin1Char('/') + kService
                        + QStringLiteral("/request");
    // The canonical request enters only as its hash, which keeps this text at four lines.
    request.stringToSign = QStringList{QStringLiteral("HMAC-SHA256"), request.xDate, scope,
                                       sha256Hex(request.canonicalRequest.toUtf8())}
                               .join(QLatin1Char('\n'));

    // Each step's hexadecimal result, turned back into its 32 bytes, keys the next one.
    QByteArray key = QByteArray::fromHex(hmacSha256Hex(secretAccessKey, request.date.toUtf8()).toLatin1());
    key = QByteArray::fromHex(hmacSha256Hex(key, kRegion).toLatin1());
    key = QByteArray::fromHex(hmacSha256Hex(key, kService).toLatin1());
    key = QByteArray::fromHex(hmacSha256Hex(key, "request").toLatin1());
    // Unlike the intermediate keys, the final result stays hexadecimal: 64 characters for 32
    // bytes.
    request.signature = hmacSha256Hex(key, request.stringToSign.toUtf8());
    request.authorization = QStringLiteral("HMAC-SHA256 Credential=%1/%2/%3/%4/request, SignedHeaders=%5, Signature=%6")
                                .arg(accessKeyId, request.date, QString::fromLatin1(kRegion),
                                     QString::fromLatin1(kService), QString::fromLatin1(kSignedHeaders),
                                     request.signature);
    // Host, X-Content-Sha256 and X-Date must carry the very values that were signed. Content-Type
    // is not among the signed headers, so the signature does not depend on it.
    request.headerLines = {
        (QStringLiteral("Host: ") + host).toStdString(),
        "Content-Type: application/x-www-form-urlencoded",
        (QStringLiteral("X-Content-Sha256: ") + request.bodyHash).toStdString(),
        (QStringLiteral("X-Date: ") + request.xDate).toStdString(),
        (QStringLiteral("Authorization: ") + request.authorization).toStdString(),
    };
    return request;
}

void ImageAndWordThread::requestPoemMaterial()
{
    // One reading of the clock gives both X-Date and the date of the credential scope.
    const QDateTime now = QDateTime::currentDateTimeUtc();

    const QString body = toFormUrlEncoded(QJsonObject{{QStringLiteral("image_base64"), fileToBase64(m_imagePath)}});
    // These bytes are hashed, signed and posted; encoding the body a second time for one of these
    // uses would risk a mismatch.
    const QByteArray bodyBytes = body.toUtf8();
    // The body is the whole picture: its size and hash say enough.
    qCDebug(lcAiTools) << "Request Body (urlencoded):" << bodyBytes.size() << "bytes, SHA-256"
                       << sha256Hex(bodyBytes);

    QString accessKeyId;
    QByteArray secret;
    {
        // The inner block ends the settings object's life before the long network requests begin.
        const auto registry = Platform::registrySettings();
        accessKeyId = registry->value(QStringLiteral("visionAccessKeyId")).toString();
        secret = registry->value(QStringLiteral("visionSecretAccessKey")).toString().toUtf8();
    }
    if (accessKeyId.isEmpty() || secret.isEmpty())
        qCWarning(lcAiTools) << "The vision key pair is missing from registry.ini";

    const SignedRequest request = signRequest(m_visionHost, bodyBytes, accessKeyId, secret, now);
    // Has to stay behind signRequest, which still needs these bytes for the first key step.
    secret.fill('\0');
    qCDebug(lcAiTools) << "x-content-sha256:" << request.bodyHash;

    HttpClient client;
    client.stopFlag = &m_stop;
    int status = 0;
    std::string answer;
    // The "/" path and the query repeat the second and third lines of the canonical request.
    const std::string url = (QStringLiteral("https://") + m_visionHost + QStringLiteral("/?") + kVisionQuery).toStdString();
    client.postWithTimeout(url, bodyBytes.toStdString(), status, answer, request.headerLines, kVisionTimeoutSeconds);
    qCDebug(lcAiTools) << "imageandthreaddata:" << QString::fromStdString(answer);
    if (m_stop)
        return; // the page is going: nothing is uploaded or saved for it

    bool isJson = false;
    const QJsonObject data = answerData(answer, &isJson);
    if (!isJson) {
        qCDebug(lcAiTools) << "nno";
        return;
    }

    // Each line gets a closing underscore: "a" and "b" become "a_b_". ImageAndWordButton::setData
    // strips these marks from the answer it displays.
    QString content;
    for (const QJsonValue &line : data.value(QStringLiteral("poems")).toArray())
        content += line.toString() + QLatin1Char('_');

    // The upload comes first because the record stores its link. An empty link does not end the
    // run; the record is then sent with it.
    const QString link = uploadImage();
    const QString saved = saveImageCaption(link, content, m_imagePath);
    if (saved.isEmpty())
        return; // no record could be named: the page says the send failed

    // The name holds underscores itself, so only the last one separates the id: "my_cat_STAMP_57"
    // splits into "my_cat_STAMP" and 57.
    const int split = saved.lastIndexOf(QLatin1Char('_'));
    const QString name = saved.left(split);
    bool ok = false;
    const int id = saved.mid(split + 1).toInt(&ok, 10);
    emit SendWord(content, name, m_imagePath, ok ? id : 0);
}

// Returns the link under which the service offers the picture, or an empty string for a failure at
// any step, including an answer without "imgurl".
QString ImageAndWordThread::uploadImage()
{
    // Opened once: the hash and the copy come from this open file, never from a FIFO or
    // whatever is put in its place.
    const auto original = Platform::openRegularFile(m_imagePath);
    if (!original) {
        qCDebug(lcAiTools) << "Original file does not exist:" << m_imagePath;
        return QString();
    }
    QCryptographicHash md5(QCryptographicHash::Md5);
    // Hashing reads the file to its end; without going back to the start, the copy below would not
    // begin at the first byte.
    if (!md5.addData(original.get()) || !original->seek(0)) {
        qCDebug(lcAiTools) << "Failed to calculate MD5 hash for file:" << m_imagePath;
        return QString();
    }

    // A private folder: a shared, guessable one could be prepared by another user.
    const auto folder = Platform::makePrivateWorkFolder(QStringLiteral("upload_temp"));
    if (!folder) {
        qCDebug(lcAiTools) << "Failed to copy file to temp location";
        return QString();
    }
    // The suffix follows the content, so the service stores it under a name that fits.
    const QString typeName = recordTypeName(m_imagePath);
    // The name is the content's MD5 in hexadecimal, so the same picture is uploaded under the same
    // name whatever the user called it. An unrecognised type falls back to "jpg".
    const QString copy = folder->filePath(QString::fromLatin1(md5.result().toHex()) + QLatin1Char('.')
                                          + (typeName.isEmpty() ? QStringLiteral("jpg") : typeName));
    if (!Platform::copyToNewFile(*original, copy)) {
        qCDebug(lcAiTools) << "Failed to copy file to temp location";
        return QString();
    }

    HttpClient client;
    client.stopFlag = &m_stop;
    int status = 0;
    std::string answer;
    client.uploadFiles((m_imageServiceBase + QStringLiteral("/index.php/api/Pelvarin/addImages")).toStdString(),
                       {QFile::encodeName(copy).toStdString()}, status, answer, {}, nullptr, kUploadTimeoutSeconds,
                       kUploadRetries);
    // The copy serves the upload alone and is removed whether or not that succeeded.
    QFile::remove(copy);

    bool isJson = false;
    const QJsonObject data = answerData(answer, &isJson);
    if (!isJson) {
        qCDebug(lcAiTools) << "Invalid response from server";
        return QString();
    }
    return data.value(QStringLiteral("imgurl")).toString();
}

QString ImageAndWordThread::saveImageCaption(const QString &link, const QString &answer, const QString &path)
{
    // Without a slash the search gives -1, and adding 1 keeps the whole text. Only the last suffix
    // is cut below: "a/cat.v2.png" becomes "cat.v2".
    const QString fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? fileName : fileName.left(dot);
    const QString typeName = recordTypeName(path);
    // Two pictures of one file name sent within one second must not share a name: the
    // records and their cached pictures would be taken for one another.
    // The cache folder is listed once, before the claim.
    const QStringList names = m_cacheFolder.isEmpty()
        ? QStringList()
        : QDir(m_cacheFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // A set, since the claim may test several names against it. With no cache folder the list
    // stays empty, because QDir would read an empty path as the current directory.
    const QSet<QString> cached(names.cbegin(), names.cend());
    // The first function turns a candidate second into a name, the file's base plus a 14-digit
    // stamp; the second reports whether the cache already holds a file for that name and type.
    const std::optional<QString> claimed = SecondStamps::claim(
        [&base](const QDateTime &time) {
            return base + QLatin1Char('_') + time.toString(QStringLiteral("yyyyMMddHHmmss"));
        },
        [&cached, &typeName](const QString &ask) { return cached.contains(recordCacheFileName(ask, typeName)); });
    // Leaves before anything is posted, so an empty result means that no record was sent.
    if (!claimed) {
        qCWarning(lcAiTools) << "No free second to name the record after:" << base;
        return QString();
    }
    const QString ask = *claimed;

    // QJsonObject keeps its keys sorted; Compact leaves out spaces and line breaks.
    const QJsonObject record{{QStringLiteral("answer"), answer},
                             {QStringLiteral("ask"), ask},
                             {QStringLiteral("link"), link},
                             {QStringLiteral("typename"), typeName},
                             {QStringLiteral("uid"), m_uid}};
    const QByteArray body = QJsonDocument(record).toJson(QJsonDocument::Compact);

    HttpClient client;
    client.stopFlag = &m_stop;
    int status = 0;
    std::string reply;
    client.postWithTimeout((m_imageServiceBase + QStringLiteral("//index.php/api/Pelvarin/addImageCaption")).toStdString(),
                           body.toStdString(), status, reply, {"Content-Type: application/json"},
                           kRecordTimeoutSeconds);

    // The service sends the id as text; anything else counts as no id.
    const QJsonValue idValue = answerData(reply).value(QStringLiteral("id"));
    bool ok = false;
    const int id = idValue.isString() ? idValue.toString().toInt(&ok, 10) : 0;
    // A missing or unreadable id becomes 0, and the result is still not empty: requestPoemMaterial
    // goes on to emit SendWord with id 0.
    return ask + QLatin1Char('_') + QString::number(ok ? id : 0);
}
