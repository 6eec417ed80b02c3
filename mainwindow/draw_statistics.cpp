// Usage statistics: the day's first start and every finished job are recorded with the
// image service. The answers are not looked at; nothing here is shown to the user.
#include "draw.h"

#include "httpclient.h"
#include "logcategories.h"
#include "programfolder.h"
#include "registrysettings.h"

#include <QFile>
#include <QUrl>

namespace {
const int kServiceId = 10;
const int kRecordTimeoutSeconds = 6;
const char *const kFormHeader = "Content-Type: application/x-www-form-urlencoded";

// Form values are percent-encoded, so a registry value can never add a key of its own.
QString formValue(const QString &value)
{
    // Percent-encoding leaves only ASCII, so reading it back as Latin-1 loses nothing. For
    // example, "a&b=c" becomes "a%26b%3Dc" and stays one value.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// A key that is not set reads as an empty string, which the senders below take as a reason not to
// send.
QString registryText(QSettings &registry, const char *key)
{
    return registry.value(QLatin1String(key)).toString();
}

// The status and answer are filled in by the call and then dropped, so the caller is not told of a
// failed post.
void postRecord(const std::string &url, const QString &body)
{
    HttpClient client;
    client.verbose = false;
    int status = 0;
    std::string answer;
    client.postWithTimeout(url, body.toUtf8().toStdString(), status, answer, {kFormHeader}, kRecordTimeoutSeconds);
}

// A null time gives an empty field. 5 March 2024, 14:07:09 gives "2024-03-05_14:07:09", whose
// colons formValue later turns into "%3A".
QString timeText(const QDateTime &time)
{
    return time.isNull() ? QString() : time.toString(QStringLiteral("yyyy-MM-dd_hh:mm:ss"));
}

int scanningType(int mode)
{
    // Page 0 is the format page before any page button was pressed.
    return mode == 0 ? 1 : mode;
}
} // namespace

// True when first.txt is absent or holds a day other than m_today, and the new day has been
// written. A further call on that day then finds it stored and returns false. A failure to open or
// write also returns false, so a day that could not be stored is not reported as a first start.
bool draw::isFirstStartToday()
{
    const QString path = Platform::programFolder() + QStringLiteral("/first.txt");
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadWrite | QIODevice::Text)) {
            qCDebug(lcWindow) << "Failed to open the existing file: " << file.errorString();
            return false;
        }
        // The stored line ends in a newline, which has to go before the text can equal m_today.
        if (QString::fromUtf8(file.readAll()).trimmed() == m_today)
            return false;
        const QByteArray line = m_today.toUtf8() + '\n';
        // The old text is cut away first so that no tail of it can remain behind the new day. The
        // flush belongs to the test because write may only fill the buffer, and a disk error then
        // shows up at the flush.
        if (!file.resize(0) || !file.seek(0) || file.write(line) != line.size() || !file.flush()) {
            qCDebug(lcWindow) << "Failed to open the existing file: " << file.errorString();
            return false;
        }
        file.close();
        qCDebug(lcWindow) << "File content has been updated to m_data.";
        return true;
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qCDebug(lcWindow) << "Failed to create the file: " << file.errorString();
        return false;
    }
    const QByteArray line = m_today.toUtf8() + '\n';
    if (file.write(line) != line.size() || !file.flush()) {
        qCDebug(lcWindow) << "Failed to create the file: " << file.errorString();
        return false;
    }
    file.close();
    qCDebug(lcWindow) << "first create file";
    return true;
}

// Needs both the device code and the version; without either, nothing is sent. It does not ask
// isFirstStartToday itself, so the once-a-day rule rests with the caller.
void draw::sendBootRecord()
{
    const auto registry = Platform::registrySettings();
    const QString deviceCode = registryText(*registry, "deviceCode");
    if (deviceCode.isEmpty()) {
        qCDebug(lcWindow) << deviceCode;
        return;
    }
    const QString version = registryText(*registry, "DisplayVersion");
    if (version.isEmpty()) {
        qCDebug(lcWindow) << version;
        return;
    }
    // One pass over the pattern: an encoded value's own "%3D" is never taken for a placeholder.
    const QString body = QStringLiteral("&sid=%1&deviceCode=%2&deviceAppVersion=%3&xfToken=%4")
                             .arg(QString::number(kServiceId), formValue(deviceCode), formValue(version),
                                  QString::number(0));
    postRecord(m_imageServiceBase + "/index.php/api/index/bootRecord", body);
}

void draw::sendScanningRecord(const QDateTime &start, const QDateTime &end, int count, int mode)
{
    const auto registry = Platform::registrySettings();
    const QString deviceCode = registryText(*registry, "deviceCode");
    if (deviceCode.isEmpty()) {
        qCDebug(lcWindow) << deviceCode;
        return;
    }
    const QString channel = registryText(*registry, "channelID");
    if (channel.isEmpty()) {
        qCDebug(lcWindow) << channel;
        return;
    }
    // All eight values go in with one arg call. With chained calls, the "%3" in an encoded start
    // time such as "14%3A07" would be the lowest placeholder left, and the end time would land
    // there.
    const QString body =
        QStringLiteral("&uid=%1&sid=%2&deviceCode=%3&type=%4&channelNo=%5&scanStartTime=%6&scanEndTime=%7&scanNum=%8")
            .arg(QString::number(m_userId), QString::number(kServiceId), formValue(deviceCode),
                 QString::number(scanningType(mode)), formValue(channel), formValue(timeText(start)),
                 formValue(timeText(end)), QString::number(count));
    postRecord(m_imageServiceBase + "/index.php/api/index/scanningRecordLogin", body);
}
