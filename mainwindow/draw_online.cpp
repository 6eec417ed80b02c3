// Login state and the hand-over of the login to the two AI pages.
#include "draw.h"
#include "ui_draw.h"

#include "appdatafolder.h"
#include "imageandword.h"
#include "logcategories.h"
#include "menustyle.h"
#include "picturedownload.h"
#include "q_http.h"
#include "resultpicture.h"
#include "qllq.h"
#include "wordtoimage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QSaveFile>
#include <QStandardPaths>

namespace {
const QSize kAvatarSize(30, 30);
const int kAvatarConnectSeconds = 30;
const int kAvatarTotalSeconds = 300;

QString settingFilePath()
{
    return Platform::userDataFolder() + QStringLiteral("/setting");
}

QString avatarFilePath()
{
    return Platform::userDataFolder() + QStringLiteral("/touxiang.png");
}

// The saved login: the setting file's object. A file that exists but cannot be read counts
// as nobody logged in, yet it is kept: only a file that was read and holds no JSON object
// is thrown away.
QJsonObject readLogin(bool &discard)
{
    discard = false;
    QFile file(settingFilePath());
    if (!file.exists())
        return QJsonObject();
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QJsonObject();
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return QJsonObject();
    const QJsonDocument document = QJsonDocument::fromJson(text);
    discard = !document.isObject();
    return document.object();
}

// The avatar is shown only from an https address and only when its bytes are a picture.
bool fetchAvatar(const QString &url, QIcon &icon)
{
    const Online::PictureDownload download =
        Online::downloadPicture(url.toUtf8().toStdString(), kAvatarConnectSeconds, kAvatarTotalSeconds);
    if (!download.complete())
        return false;
    // A header claiming more pixels than any picture we accept is refused undecoded.
    const QImage picture = ResultPicture::decodePicture(download.bytes);
    if (picture.isNull())
        return false;
    QSaveFile file(avatarFilePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(download.bytes) != download.bytes.size() || !file.commit())
        qCDebug(lcWindow) << "the avatar could not be kept in" << avatarFilePath();
    icon = QIcon(QPixmap::fromImage(picture));
    return true;
}
} // namespace

void draw::showLoginPrompts(bool show)
{
    if (m_wordToImage) {
        m_wordToImage->loginPrompt->setVisible(show);
        QCoreApplication::processEvents();
    }
    if (m_imageAndWord) {
        m_imageAndWord->ui.pushButton_5->setVisible(show);
        QCoreApplication::processEvents();
    }
}

void draw::showLoginIcon()
{
    ui->pushButton_13->setIcon(QIcon(QStringLiteral(":/draw/icon/denglu.png")));
    ui->pushButton_13->setIconSize(kAvatarSize);
}

void draw::refreshLoginState()
{
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!QDir().mkpath(appData))
        qCDebug(lcWindow) << "无法创建文件";

    // Until an avatar arrives the button shows the login icon, never an empty square.
    if (ui->pushButton_13->icon().isNull())
        showLoginIcon();
    bool discard = false;
    const QJsonObject login = readLogin(discard);
    if (login.isEmpty()) {
        showLoginIcon();
        ui->label_32->setText(QString());
        ui->label_32->hide();
        sessionToken.clear();
        if (discard)
            QFile::remove(settingFilePath());
    } else {
        sessionToken = login.value(QStringLiteral("token")).toString().toStdString();
        const QJsonObject user = q_http::instance().userInfo();
        if (user.isEmpty()) {
            // The token is no longer good; the file stays so the next refresh asks again.
            sessionToken.clear();
            return;
        }
        m_userName = user.value(QStringLiteral("username")).toString();
        m_avatarUrl = user.value(QStringLiteral("headImg")).toString();
        m_userId = user.value(QStringLiteral("id")).toInt();
        QIcon avatar;
        if (fetchAvatar(m_avatarUrl, avatar)) {
            ui->pushButton_13->setIcon(avatar);
            ui->pushButton_13->setIconSize(kAvatarSize);
        }
        // The name is shown even when the avatar could not be fetched.
        ui->label_32->setTextFormat(Qt::PlainText); // the name comes from the user service
        ui->label_32->setText(m_userName);
        ui->label_32->show();
    }
    showLoginPrompts(sessionToken.empty());
}

void draw::logIn()
{
    if (m_loginDialog) {
        m_loginDialog();
    } else {
        auto *dialog = new Qllq();
        dialog->exec();
        delete dialog;
    }
    refreshLoginState();
}

void draw::handOverAndReload()
{
    if (m_wordToImage) {
        m_wordToImage->m_token = sessionToken;
        m_wordToImage->m_uid = m_userId;
        m_wordToImage->clearResultTiles();
        m_wordToImage->startHistoryLoad();
    }
    if (m_imageAndWord) {
        m_imageAndWord->m_token = sessionToken;
        m_imageAndWord->m_uid = m_userId;
        m_imageAndWord->hideRecordCards();
        m_imageAndWord->startRecordLoad();
    }
}

