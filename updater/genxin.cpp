/*
 * Shows whether a newer version is offered and, on request, drives its installation from the
 * window. The constructor compares the offered id with the recorded one; add() gathers the files
 * of the newer versions and hands them to a CTolbrinFile thread. That worker reports back through
 * setProgress(), where -1 leads to fail() and 100 to the finishing steps. A successful end records
 * the version in the registry before the update's journal is closed, and either end emits
 * updateEnded.
 */
#include "genxin.h"

#include "ctolbrinfile.h"
#include "detachedstart.h"
#include "logcategories.h"
#include "messagebox.h"
#include "mytitlebar.h"
#include "programfolder.h"
#include "registrysettings.h"
#include "updatejournal.h"
#include "updaterutils.h"
#include "updateservice.h"
#include "versionrecord.h"

#include <QCloseEvent>
#include <QDir>
#include <QGraphicsDropShadowEffect>
#include <QMap>

namespace {
constexpr int kFinishPauseMs = 1000;
// Put before the version when it is shown and cut off again by its length in newVersionText(), so
// both uses must share this one constant.
const QString kOfferPrefix = QStringLiteral("发现新版本");
const QString kTitle = QStringLiteral("ZorvaneAI图片格式转换");
} // namespace

genxin::genxin(QWidget *parent)
    : QWidget(parent)
{
    ui.setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);

    titleBar = new MyTitleBar(this);
    titleBar->move(0, 0);
    titleBar->setTitleIcon(QStringLiteral(":/icon/icon/xiaologo.png"), QSize(25, 25));
    titleBar->setTitleContent(kTitle, 9);
    titleBar->setContentsMargins(10, 0, 5, 0);
    titleBar->setStyleSheet(QStringLiteral("font-family: Source Han Sans CN;font-size: 16px;color: #333333;"));
    titleBar->setButtonType(0);
    titleBar->setBackgroundColor(0, 0, 0, true);
    titleBar->applyButtonIcons();

    // Native separators serve the path of the program to start; the worker's and journal's paths
    // are converted to forward slashes where they are needed.
    appDir = QDir::toNativeSeparators(Platform::programFolder());

    connect(titleBar, &MyTitleBar::signalButtonMinClicked, this, &genxin::onButtonMinClicked);
    connect(titleBar, &MyTitleBar::signalButtonCloseClicked, this, &genxin::onButtonCloseClicked);

    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // Without a translucent window the margin around ui.widget, where the shadow falls, would be
    // painted as a solid frame.
    setAttribute(Qt::WA_TranslucentBackground);

    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(QStringLiteral("#d5d5d5")));
    shadow->setBlurRadius(10);
    ui.widget->setGraphicsEffect(shadow);

    ui.progressBar->hide();

    const QJsonObject newest = UpdateService::instance().requestAppVersion();
    // A missing or non-numeric VersionID becomes 0, so any positive offered id counts as newer;
    // equal ids are no update.
    const int installed = Platform::registrySettings()->value(QStringLiteral("VersionID")).toString().toInt();
    const int offered = newest.value(QStringLiteral("id")).toInt();
    if (installed < offered) {
        ui.label_2->setText(kOfferPrefix + newest.value(QStringLiteral("version")).toString());
        newVersionId = offered;
        ui.label->setText(newest.value(QStringLiteral("versionDesc")).toString());
    } else {
        ui.label_2->setText(QStringLiteral("当前已是最新版本！"));
        ui.label->setText(QString());
        ui.pushButton->hide();
    }
}

void genxin::onButtonMinClicked()
{
    showMinimized();
}

void genxin::onButtonCloseClicked()
{
    close();
}

void genxin::closeEvent(QCloseEvent *event)
{
    // Moving files cannot be stopped half-way safely: let the worker finish them first.
    if (worker && worker->isInstalling())
        worker->wait();
    QWidget::closeEvent(event);
}

// Reads the version back from the label, so it is meaningful only while label_2 shows an offer:
// the prefix has 5 characters, and "发现新版本2.1" gives "2.1".
QString genxin::newVersionText() const
{
    return ui.label_2->text().mid(kOfferPrefix.size());
}

QString genxin::mainProgramPath() const
{
    return appDir + QDir::separator() + QStringLiteral("Varotesk");
}

