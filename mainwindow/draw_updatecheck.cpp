// The update check, the installed version on the bottom bar and the start-up folder helper.
#include "draw.h"
#include "ui_draw.h"

#include "logcategories.h"
#include "noticewindows.h"
#include "programfolder.h"
#include "registrysettings.h"
#include "versionanswer.h"

#include <QDir>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTimer>
#include <QUrlQuery>

namespace {
constexpr int kVersionQueryWaitMs = 1000;
}

QByteArray draw::queryAppVersion(const QString &url)
{
    QNetworkAccessManager manager;
    QUrl address(url);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("sid"), QStringLiteral("10"));
    query.addQueryItem(QStringLiteral("clientType"), QStringLiteral("1"));
    address.setQuery(query);
    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = manager.get(request);

    // The window keeps answering while it waits, but never for longer than a second.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(kVersionQueryWaitMs);
    if (!reply->isFinished())
        loop.exec();

    QByteArray answer;
    if (!reply->isFinished()) {
        // Half an answer is no answer; the manager going out of scope aborts the request.
        qCDebug(lcWindow) << "no version answer within" << kVersionQueryWaitMs << "ms";
    } else if (reply->error() != QNetworkReply::NoError) {
        qCDebug(lcWindow) << reply->errorString();
    } else {
        answer = reply->readAll();
    }
    reply->deleteLater();
    return answer;
}

void draw::dealCheckForUpdates()
{
    // The wait below runs other events, a second menu click among them.
    if (m_updateCheckRunning)
        return;
    m_updateCheckRunning = true;
    const QByteArray answer = queryAppVersion(m_updateServiceBase + QStringLiteral("/index.php/api/Sys/appVersion"));
    m_updateCheckRunning = false;
    // A window closed during the wait neither shows a notice nor starts the updater.
    if (m_tearingDown)
        return;
    qCDebug(lcWindow).noquote() << QStringLiteral("-----------------------------------------------------------banben")
                                       + QString::fromUtf8(answer);

    const VersionAnswer offered = readVersionAnswer(answer);
    if (offered.kind == VersionAnswer::Unusable) {
        qCDebug(lcWindow) << "version answer not used:" << offered.problem;
        return;
    }
    if (offered.kind == VersionAnswer::NoVersion) {
        showUpdateNotice();
        return;
    }
    const int installed = Platform::registrySettings()->value(QStringLiteral("VersionID")).toInt();
    if (offered.id == installed) {
        showUpdateNotice();
        qCDebug(lcWindow) << "banben----" << offered.id << installed;
        return;
    }
    startUpdater();
}

void draw::showUpdateNotice()
{
    if (m_tearingDown)
        return;
    m_upFrame->show();
    m_upFrame->raise();
    m_upFrame->activateWindow();
}

bool draw::startUpdater()
{
    hide();
    const QString folder = Platform::programFolder();
    // The updater works in its own folder and outlives this program's window.
    if (QProcess::startDetached(folder + QStringLiteral("/Tolbrin"), QStringList(), folder)) {
        qCDebug(lcWindow) << "yes Tolbrin";
        return true;
    }
    qCDebug(lcWindow) << "Tolbrin did not start in" << folder;
    show();
    showErrorNotice(QStringLiteral("无法启动更新程序"));
    return false;
}

void draw::showInstalledVersion()
{
    const QString version = Platform::registrySettings()->value(QStringLiteral("DisplayVersion")).toString();
    if (!version.isEmpty())
        ui->pushButton_37->setText(QStringLiteral(" 版本:") + version);
}

bool draw::makeFolder(const QString &path)
{
    if (QDir(path).exists()) {
        qCDebug(lcWindow) << "文件夹已存在:" << path;
        return true;
    }
    if (QDir().mkpath(path)) {
        qCDebug(lcWindow) << "文件夹创建成功:" << path;
        return true;
    }
    qCDebug(lcWindow) << "文件夹创建失败:" << path;
    return false;
}
