// The main window's login state: what the setting file, the user service and the avatar
// address make of the title bar, the token and the AI pages' prompts.
#include "draw.h"
#include "ui_draw.h"

#include "appdatafolder.h"
#include "filebytes.h"
#include "generationhistory.h"
#include "imageandword.h"
#include "loginfixture.h"
#include "pixelbombs.h"
#include "q_http.h"
#include "wordtoimage.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {
const QString kUserInfo = QStringLiteral("/index.php/api/User/user_info");
const QString kLogout = QStringLiteral("/api/brovatic/auth/logout");

// A file or, in the "folder" row of startUpState, a directory may stand at this path, which is why
// init clears it in two ways.
QString settingPath()
{
    return Platform::userDataFolder() + QStringLiteral("/setting");
}

// QIcon has no comparison of its own, so icons are compared as pixels. Both sides are drawn at the
// same size and converted to one format, because QImage treats images of different size or format
// as unequal.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(30, 30).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The tests have no picture of the avatar to compare with, so "avatar shown" means that the
// button's icon differs from the login icon.
bool showsLoginIcon(const draw &window)
{
    return iconImage(window.ui->pushButton_13->icon()) == iconImage(QIcon(":/draw/icon/denglu.png"));
}
} // namespace

class LoginStateTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void startUpState_data();
    void startUpState();
    void loginWhoseSettingCouldNotBeWrittenShowsNobody();
    void cancelledLoginHandsNothingOver();
    void loggedInRequestHandsOverWithoutDialog();
    void emptiedTokenResetsPagesAndKeepsUserId();
    void logoutEndsTheLoginForTheNextStart();

private:
    // A real login through the stand-in: the setting file holds its answer.
    QJsonObject logInForReal(int uid, const QString &name);
    std::unique_ptr<draw> makeWindow();

    LoginStandIn m_standIn;
    QTemporaryDir m_files;
};

void LoginStateTest::initTestCase()
{
    QVERIFY2(m_standIn.start(), qPrintable(m_standIn.error()));
}

// Qt Test runs this before each row of startUpState as well, so a row cannot inherit the login,
// scripted answers or setting of the row before it.
void LoginStateTest::init()
{
    m_standIn.services().reset();
    // The token is a global that outlives the windows. Left over from an earlier test, it would
    // make a window without a setting file look logged in.
    sessionToken.clear();
    // Two calls are needed: QFile::remove deletes a plain file but not a folder, and
    // removeRecursively deletes the folder that the "folder" row leaves behind.
    QFile::remove(settingPath());
    QDir(settingPath()).removeRecursively();
}

void LoginStateTest::cleanupTestCase()
{
    m_standIn.services().stop();
}

QJsonObject LoginStateTest::logInForReal(int uid, const QString &name)
{
    const QJsonObject code = q_http::instance().wxCode();
    const QString scene = code.value("scene_value").toString();
    if (scene.isEmpty() || !m_standIn.services().scan(scene, uid, name))
        return QJsonObject();
    // The scan has to be registered before this check, since the check is what asks about the
    // scene's login.
    const QJsonObject data = q_http::instance().loginCheck(scene);
    writeFile(settingPath(), QJsonDocument(data).toJson(QJsonDocument::Indented));
    // With the global emptied, a token found after makeWindow must have come from the window's own
    // start-up.
    sessionToken.clear();
    return data;
}

// QFAIL inside the lambda marks the running test as failed but returns from the lambda only, so
// the window's code carries on afterwards. Tests that do expect a dialog put their own function
// into m_loginDialog.
std::unique_ptr<draw> LoginStateTest::makeWindow()
{
    auto window = std::make_unique<draw>();
    window->m_loginDialog = [] { QFAIL("no login dialog was expected"); };
    return window;
}