bool genxin::recordNewVersion()
{
    // Only a version that was found is recorded. The update's journal goes only once the
    // registry holds the version; until then the next start records it.
    if (newVersionId <= 0)
        return true;
    if (!recordInstalledVersion(newVersionId, newVersionText())) {
        qCWarning(lcUpdater) << "update failed: the new version could not be recorded; the next start records it";
        return false;
    }
    if (!closeUpdateJournal(QDir::fromNativeSeparators(Platform::programFolder())))
        qCWarning(lcUpdater) << "the update's journal could not be removed; the next start removes it";
    // A journal left behind does not make this a failure, because the registry already holds the
    // version.
    return true;
}

void genxin::showFinalButton(const QString &text)
{
    ui.progressBar->hide();
    ui.pushButton->setText(text);
    ui.pushButton->show();
    // Takes add() off the button so that a press on the final button cannot run the update again;
    // callers connect its new action afterwards.
    disconnect(ui.pushButton, SIGNAL(clicked()), this, SLOT(add()));
}

void genxin::add()
{
    const QString versionText = newVersionText();
    UpdateService &service = UpdateService::instance();
    service.renewToken(versionText);
    ui.pushButton->hide();
    ui.progressBar->show();

    bool ok = false;
    const QJsonArray versions = service.requestNewerVersions(&ok);
    if (!ok) {
        setProgress(-1);
        return;
    }
    QDir().mkpath(Platform::programFolder() + QStringLiteral("/temp"));

    // Keyed by the whole install path: a later version's file replaces an earlier one's.
    const QString folder = QDir::fromNativeSeparators(Platform::programFolder());
    QMap<QString, FileEntry> files;
    for (const QJsonValue &version : versions) {
        const QJsonArray list = service.requestAppFiles(version.toObject().value(QStringLiteral("id")).toInt(), &ok);
        // One failed list ends the whole update before any download: going on would record the
        // newest id although files of a version in between were left out.
        if (!ok) {
            setProgress(-1);
            return;
        }
        for (const QJsonValue &file : list) {
            const QJsonObject object = file.toObject();
            files.insert(object.value(QStringLiteral("installPath")).toString(), makeFileEntry(object, folder));
        }
    }
    // The map yields its values sorted by install path, so the worker downloads and moves in that
    // order, not in the order of the service's answers.
    const FileEntryList entries = files.values();

    if (!worker) {
        worker = new CTolbrinFile(entries);
        worker->setVersion(newVersionId, versionText);
        // The signal is emitted on the worker's thread while this window lives in the GUI thread,
        // so Qt queues the call and setProgress() may touch widgets.
        connect(worker, &CTolbrinFile::send_size, this, &genxin::setProgress);
    }
    // With an empty list the worker would return without sending any progress, so that case is
    // finished below instead.
    if (!entries.isEmpty()) {
        worker->start();
        return;
    }

    waitMs(updaterPause(kFinishPauseMs));
    showFinalButton(QStringLiteral("更新完成"));
    const bool recorded = recordNewVersion();
    connect(ui.pushButton, &QPushButton::clicked, this, &QWidget::close);
    if (recorded)
        qCDebug(lcUpdater) << "update finished without files";
    emit updateEnded(recorded);
}

void genxin::fail()
{
    Platform::showMessageBox(QStringLiteral("更新失败，请稍后重试！"), QStringLiteral("提示"));
    // The install ends the main program before it moves files, so a failed update has to bring it
    // up again.
    Platform::startDetached(mainProgramPath());
    showFinalButton(QStringLiteral("退出程序"));
    connect(ui.pushButton, &QPushButton::clicked, this, &QWidget::close);
    qCDebug(lcUpdater) << "update failed";
    emit updateEnded(false);
}

// Downloads fill the first half and moves the second: two files give 25, 50, 75 and 100. The
// worker holds back 100 until the moves are done and sends it once, so the finishing steps run
// once.
void genxin::setProgress(int value)
{
    progress = value;
    if (value == -1) {
        fail();
        return;
    }
    if (progress >= 0 && progress <= 100)
        ui.progressBar->setValue(static_cast<int>(progress));
    if (progress == 100) {
        waitMs(updaterPause(kFinishPauseMs));
        showFinalButton(QStringLiteral("更新完成"));
        const bool recorded = recordNewVersion();
        // The main program was ended for the install, so this button starts it again before
        // closing; the finish without files only closes, as no worker ran.
        connect(ui.pushButton, &QPushButton::clicked, this, [this] {
            Platform::startDetached(mainProgramPath());
            close();
        });
        if (recorded)
            qCDebug(lcUpdater) << "update finished";
        emit updateEnded(recorded);
    }
}