void draw::dealLoginButton()
{
    refreshLoginState();
    loginAndHandOver();
}

void draw::loginAndHandOver()
{
    qCDebug(lcWindow) << "3333333333";
    if (!sessionToken.empty()) {
        refreshLoginState();
        return;
    }
    logIn();
    if (!sessionToken.empty())
        handOverAndReload();
    else
        refreshLoginState();
}

void draw::dealShengCheng(int)
{
    qCDebug(lcWindow) << "22222222222222";
    refreshLoginState();
    if (sessionToken.empty()) {
        logIn();
        if (sessionToken.empty())
            return;
    }
    // The page reads its token as soon as its emit returns.
    showLoginPrompts(false);
    handOverAndReload();
}

void draw::dealDenglu()
{
    if (sessionToken.empty()) {
        logIn();
        if (sessionToken.empty()) {
            showLoginPrompts(true);
            return;
        }
    }
    showLoginPrompts(false);
    handOverAndReload();
}

void draw::dealWordToImage()
{
    qCDebug(lcWindow) << "4444444";
    m_pageIndex = 6;
    qCDebug(lcWindow) << "4444444-4";
    m_wordToImage->m_token = sessionToken;
    m_wordToImage->m_uid = m_userId;
    if (m_wordToImageFresh) {
        qCDebug(lcWindow) << "4444444-44";
        m_wordToImage->startHistoryLoad();
        m_wordToImageFresh = false;
    }
    qCDebug(lcWindow) << "4444444-444";
    ui->stackedWidget_6->setCurrentIndex(1);
}

void draw::dealImageAndWord()
{
    m_pageIndex = 7;
    m_imageAndWord->m_token = sessionToken;
    m_imageAndWord->m_uid = m_userId;
    if (m_imageAndWordFresh) {
        m_imageAndWord->startRecordLoad();
        m_imageAndWordFresh = false;
    }
    ui->stackedWidget_6->setCurrentIndex(2);
}

void draw::checkLoginToken()
{
    if (!sessionToken.empty())
        return;
    if (m_wordToImage) {
        m_wordToImage->clearResultTiles();
        m_wordToImage->m_token.clear();
        m_wordToImage->loginPrompt->show();
        QCoreApplication::processEvents();
    }
    if (m_imageAndWord) {
        m_imageAndWord->hideRecordCards();
        m_imageAndWord->m_token.clear();
        m_imageAndWord->ui.pushButton_5->show();
        QCoreApplication::processEvents();
    }
}

void draw::showAccountMenu()
{
    // Logging out is offered where the user sees who is logged in: the avatar's own menu.
    if (sessionToken.empty())
        return;
    QMenu menu(this);
    applyTitleBarMenuStyle(&menu);
    QAction *logout = menu.addAction(QStringLiteral("退出登录"));
    connect(logout, &QAction::triggered, &menu, [this, &menu] { logoutAndClose(&menu); });
    // Below the avatar, as the tool menu opens below its button, clear of the name beside it.
    menu.exec(ui->pushButton_13->mapToGlobal(QPoint(0, ui->pushButton_13->height())));
}

void draw::logoutAndClose(QWidget *from)
{
    qCDebug(lcWindow) << "---------------------";
    sessionToken.clear();
    QFile::remove(settingFilePath());
    q_http::instance().logout();
    if (from)
        from->close();
    // The title bar stops naming the user now, not at some later refresh.
    refreshLoginState();
}

void draw::createAiPages()
{
    m_wordToImage = new WordToImage();
    connect(m_wordToImage, &WordToImage::ImageShengCheng, this, &draw::dealShengCheng, Qt::DirectConnection);
    connect(m_wordToImage, &WordToImage::SendDengLu, this, &draw::dealDenglu);
    m_imageAndWord = new ImageAndWord();
    connect(m_imageAndWord, &ImageAndWord::ImageShengCheng, this, &draw::dealShengCheng, Qt::DirectConnection);
    connect(m_imageAndWord, &ImageAndWord::SendDenglu, this, &draw::dealDenglu);
    ui->page_13->layout()->setContentsMargins(0, 0, 0, 0);
    ui->page_13->layout()->addWidget(m_wordToImage);
    ui->page_14->layout()->setContentsMargins(0, 0, 0, 0);
    ui->page_14->layout()->addWidget(m_imageAndWord);

    ui->pushButton_13->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->pushButton_13, &QWidget::customContextMenuRequested, this, &draw::showAccountMenu);
}

void draw::chooseImageForPictureWords(const QString &path)
{
    // The page checks the file itself (a FIFO or device is refused before it is opened).
    m_imageAndWord->setChosenImage(path);
}