void LoginStateTest::startUpState_data()
{
    QTest::addColumn<QString>("setting");   // "none", "garbage", "folder", "login"
    QTest::addColumn<QString>("userInfo");  // "", or a scripted answer body
    QTest::addColumn<QString>("avatar");    // "own", "404", "text", "http"
    // The four expectations are separate because they can differ: a failed avatar costs only the
    // picture, while a refused user costs token, picture and name but leaves the setting file.
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("avatarShown");
    QTest::addColumn<bool>("nameShown");
    QTest::addColumn<bool>("settingKept");

    QTest::newRow("no setting file") << "none" << "" << "own" << false << false << false << false;
    // An unparsable setting file is expected to be gone after the start. A folder at the same
    // path, in the next row, is expected to stay.
    QTest::newRow("setting file not JSON") << "garbage" << "" << "own" << false << false << false << false;
    QTest::newRow("setting file unreadable") << "folder" << "" << "own" << false << false << false << true;
    QTest::newRow("valid login, avatar served") << "login" << "" << "own" << true << true << true << true;
    // The refusal travels inside the body: startUpState sends this text with HTTP status 200, so a
    // start that looked at the status alone would take the user as logged in.
    QTest::newRow("user info refused") << "login" << R"({"code":401,"msg":"token"})" << "own" << false << false
                                       << false << true;
    QTest::newRow("user info not JSON") << "login" << "<html>busy</html>" << "own" << false << false << false
                                        << true;
    QTest::newRow("avatar 404") << "login" << "" << "404" << true << false << true << true;
    QTest::newRow("avatar not a picture") << "login" << "" << "text" << true << false << true << true;
    QTest::newRow("avatar claims 50000x50000") << "login" << "" << "bomb" << true << false << true << true;
    QTest::newRow("avatar over http") << "login" << "" << "http" << true << false << true << true;
}

// Prepares the setting, then the avatar, then the user info answer, and constructs the window
// last. The token, icon and name are checked without waiting, so the start-up login must be
// complete by the time show() returns.
void LoginStateTest::startUpState()
{
    QFETCH(QString, setting);
    QFETCH(QString, userInfo);
    QFETCH(QString, avatar);
    QFETCH(bool, loggedIn);
    QFETCH(bool, avatarShown);
    QFETCH(bool, nameShown);
    QFETCH(bool, settingKept);

    ServicesProcess &services = m_standIn.services();
    if (setting == "garbage")
        QVERIFY(writeFile(settingPath(), "{\"token\":"));
    else if (setting == "folder")
        QVERIFY(QDir().mkpath(settingPath()));
    else if (setting == "login")
        QVERIFY(!logInForReal(7, QStringLiteral("王小明")).isEmpty());

    const QString base = services.base();
    if (avatar == "404") {
        services.setAvatarUrl(base + "/static/gone.png");
        services.notFoundPage("/static/gone.png", 5);
    } else if (avatar == "text") {
        services.setAvatarUrl(base + "/static/words.png");
        // Status and content type both claim a PNG, so only decoding the bytes can reveal that
        // there is no picture.
        services.answer("/static/words.png", 200, "no picture here", "image/png", 5);
    } else if (avatar == "bomb") {
        // Decoded at four bytes a pixel, the claimed size would take 50000 * 50000 * 4 =
        // 10,000,000,000 bytes. The row expects the login and name to survive while the picture is
        // refused.
        const QString bomb = PixelBombs::hugePngHeader(m_files.filePath("bomb.png"), 50000);
        QVERIFY(!bomb.isEmpty());
        services.setAvatarUrl(base + "/static/bomb.png");
        services.answer("/static/bomb.png", 200, readFile(bomb), "image/png", 5);
    } else if (avatar == "http") {
        services.setAvatarUrl(QString(base).replace("https://", "http://") + "/static/avatar.png");
    }
    if (!userInfo.isEmpty())
        services.answer(kUserInfo, 200, userInfo.toUtf8(), "application/json", 8);

    auto window = makeWindow();
    window->show();
    QCOMPARE(!sessionToken.empty(), loggedIn);
    QCOMPARE(!showsLoginIcon(*window), avatarShown);
    // isVisibleTo asks whether the label would show if the window did, so the result depends on
    // the label's own state and not on the window being on screen.
    QCOMPARE(window->ui->label_32->isVisibleTo(window.get()), nameShown);
    if (nameShown) {
        QCOMPARE(window->ui->label_32->text(), QStringLiteral("王小明"));
        QCOMPARE(window->ui->label_32->textFormat(), Qt::PlainText); // the service's text, never markup
    }
    QCOMPARE(QFileInfo::exists(settingPath()), settingKept);
    if (loggedIn) {
        QCOMPARE(window->m_userId, 7);
        QVERIFY(!window->m_wordToImage->loginPrompt->isVisibleTo(window->m_wordToImage));
        QVERIFY(!window->m_imageAndWord->ui.pushButton_5->isVisibleTo(window->m_imageAndWord));
    } else {
        // Within the 500 ms of the check the pages show their prompts.
        QTRY_VERIFY(window->m_wordToImage->loginPrompt->isVisibleTo(window->m_wordToImage));
        QTRY_VERIFY(window->m_imageAndWord->ui.pushButton_5->isVisibleTo(window->m_imageAndWord));
        // This needs no retry: with nobody logged in, the page should have had no token in the
        // first place.
        QVERIFY(window->m_wordToImage->m_token.empty());
    }
}

