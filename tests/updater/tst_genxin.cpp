#include "formshots.h"
#include "genxin.h"
#include "messagebox.h"
#include "rawtlsserver.h"
#include "resourceloading.h"
#include "updatescene.h"
#include "updateservice.h"
#include "updaterutils.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {
struct Shown
{
    QString version;
    QString notes;
    bool button = false;
    QString buttonText;
};

Shown shown(genxin &window)
{
    auto *button = window.findChild<QPushButton *>("pushButton");
    return {window.findChild<QLabel *>("label_2")->text(), window.findChild<QLabel *>("label")->text(),
            !button->isHidden(), button->text()};
}

QByteArray httpAnswer(const QByteArray &body)
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}
} // namespace

class GenxinTest : public QObject
{
    Q_OBJECT

    QStringList m_boxes;

    // Runs the update step and waits for its end; true when every file is in place.
    bool runUpdate(genxin &window)
    {
        QSignalSpy ended(&window, &genxin::updateEnded);
        QMetaObject::invokeMethod(&window, "add", Qt::QueuedConnection);
        if (!ended.wait(60000))
            return false;
        return ended.first().first().toBool();
    }

    bool mainProgramStarted(const UpdateScene &scene)
    {
        return scene.startLog().contains(scene.programDir + "/Varotesk");
    }

private slots:
    void initTestCase()
    {
        loadUpdaterResources();
        setUpdaterPausesEnabled(false);
        Platform::setMessageBoxSeam([this](const QString &text, const QString &title) { m_boxes << title + ":" + text; });
    }

    void init()
    {
        m_boxes.clear();
    }

    void offerFollowsTheInstalledVersion_data()
    {
        QTest::addColumn<QVariant>("installed");
        QTest::addColumn<bool>("offered");
        QTest::newRow("equal") << QVariant(2) << false;
        QTest::newRow("higher") << QVariant(3) << false;
        QTest::newRow("lower") << QVariant(1) << true;
        QTest::newRow("missing") << QVariant() << true;
        QTest::newRow("not a number") << QVariant("abc") << true;
    }

    void offerFollowsTheInstalledVersion()
    {
        QFETCH(QVariant, installed);
        QFETCH(bool, offered);
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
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
        QCOMPARE(window.findChild<QProgressBar *>("progressBar")->value(), 100);
        QCOMPARE(scene.folderHashes(), scene.v2Hashes());
        QCOMPARE(scene.registryVersion(), QStringLiteral("2/2.0.0"));
        QVERIFY(m_boxes.isEmpty());
        QVERIFY(!mainProgramStarted(scene));
        saveFormShot(&window, "updater-done");

        // The finish button starts the main program and closes the window.
        QTest::mouseClick(window.findChild<QPushButton *>("pushButton"), Qt::LeftButton);
        QTRY_VERIFY(mainProgramStarted(scene));
        QVERIFY(!window.isVisible());
    }

    void failureShowsTheBoxAndRestartsTheOldProgram_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("count");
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
        QVERIFY(scene.services.fault(path, status, count));
        QVERIFY(!runUpdate(window));

        QCOMPARE(m_boxes, QStringList{QStringLiteral("提示:更新失败，请稍后重试！")});
        QTRY_VERIFY(mainProgramStarted(scene));
        const Shown state = shown(window);
        QCOMPARE(state.buttonText, QStringLiteral("退出程序"));
        QVERIFY(state.button);
        QVERIFY(window.findChild<QProgressBar *>("progressBar")->isHidden());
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
        UpdateService::instance().userServiceBase = QStringLiteral("https://127.0.0.1:%1").arg(server.port());
        genxin window;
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
        QTRY_COMPARE_WITH_TIMEOUT(scene.folderHashes().value("bin/tool"), scene.v2Hashes().value("bin/tool"), 30000);
        QVERIFY(scene.folderHashes() != scene.v2Hashes());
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
        window.setProgress(100);
        QCOMPARE(shown(window).buttonText, QStringLiteral("更新完成"));
        QCOMPARE(scene.registryVersion(), QStringLiteral("2/2.0.0"));
    }
};

QTEST_MAIN(GenxinTest)
#include "tst_genxin.moc"
