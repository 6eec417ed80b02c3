#include "localrunservices.h"

#include "buildsettings.h"
#include "endprocess.h"
#include "servicesprocess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>

namespace {
bool portFree(int port)
{
    // Listening is the test itself; the probe gives the port back when it goes out of scope, so
    // the answer holds only for that moment.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, quint16(port));
}
} // namespace

QString LocalRunServices::sourceFile(const QString &relative)
{
    return qEnvironmentVariable("VAROTESK_SOURCE_DIR") + QLatin1Char('/') + relative;
}

QString LocalRunServices::unavailableReason()
{
    if (!QFileInfo::exists(QString::fromUtf8(BuildSettings::caFile)) || !QFileInfo::exists(sourceFile(".local/server/cert.pem")))
        return QStringLiteral("the local certificates are missing (scripts/setup makes them); the built programs trust only those");
    if (QString::fromUtf8(BuildSettings::userServiceBase) != QStringLiteral("https://127.0.0.1:%1").arg(kPort))
        return QStringLiteral("this build's update service is not the local stand-in");
    if (!portFree(kPort) || !portFree(kControlPort))
        return QStringLiteral("ports %1/%2 are taken (a local run of the stand-in?); the built programs can only talk to them")
            .arg(kPort)
            .arg(kControlPort);
    return QString();
}

// A started process is not enough: this returns true only once the server has printed "https=" on
// its standard output, within 15 seconds.
bool LocalRunServices::start(const QString &dataFolder, const QString &updatesFolder)
{
    QDir().mkpath(dataFolder);
    m_process.start(ServicesProcess::programPath(),
                    {"--port", QString::number(kPort), "--control-port", QString::number(kControlPort), "--cert",
                     sourceFile(".local/server/cert.pem"), "--key", sourceFile(".local/server/key.pem"), "--data",
                     dataFolder, "--updates", updatesFolder});
    if (!m_process.waitForStarted(10000))
        return false;
    QByteArray output;
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired() && !output.contains("https=")) {
        // A wait that times out while the process runs just tries again; a process that has ended
        // returns false without using up the deadline. Output is gathered across reads because the
        // marker may arrive in pieces.
        if (!m_process.waitForReadyRead(200) && m_process.state() != QProcess::Running)
            return false;
        output += m_process.readAllStandardOutput();
    }
    return output.contains("https=");
}

void LocalRunServices::stop()
{
    // The destructor comes here as well, so a test that stops the services itself causes a second
    // call.
    endProcess(m_process);
}

QJsonArray LocalRunServices::log() const
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/log").arg(kControlPort))));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // get() returns at once, so a local event loop waits for the reply. Other events of this
    // thread are handled meanwhile.
    loop.exec();
    // A body that is not a JSON array, as when the connection failed, gives an empty list.
    const QJsonArray entries = QJsonDocument::fromJson(reply->readAll()).array();
    reply->deleteLater();
    return entries;
}

QStringList LocalRunServices::requestedPaths() const
{
    QStringList paths;
    // An entry without a path adds an empty string, so positions match those in log().
    for (const QJsonValue &entry : log())
        paths.append(entry.toObject().value("path").toString());
    return paths;
}
