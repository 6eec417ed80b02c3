/*
 * Starts the services program as a child process, learns its ports from its standard output, and
 * turns method calls into HTTP requests to its control port. start() has to succeed first, because
 * control() builds its address from the port read there. Requests go through control(): the
 * scripted answers reach it by way of script() and controlOk(), the switches by controlOk() alone.
 * Settings travel in the query and raw content in the POST body, and status 200 counts as success.
 * The calls block until the reply arrives or the request times out.
 */
#include "servicesprocess.h"

#include "endprocess.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <curl/curl.h>

namespace {
// Curl may deliver one reply in several pieces, so each is appended. Returning any other number
// than the bytes received would make curl abort the transfer.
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
    // Port 0 asks for free ports; the real numbers come from the ready line matched below.
    QStringList arguments{"--port", "0", "--control-port", "0", "--cert", options.cert, "--key", options.key,
                          "--data", options.dataFolder};
    if (!options.updatesFolder.isEmpty())
        arguments << "--updates" << options.updatesFolder;
    if (!options.visionKeysFile.isEmpty())
        arguments << "--vision-keys" << options.visionKeysFile;
    if (!options.wrongCert.isEmpty())
        arguments << "--wrong-cert" << options.wrongCert << "--wrong-key" << options.wrongKey;
    // Keeps error output out of the text searched for the ready line, and available for the
    // failure message.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(programPath(), arguments);
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return false;
    }
    static const QRegularExpression ready(
        QStringLiteral("https=(\\d+) control=(\\d+) plain=(\\d+) wrong-certificate=(\\d+)"));
    // Collects across reads, since the ready line may arrive in pieces.
    QByteArray output;
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        // Gives up early only when nothing new came and the process has ended; a slow but running
        // one gets further 200 ms turns until the 15 seconds are over.
        if (!m_process.waitForReadyRead(200) && m_process.state() != QProcess::Running)
            break;
        output += m_process.readAllStandardOutput();
        const QRegularExpressionMatch match = ready.match(QString::fromLatin1(output));
        if (match.hasMatch()) {
            m_port = match.captured(1).toInt();
            m_controlPort = match.captured(2).toInt();
            m_plainPort = match.captured(3).toInt();
            m_wrongPort = match.captured(4).toInt();
            return true;
        }
    }
    // The error output is read before stop() ends the process.
    m_error = QStringLiteral("varotesk-services did not start: ") + QString::fromLocal8Bit(m_process.readAllStandardError());
    stop();
    return false;
}

void ServicesProcess::stop()
{
    endProcess(m_process);
}

QString ServicesProcess::base() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_port);
}

// Sends one blocking request and returns the reply's body, whatever its status. When no reply
// arrives the status is 0, so callers that compare with 200 see a failure. pathAndQuery must
// already be percent-encoded.
QByteArray ServicesProcess::control(const char *method, const QString &pathAndQuery, long *status,
                                    const QByteArray &body) const
{
    QByteArray answer;
    CURL *curl = curl_easy_init();
    if (!curl)
        return answer;
    // The path is filled in last, so escapes such as %20 in it are not taken for placeholders.
    const QByteArray url = QStringLiteral("http://127.0.0.1:%1%2").arg(m_controlPort).arg(pathAndQuery).toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    curl_slist *headers = curl_slist_append(nullptr, "Content-Type: application/octet-stream");
    if (qstrcmp(method, "POST") == 0) {
        // The explicit size lets a body contain zero bytes. Curl does not copy the data given to
        // CURLOPT_POSTFIELDS, so body has to outlive the transfer.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    // Keeps curl's timeout handling from using signals, which would affect the whole test process.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    curl_easy_perform(curl);
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    if (status)
        *status = code;
    curl_easy_cleanup(curl);
    // Freed only after the handle that may refer to the list is gone; a GET builds the list too
    // but never attaches it.
    curl_slist_free_all(headers);
    return answer;
}

bool ServicesProcess::fault(const QString &path, int status, int count, int stallMs)
{
    long code = 0;
    // One arg() call with all the values replaces the placeholders in a single pass. With chained
    // calls, the %2F of an encoded "/" would be read as placeholder %2.
    control("POST",
            QStringLiteral("/fault?path=%1&status=%2&count=%3&stallMs=%4")
                .arg(QString::fromLatin1(QUrl::toPercentEncoding(path)), QString::number(status),
                     QString::number(count), QString::number(stallMs)),
            &code);
    return code == 200;
}

bool ServicesProcess::scan(const QString &scene, int uid, const QString &username)
{
    // The number goes in before any encoded text is appended, so no escape can be mistaken for a
    // placeholder.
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
    // A failed request gives an empty body, which does not parse and so yields an empty array.
    return QJsonDocument::fromJson(control("GET", QStringLiteral("/log"))).array();
}

QJsonArray ServicesProcess::log(const QString &path) const
{
    QJsonArray entries;
    // Fetches the whole log anew at each call and keeps its order; the path must match exactly.
    for (const QJsonValue &entry : log()) {
        if (entry.toObject().value("path").toString() == path)
            entries.append(entry);
    }
    return entries;
}

QString ServicesProcess::pathOf(const QString &url)
{
    return QUrl(url).path(QUrl::FullyDecoded);
}

bool ServicesProcess::controlOk(const QString &pathAndQuery, const QByteArray &body) const
{
    long code = 0;
    control("POST", pathAndQuery, &code, body);
    return code == 200;
}

namespace {
// Escapes characters that would split a query, so "a&b" travels as "a%26b" and stays one value.
QString encoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}
} // namespace

