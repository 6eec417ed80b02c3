/*
 * Runs the updater window against local test services and a program folder, and checks what the
 * window shows, which files end up in the folder and what the registry records. Each test sets up
 * its own UpdateScene and puts faults or registry values in place around the making of the window,
 * because the window has settled its offer by the time its constructor returns. An update is
 * started by queueing the window's add and ends with updateEnded. Message boxes are caught in
 * m_boxes, and the switch for the updater's pauses is shared by the whole run.
 */
#include "formshots.h"
#include "genxin.h"
#include "messagebox.h"
#include "mytitlebar.h"
#include "rawtlsserver.h"
#include "resourceloading.h"
#include "updatescene.h"
#include "updateservice.h"
#include "updaterutils.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

namespace {
// What the user can read from the window at one moment, copied so that tests compare plain values.
struct Shown
{
    QString version;
    QString notes;
    bool button = false;
    QString buttonText;
};

// Reads the button with isHidden() and not isVisible(): many tests never show the window, and then
// isVisible() is false for its children whatever the updater set.
Shown shown(genxin &window)
{
    auto *button = window.findChild<QPushButton *>("pushButton");
    return {window.findChild<QLabel *>("label_2")->text(), window.findChild<QLabel *>("label")->text(),
            !button->isHidden(), button->text()};
}

// The title bar as the screen shows it: the icon's blue pixels and the title's dark ones,
// each counted in its label's place.
struct TitlePixels
{
    int icon = 0;
    int title = 0;
    bool operator==(const TitlePixels &other) const { return icon == other.icon && title == other.title; }
};

// QCOMPARE finds this through the argument's namespace and prints both pixel counts when a
// comparison fails.
char *toString(const TitlePixels &pixels)
{
    return QTest::toString(QStringLiteral("icon %1, title %2").arg(pixels.icon).arg(pixels.title));
}

// Takes the pixels from the screen without asking the widgets to paint, so a wrong partial repaint
// stays visible to the test.
QImage onScreen(QWidget &window)
{
    return window.screen()->grabWindow(window.winId()).toImage();
}

// The picture has to start at the window's top left corner and hold one pixel per window
// coordinate, since label places are used unscaled as pixel places.
TitlePixels titlePixels(QWidget &window, const QImage &shown)
{
    const auto *bar = window.findChild<MyTitleBar *>();
    const auto count = [&](const QLabel *label, const std::function<bool(QRgb)> &wanted) {
        // QRect's bottom() is top() + height - 1, so the loops include the last row and column: a
        // label 20 high at y 15 covers rows 15 to 34.
        const QRect place(label->mapTo(&window, QPoint()), label->size());
        int found = 0;
        for (int y = place.top(); y <= place.bottom(); ++y) {
            for (int x = place.left(); x <= place.right(); ++x)
                found += wanted(shown.pixel(x, y));
        }
        return found;
    };
    TitlePixels pixels;
    // Direct children only: a shown tool tip is a label below a button.
    for (const QLabel *label : bar->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        // White background counts for neither: its grey value of 255 is not below 110, and its
        // blue minus red is 0, not above 80. Black text is no icon pixel for the same reason.
        if (label->objectName() == QLatin1String("TitleContent"))
            pixels.title = count(label, [](QRgb rgb) { return qGray(rgb) < 110; });
        else
            pixels.icon = count(label, [](QRgb rgb) { return qBlue(rgb) - qRed(rgb) > 80; });
    }
    return pixels;
}

// The title bar on the screen, and as the window draws it when asked for a picture of
// itself (every child painted, whatever the screen holds).
TitlePixels titleOnScreen(QWidget &window)
{
    return titlePixels(window, onScreen(window));
}

TitlePixels titleAsDrawn(QWidget &window)
{
    return titlePixels(window, window.grab().toImage());
}

// The progress bar's far end, as the screen shows it: dark while the bar is shown.
bool progressBarOnScreen(QWidget &window)
{
    // The point lies near the lower right corner of the 760 by 460 window, so another window size
    // or bar place needs another point.
    return qGray(onScreen(window).pixel(710, 420)) < 150;
}

QByteArray httpAnswer(const QByteArray &body)
{
    // The length is counted in bytes, as HTTP wants it, so it also fits a body with UTF-8 text.
    // The close header tells the client not to wait for a further answer on this connection.
    return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}
// The window as the screen shows it, saved beside the form shots when they are asked for.
void saveScreenShot(QWidget &window, const QString &name)
{
    // Without the variable no file is written, and a normal run leaves no pictures behind.
    const QString folder = qEnvironmentVariable("VAROTESK_FORM_SHOTS");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        onScreen(window).save(folder + "/" + name + ".png");
}
} // namespace