void LoginStateTest::loginWhoseSettingCouldNotBeWrittenShowsNobody()
{
    // The hook copies the state after a failed write: a token in memory, and no setting file,
    // since init removed it. dealDenglu must then drop the token instead of handing it to the
    // pages, or the user would seem logged in until the next start.
    auto window = makeWindow();
    // The dialog's scan check set the token, but its setting file could not be kept.
    window->m_loginDialog = [] { sessionToken = "a-token-without-its-file"; };
    window->dealDenglu();
    QVERIFY(sessionToken.empty());
    QVERIFY(showsLoginIcon(*window));
    QVERIFY(window->m_wordToImage->m_token.empty());
    QVERIFY(window->m_imageAndWord->m_token.empty());
    QVERIFY(window->m_wordToImage->loginPrompt->isVisibleTo(window->m_wordToImage));
}

void LoginStateTest::cancelledLoginHandsNothingOver()
{
    auto window = makeWindow();
    int dialogs = 0;
    // A dialog that returns without setting the token is what a cancelled login looks like to the
    // window.
    window->m_loginDialog = [&dialogs] { ++dialogs; };
    window->m_wordToImage->m_token.clear();
    // The count is compared right after the emit, so the page's request must be handled
    // synchronously. The second page then opens a dialog of its own, which takes the count from 1
    // to 2.
    emit window->m_wordToImage->ImageShengCheng(1);
    QCOMPARE(dialogs, 1);
    QVERIFY(window->m_wordToImage->m_token.empty());
    emit window->m_imageAndWord->ImageShengCheng(2);
    QCOMPARE(dialogs, 2);
    QVERIFY(window->m_imageAndWord->m_token.empty());
    // Without a token no history records may be asked for, although both pages made a request.
    QVERIFY(m_standIn.services().log("/index.php/api/Pelvarin/getImageCaption").isEmpty());
}

// The failing dialog hook from makeWindow stays in place here, so opening a dialog would fail the
// test.
void LoginStateTest::loggedInRequestHandsOverWithoutDialog()
{
    const QJsonObject login = logInForReal(11, QStringLiteral("李雷"));
    QVERIFY(!login.isEmpty());
    auto window = makeWindow();
    QVERIFY(!sessionToken.empty());
    window->m_imageAndWord->m_imageServiceBase = m_standIn.services().base();
    // Reset after the window's start, so that the counts of one below cover just what the emit
    // causes. The picture's answer is scripted after this, or the reset would take it away.
    m_standIn.services().reset();
    // One remembered picture in the user's history.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(QImage(64, 64, QImage::Format_RGB32).save(&buffer, "PNG"));
    QVERIFY(m_standIn.services().answer("/history/one.png", 200, png, "image/png", 5));
    // The key is the current time in the form 2026-01-05_09_30_00.
    const QString key = QDateTime::currentDateTime().toString("yyyy-MM-dd_hh_mm_ss");
    QVERIFY(GenerationHistory::appendEntry(GenerationHistory::pathForUser(11), key,
                                           m_standIn.services().base() + "/history/one.png"));

    // The page empties its token before it asks; the emit returns with the login handed over.
    window->m_imageAndWord->m_token.clear();
    emit window->m_imageAndWord->ImageShengCheng(2);
    // One page asked, yet both pages must end up with the token and user id.
    QCOMPARE(window->m_imageAndWord->m_token, sessionToken);
    QCOMPARE(window->m_imageAndWord->m_uid, 11);
    QCOMPARE(window->m_wordToImage->m_token, sessionToken);
    QCOMPARE(window->m_wordToImage->m_uid, 11);
    // One record page is asked for.
    QTRY_COMPARE(m_standIn.services().log("/index.php/api/Pelvarin/getImageCaption").size(), 1);
    QTRY_COMPARE(m_standIn.services().log("/history/one.png").size(), 1);
    // QTRY_COMPARE stops at the first match and would miss a second request that comes a little
    // later. The pause gives such a duplicate time to arrive before the counts are checked again.
    QTest::qWait(500);
    QCOMPARE(m_standIn.services().log("/index.php/api/Pelvarin/getImageCaption").size(), 1);
    QCOMPARE(m_standIn.services().log("/history/one.png").size(), 1);
}