// extra is appended as it stands, so it must be empty or begin with "&" and have its values
// encoded: count 2 with "&stallMs=500" ends the query in "count=2&stallMs=500".
bool ServicesProcess::script(const QString &path, const char *kind, const QString &extra, const QByteArray &body,
                             int count)
{
    return controlOk(QStringLiteral("/script?path=%1&kind=%2&count=%3%4")
                         .arg(encoded(path), QLatin1String(kind), QString::number(count), extra),
                     body);
}

bool ServicesProcess::answer(const QString &path, int status, const QByteArray &body, const QByteArray &contentType,
                             int count)
{
    return script(path, "answer",
                  QStringLiteral("&status=%1&contentType=%2")
                      .arg(QString::number(status), encoded(QString::fromLatin1(contentType))),
                  body, count);
}

bool ServicesProcess::stall(const QString &path, int ms, int count)
{
    return script(path, "stall", QStringLiteral("&stallMs=%1").arg(ms), QByteArray(), count);
}

bool ServicesProcess::flood(const QString &path, qint64 bytes, bool chunked, int count)
{
    return script(path, "flood",
                  QStringLiteral("&bytes=%1&chunked=%2").arg(QString::number(bytes), chunked ? "1" : "0"),
                  QByteArray(), count);
}

bool ServicesProcess::dropConnection(const QString &path, int count)
{
    return script(path, "drop", QString(), QByteArray(), count);
}

bool ServicesProcess::cutDownload(const QString &path, int count)
{
    return script(path, "cut", QString(), QByteArray(), count);
}

bool ServicesProcess::notFoundPage(const QString &path, int count)
{
    return script(path, "notfound", QString(), QByteArray(), count);
}

bool ServicesProcess::redirect(const QString &path, const QString &location, int count)
{
    // An empty location leaves the parameter out altogether instead of sending an empty one.
    return script(path, "redirect", location.isEmpty() ? QString() : QStringLiteral("&location=") + encoded(location),
                  QByteArray(), count);
}

bool ServicesProcess::setRecordIdAsNumber(bool on)
{
    return controlOk(QStringLiteral("/switch?recordIdAsNumber=%1").arg(on ? 1 : 0));
}

bool ServicesProcess::setListCount(int count)
{
    return controlOk(QStringLiteral("/switch?listCount=%1").arg(count));
}

bool ServicesProcess::setPoems(const QStringList &lines)
{
    // The lines travel as a JSON array in the body; an empty list is sent as "[]", which is a
    // different request from setPoemsMissing().
    return controlOk(QStringLiteral("/switch?poems=given"),
                     QJsonDocument(QJsonArray::fromStringList(lines)).toJson(QJsonDocument::Compact));
}

bool ServicesProcess::setPoemsMissing()
{
    return controlOk(QStringLiteral("/switch?poems=missing"));
}

bool ServicesProcess::setOwnPoems()
{
    return controlOk(QStringLiteral("/switch?poems=own"));
}

bool ServicesProcess::setSingleUseAiKeys(bool on)
{
    return controlOk(QStringLiteral("/switch?singleUseAiKeys=%1").arg(on ? 1 : 0));
}

bool ServicesProcess::setAvatarUrl(const QString &url)
{
    return controlOk(QStringLiteral("/switch?avatarUrl=") + encoded(url));
}

bool ServicesProcess::setVisionClockOffset(int seconds)
{
    return controlOk(QStringLiteral("/switch?visionClockOffset=%1").arg(seconds));
}

bool ServicesProcess::addVersion(int id, const QString &version, const QString &notes)
{
    return controlOk(QStringLiteral("/update/version?id=%1&version=%2").arg(QString::number(id), encoded(version)),
                     notes.toUtf8());
}

QString ServicesProcess::addUpdateFile(int versionId, const UpdateFile &file)
{
    // Indexed by the Listener value, so the order must follow the enum: Https is 0, PlainHttp 1,
    // WrongCertificate 2.
    static const char *const listeners[] = {"https", "http", "wrong-certificate"};
    QString query = QStringLiteral("/update/file?versionId=%1&installPath=%2&closeProcess=%3&startProcess=%4"
                                   "&openCommand=%5&listener=%6")
                        .arg(QString::number(versionId), encoded(file.installPath), encoded(file.closeProcess),
                             encoded(file.startProcess), encoded(file.openCommand),
                             QLatin1String(listeners[int(file.listener)]));
    // A separate flag, so that an empty downloadUrl can also be sent on purpose.
    if (file.urlGiven)
        query += QStringLiteral("&downloadUrl=") + encoded(file.downloadUrl);
    long code = 0;
    const QByteArray url = control("POST", query, &code, file.bytes);
    // The reply's body is the address only on status 200; otherwise it is dropped, so an error
    // text is not taken for one.
    return code == 200 ? QString::fromUtf8(url) : QString();
}