class GenxinTest : public QObject
{
    Q_OBJECT

    QStringList m_boxes;

    // Runs the update step and waits for its end; true when every file is in place.
    bool runUpdate(genxin &window)
    {
        // The spy is connected before the call is queued, so even an immediate end is recorded.
        QSignalSpy ended(&window, &genxin::updateEnded);
        // Queued, so that add runs inside the wait below. Called directly, it could emit the
        // signal before wait() starts, which waits for a new one. The name is looked up at run
        // time, so renaming the slot breaks this without a compile error.
        QMetaObject::invokeMethod(&window, "add", Qt::QueuedConnection);
        if (!ended.wait(60000))
            return false;
        // The signal's argument tells success. A timeout above gives false as well, so tests that
        // expect a failure also check the message box.
        return ended.first().first().toBool();
    }

    bool mainProgramStarted(const UpdateScene &scene)
    {
        // The whole entry has to match. A start with arguments is logged as the path followed by "
        // [arg]" and would not count.
        return scene.startLog().contains(scene.programDir + "/Varotesk");
    }

private slots:
    void initTestCase()
    {
        // Done once, before the first window is made. Replacing the message box keeps a failing
        // update from waiting for a click that no one makes; the text arrives before the title but
        // is stored as "title:text".
        loadUpdaterResources();
        setUpdaterPausesEnabled(false);
        Platform::setMessageBoxSeam([this](const QString &text, const QString &title) { m_boxes << title + ":" + text; });
    }

    void init()
    {
        // Boxes of an earlier test or data row would break the checks for none or exactly one.
        m_boxes.clear();
    }