void LoginStateTest::emptiedTokenResetsPagesAndKeepsUserId()
{
    QVERIFY(!logInForReal(12, QStringLiteral("韩梅梅")).isEmpty());
    auto window = makeWindow();
    // With a token present this opens no dialog and hands the login to the pages, so there is
    // something to reset below.
    window->dealDenglu();
    QCOMPARE(window->m_wordToImage->m_uid, 12);
    QVERIFY(!window->m_wordToImage->m_token.empty());
    // Emptying a global sends no signal. The window has to notice by itself, hence the retries on
    // the next two lines.
    sessionToken.clear();
    QTRY_VERIFY(window->m_wordToImage->m_token.empty());
    QTRY_VERIFY(window->m_imageAndWord->m_token.empty());
    QVERIFY(window->m_wordToImage->loginPrompt->isVisibleTo(window->m_wordToImage));
    QVERIFY(window->m_imageAndWord->ui.pushButton_5->isVisibleTo(window->m_imageAndWord));
    // Only the token is dropped; the user id stays in the page and in the window.
    QCOMPARE(window->m_wordToImage->m_uid, 12);
    QCOMPARE(window->m_userId, 12);
}

// The inner block destroys the first window before the second is built, so the second can only
// learn of a login from the global token or the setting file, and the logout must have cleared
// both.
void LoginStateTest::logoutEndsTheLoginForTheNextStart()
{
    QVERIFY(!logInForReal(13, QStringLiteral("Lucy")).isEmpty());
    {
        auto window = makeWindow();
        // Copied now, because the logout empties the global and the request's header is compared
        // with the old value.
        const std::string token = sessionToken;
        QVERIFY(!token.empty());
        QWidget from;
        from.show();
        window->logoutAndClose(&from);
        QVERIFY(!from.isVisible());
        // The same window shows nobody at once.
        QVERIFY(showsLoginIcon(*window));
        QVERIFY(!window->ui->label_32->isVisibleTo(window.get()));
        QVERIFY(sessionToken.empty());
        QVERIFY(!QFileInfo::exists(settingPath()));
        const QJsonArray logouts = m_standIn.services().log(kLogout);
        QCOMPARE(logouts.size(), 1);
        const QJsonObject entry = logouts.at(0).toObject();
        QCOMPARE(entry.value("method").toString(), QString("DELETE"));
        bool tokenSent = false;
        // The log keeps each header as a pair of name and value. Names are compared without regard
        // to case, as HTTP defines them.
        for (const QJsonValue &header : entry.value("headers").toArray()) {
            const QJsonArray pair = header.toArray();
            if (pair.at(0).toString().compare("Token", Qt::CaseInsensitive) == 0)
                tokenSent = pair.at(1).toString().toStdString() == token;
        }
        QVERIFY(tokenSent);
    }
    auto next = makeWindow();
    QVERIFY(sessionToken.empty());
    QVERIFY(showsLoginIcon(*next));
    QVERIFY(!next->ui->label_32->isVisibleTo(next.get()));
}

QTEST_MAIN(LoginStateTest)
#include "tst_loginstate.moc"