    // The window's drop shadow once painted its picture over the title bar whenever the
    // progress bar and a title-bar button were repainted together.
    void titleBarStaysOnScreenInEveryState_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("offer, updating, done") << false;
        QTest::newRow("offer, updating, failed after a download") << true;
    }

    // The window's own drawing gives the expected counts once; the screen must then show the same
    // counts in the offer, during the update, after its end and in a second window.
    void titleBarStaysOnScreenInEveryState()
    {
        QFETCH(bool, fails);
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        // The first download is held so the updating state lasts.
        QVERIFY(scene.services.stall("/updates/2/bin/tool", 1500));
        // The tool is still downloaded, so the failure comes after the progress bar has been on
        // the screen.
        if (fails)
            QVERIFY(scene.services.notFoundPage("/updates/2/readme.txt"));
        genxin window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const TitlePixels drawn = titleAsDrawn(window);
        // Without these lower limits a bar with no icon and no title would pass, as 0 equals 0 in
        // the comparisons that follow.
        QVERIFY2(drawn.icon > 100 && drawn.title > 100, toString(drawn));
        // Retried, as the painted window may reach the screen a little after it is exposed.
        QTRY_COMPARE(titleOnScreen(window), drawn);
        saveScreenShot(window, "updater-title-offer");

        QSignalSpy ended(&window, &genxin::updateEnded);
        QMetaObject::invokeMethod(&window, "add", Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(progressBarOnScreen(window), 10000);
        saveScreenShot(window, "updater-title-updating");
        QCOMPARE(titleOnScreen(window), drawn);
        // A hovered window button and a moving bar in one repaint.
        auto *bar = window.findChild<QProgressBar *>("progressBar");
        // Kept to tell when the repaint has reached the screen; otherwise the title could be
        // compared on the old picture.
        const QImage before = onScreen(window);
        QTest::mouseMove(window.findChild<QPushButton *>("ButtonClose"));
        bar->setValue(bar->value() + 1);
        QTRY_VERIFY(onScreen(window) != before);
        QCOMPARE(titleOnScreen(window), drawn);

        // The signal may have come during the checks above, so the spy is polled; ended.wait()
        // would then wait for a second signal.
        QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 60000);
        QTRY_VERIFY(!progressBarOnScreen(window));
        saveScreenShot(window, fails ? "updater-title-failed" : "updater-title-done");
        QCOMPARE(titleOnScreen(window), drawn);
        QCOMPARE(ended.first().first().toBool(), !fails);

        // The window of an installed current version.
        genxin current;
        current.show();
        QVERIFY(QTest::qWaitForWindowExposed(&current));
        QTRY_COMPARE(titleOnScreen(current), drawn);
        saveScreenShot(current, "updater-title-current");
    }

    // The services' newest version has id 2. A stored id of 2 or more gives no offer; a lower,
    // missing or unreadable one does.
    void offerFollowsTheInstalledVersion_data()
    {
        QTest::addColumn<QVariant>("installed");
        QTest::addColumn<bool>("offered");
        QTest::newRow("equal") << QVariant(2) << false;
        QTest::newRow("higher") << QVariant(3) << false;
        QTest::newRow("lower") << QVariant(1) << true;
        // An invalid QVariant stands for a registry without the value.
        QTest::newRow("missing") << QVariant() << true;
        QTest::newRow("not a number") << QVariant("abc") << true;
    }

    void offerFollowsTheInstalledVersion()
    {
        QFETCH(QVariant, installed);
        QFETCH(bool, offered);
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        // Must come before the window is made, which compares the stored id with the offered one
        // while it is constructed.
        scene.setRegistry("VersionID", installed);
        genxin window;
        const Shown state = shown(window);
        QCOMPARE(window.offersNewerVersion(), offered);
        QCOMPARE(state.button, offered);
        QVERIFY(window.findChild<QProgressBar *>("progressBar")->isHidden());
        QCOMPARE(window.size(), QSize(760, 460));
        QCOMPARE(window.windowTitle(), QStringLiteral("ZorvaneAI图片格式转换"));
        if (offered) {
            QCOMPARE(state.version, QStringLiteral("发现新版本2.0.0"));
            QCOMPARE(state.notes, QStringLiteral("1. 修复若干问题\n2. 更快的转换"));
            QCOMPARE(state.buttonText, QStringLiteral("立即更新"));
        } else {
            QCOMPARE(state.version, QStringLiteral("当前已是最新版本！"));
            QCOMPARE(state.notes, QString());
        }
    }

    // A failed version query looks like an up-to-date program: the same text and no button.
    void noAnswerShowsCurrent()
    {
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        QVERIFY(scene.services.fault("/index.php/api/Sys/appVersion", 503, 4));
        genxin window;
        QCOMPARE(shown(window).version, QStringLiteral("当前已是最新版本！"));
        QVERIFY(!shown(window).button);
    }

    void updateInstallsRecordsAndRestarts()
    {
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        genxin window;
        window.show();
        saveFormShot(&window, "updater-offer");
        QVERIFY(runUpdate(window));

        const Shown state = shown(window);
        QCOMPARE(state.buttonText, QStringLiteral("更新完成"));
        QVERIFY(state.button);
        QCOMPARE(state.notes, QStringLiteral("1. 修复若干问题\n2. 更快的转换"));
        QVERIFY(window.findChild<QProgressBar *>("progressBar")->isHidden());
        // The bar is hidden at the end but keeps its full value.
        QCOMPARE(window.findChild<QProgressBar *>("progressBar")->value(), 100);
        QCOMPARE(scene.folderHashes(), scene.v2Hashes());
        QCOMPARE(scene.registryVersion(), QStringLiteral("2/2.0.0"));
        QVERIFY(m_boxes.isEmpty());
        // A successful update waits for the click below before it starts the main program.
        QVERIFY(!mainProgramStarted(scene));
        saveFormShot(&window, "updater-done");

        // The finish button starts the main program and closes the window.
        QTest::mouseClick(window.findChild<QPushButton *>("pushButton"), Qt::LeftButton);
        // Retried, because the started program writes the log line itself, some time after the
        // click.
        QTRY_VERIFY(mainProgramStarted(scene));
        QVERIFY(!window.isVisible());
    }

    void failureShowsTheBoxAndRestartsTheOldProgram_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("count");
        // One 404 for a file ends the update, while the service calls are made to fail four times
        // in a row. The last row answers with status 200 but no data, so the status alone must not
        // count as success.
        QTest::newRow("404 for a file") << "/updates/2/readme.txt" << 404 << 1;
        QTest::newRow("appFiles fails four times") << "/index.php/api/Sys/appFiles" << 500 << 4;
        QTest::newRow("newerVersion fails four times") << "/index.php/api/Sys/newerVersion" << 500 << 4;
        QTest::newRow("appFiles without data") << "/index.php/api/Sys/appFiles" << 200 << 1;
    }

    void failureShowsTheBoxAndRestartsTheOldProgram()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(int, count);
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        genxin window;
        // Set after the window has made its offer, so the fault meets the update itself.
        QVERIFY(scene.services.fault(path, status, count));
        QVERIFY(!runUpdate(window));

        QCOMPARE(m_boxes, QStringList{QStringLiteral("提示:更新失败，请稍后重试！")});
        // After a failure the old program starts without a click.
        QTRY_VERIFY(mainProgramStarted(scene));
        const Shown state = shown(window);
        QCOMPARE(state.buttonText, QStringLiteral("退出程序"));
        QVERIFY(state.button);
        QVERIFY(window.findChild<QProgressBar *>("progressBar")->isHidden());
        // Neither the files nor the recorded version may change, or the old program would run with
        // a mixed folder or count as updated.
        QCOMPARE(scene.folderHashes(), scene.v1Hashes());
        QCOMPARE(scene.registryVersion(), QStringLiteral("1/1.0.0"));

        window.show();
        QTest::mouseClick(window.findChild<QPushButton *>("pushButton"), Qt::LeftButton);
        QVERIFY(!window.isVisible());
        QCOMPARE(scene.startLog().size(), 1); // the button only closes
    }

    void codeAsTextFailsTheUpdate()
    {
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        RawTlsServer server;
        // The code is the number 200 in three of the answers and the text "200" for appFiles, so
        // the update gets as far as the file list and must fail there. Requests that match no path
        // get the token answer.
        server.setAnswer([](const QByteArray &request) {
            if (request.contains("/appVersion"))
                return httpAnswer("{\"code\":200,\"data\":{\"id\":2,\"version\":\"2.0.0\",\"versionDesc\":\"\"}}");
            if (request.contains("/newerVersion"))
                return httpAnswer("{\"code\":200,\"data\":[{\"id\":2}]}");
            if (request.contains("/appFiles"))
                return httpAnswer("{\"code\":\"200\",\"data\":[{\"installPath\":\"/readme.txt\",\"downloadUrl\":\"https://127.0.0.1:1/x\"}]}");
            return httpAnswer("{\"code\":200,\"data\":{\"token\":\"x\"}}");
        });
        const TestCerts::Pair pair = scene.certs.server();
        QVERIFY(server.start(pair.cert, pair.key));
        // Set before the window is made, as its constructor already asks for the version, and
        // after start(), when the port is known.
        UpdateService::instance().userServiceBase = QStringLiteral("https://127.0.0.1:%1").arg(server.port());
        genxin window;
        // Shows that this server's answers with a numeric code are accepted, so the later failure
        // is not one of connection.
        QVERIFY(window.offersNewerVersion());
        QVERIFY(!runUpdate(window));
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(scene.folderHashes(), scene.v1Hashes());
        QCOMPARE(scene.registryVersion(), QStringLiteral("1/1.0.0"));
    }

    void versionWithoutFilesFinishesAndRecords()
    {
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        QVERIFY(scene.addVersion(3, "3.0.0", {}));
        // With 2 installed, just version 3 is newer, and it has no files: nothing is downloaded,
        // yet the version is recorded.
        scene.setRegistry("VersionID", 2);
        genxin window;
        QCOMPARE(shown(window).version, QStringLiteral("发现新版本3.0.0"));
        QVERIFY(runUpdate(window));
        QCOMPARE(shown(window).buttonText, QStringLiteral("更新完成"));
        QCOMPARE(scene.registryVersion(), QStringLiteral("3/3.0.0"));
        QVERIFY(scene.services.log("/updates/2/readme.txt").isEmpty());

        window.show();
        QTest::mouseClick(window.findChild<QPushButton *>("pushButton"), Qt::LeftButton);
        QVERIFY(!window.isVisible());
        QVERIFY(!mainProgramStarted(scene)); // this finish only closes
    }

    void laterVersionWinsPerWholePath()
    {
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        // From version 1 both 2 and 3 are newer. readme.txt is in both and must come from 3,
        // nested.txt must still come from 2, and the two a.dll files must both arrive, since files
        // are matched by path and not by file name.
        QVERIFY(scene.addVersion(3, "3.0.0", {{"readme.txt", "readme of 3\n"}, {"x/a.dll", "x\n"}, {"y/a.dll", "y\n"}}));
        genxin window;
        QCOMPARE(shown(window).version, QStringLiteral("发现新版本3.0.0"));
        QVERIFY(runUpdate(window));
        QCOMPARE(UpdateScene::readAll(scene.programDir + "/readme.txt"), QByteArray("readme of 3\n"));
        QCOMPARE(UpdateScene::readAll(scene.programDir + "/x/a.dll"), QByteArray("x\n"));
        QCOMPARE(UpdateScene::readAll(scene.programDir + "/y/a.dll"), QByteArray("y\n"));
        QCOMPARE(UpdateScene::readAll(scene.programDir + "/data/sub/nested.txt"), QByteArray("nested file of version 2\n"));
        QCOMPARE(scene.registryVersion(), QStringLiteral("3/3.0.0"));
        // Version 3's readme was the one fetched last.
        QCOMPARE(scene.services.log("/updates/2/readme.txt").size(), 0);
    }

    void closingWhileFilesMoveWaitsForTheLastOne()
    {
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        // readme.txt, moved last, first ends a program and pauses: time to close the window.
        QVERIFY(!scene.offerScenarioVersionTwo([](ServicesProcess::UpdateFile &readme) {
                      readme.closeProcess = QStringLiteral("Nothing.exe");
                  }).isEmpty());
        setUpdaterPausesEnabled(true);
        genxin window;
        window.show();
        QMetaObject::invokeMethod(&window, "add", Qt::QueuedConnection);
        // The tool having its new content shows that the moving has begun; the check after it
        // shows that it has not ended.
        QTRY_COMPARE_WITH_TIMEOUT(scene.folderHashes().value("bin/tool"), scene.v2Hashes().value("bin/tool"), 30000);
        QVERIFY(scene.folderHashes() != scene.v2Hashes());
        // close() has to finish the moves before it returns: the folder is compared right after
        // it, with no event loop in between.
        window.close();
        setUpdaterPausesEnabled(false);
        QCOMPARE(scene.folderHashes(), scene.v2Hashes());
    }

    void finishWithoutAFoundVersionRecordsNothing()
    {
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        scene.setRegistry("VersionID", 2);
        scene.setRegistry("DisplayVersion", "2.0.0");
        genxin window;
        QVERIFY(!window.offersNewerVersion());
        // Reaches the finished state without an update, so there is no found version whose id and
        // name could be recorded; the values set above must survive.
        window.setProgress(100);
        QCOMPARE(shown(window).buttonText, QStringLiteral("更新完成"));
        QCOMPARE(scene.registryVersion(), QStringLiteral("2/2.0.0"));
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included here, after the
// class.
QTEST_MAIN(GenxinTest)
#include "tst_genxin.moc"
