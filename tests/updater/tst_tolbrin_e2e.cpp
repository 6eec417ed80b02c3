// The built Tolbrin in its three modes, against the stand-in services on the fixed local
// ports that its addresses name (the test holds the ports' resource lock).
#include "localrunservices.h"
#include "updatescene.h"

#include <QCryptographicHash>
#include <QtTest>

namespace {
// With the variable unset this gives "/Tolbrin", and initTestCase() skips the tests unless that is
// executable.
QString tolbrinPath()
{
    return qEnvironmentVariable("VAROTESK_BIN_DIR") + QStringLiteral("/Tolbrin");
}
} // namespace

class TolbrinEndToEndTest : public QObject
{
    Q_OBJECT

    LocalRunServices m_services;
    QTemporaryDir m_servicesData;

    // Call after scene.setUp(), since the update files are served from the scene's own folder.
    bool startServices(const UpdateScene &scene)
    {
        return m_services.start(m_servicesData.path(), scene.updatesDir);
    }

    // The built program copied into the scene's program folder under name.
    QString installUpdater(const UpdateScene &scene, const QString &name)
    {
        const QString path = scene.programDir + QLatin1Char('/') + name;
        // Mode 0755 lets the copy be started; a failed write gives an empty path.
        return UpdateScene::writeFile(path, UpdateScene::readAll(tolbrinPath()), 0755) ? path : QString();
    }

private slots:
    void initTestCase()
    {
        // A skip here skips every test of the class, not just this function.
        if (!QFileInfo(tolbrinPath()).isExecutable())
            QSKIP("Tolbrin is not built");
        const QString unavailable = LocalRunServices::unavailableReason();
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
    }

    void cleanup()
    {
        // Runs after each test and data row, even a failed one, so the fixed ports are free for
        // the next start.
        m_services.stop();
    }

    void noshowInstallsTheNewVersion()
    {
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        QVERIFY(startServices(scene));
        const QString updater = installUpdater(scene, "Tolbrin");
        QProcess *running = scene.startLingering(scene.programDir + "/Varotesk");
        QVERIFY(running);

        QProcess tolbrin;
        tolbrin.start(updater, {"noshow"});
        QVERIFY(tolbrin.waitForFinished(60000));
        QCOMPARE(tolbrin.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tolbrin.exitCode(), 0);

        // The version 2 hashes leave out the updater that the test itself put in the folder, so it
        // is added. Comparing whole maps also catches files left over or missing.
        QMap<QString, QByteArray> expected = scene.v2Hashes();
        expected.insert("Tolbrin", QCryptographicHash::hash(UpdateScene::readAll(updater), QCryptographicHash::Sha256).toHex());
        QCOMPARE(scene.folderHashes(), expected);
        QCOMPARE(scene.registryVersion(), QStringLiteral("2/2.0.0"));
        QTRY_COMPARE(running->state(), QProcess::NotRunning);
        // Polled because the started tool may write its log line after the updater has already
        // exited.
        QTRY_VERIFY(scene.startLog().contains(scene.programDir + "/bin/tool [started] [--name] [two words]"));
    }

    void noshowWithNothingNewerDoesNothing()
    {
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        // Only the record is raised to the offered version, so a wrongly started update would show
        // in the requests, the registry or temp.
        scene.setRegistry("VersionID", 2);
        scene.setRegistry("DisplayVersion", "2.0.0");
        QVERIFY(startServices(scene));
        const QString updater = installUpdater(scene, "Tolbrin");
        const QByteArray registryBefore = UpdateScene::readAll(scene.programDir + "/registry.ini");

        QProcess tolbrin;
        tolbrin.start(updater, {"noshow"});
        QVERIFY(tolbrin.waitForFinished(30000));
        QCOMPARE(tolbrin.exitCode(), 0);

        const QStringList paths = m_services.requestedPaths();
        // Without this check an empty request list would pass the loop below and prove nothing.
        QVERIFY2(paths.contains("/index.php/api/Sys/appVersion"), qPrintable(paths.join(' ')));
        for (const QString &path : paths)
            QVERIFY2(!path.contains("appFiles") && !path.contains("newerVersion") && !path.startsWith("/updates/"), qPrintable(path));
        QCOMPARE(UpdateScene::readAll(scene.programDir + "/registry.ini"), registryBefore);
        QVERIFY(!QFileInfo::exists(scene.programDir + "/temp"));
    }

    void newCopyReplacesTheOldUpdater_data()
    {
        QTest::addColumn<int>("installed");
        QTest::addColumn<QString>("recorded");
        QTest::newRow("newer version found") << 1 << "2/2.0.0";
        // Only VersionID is raised to 2, so DisplayVersion stays 1.0.0. Ending at "2/1.0.0" shows
        // that no version was written, while the first row goes from 1 to "2/2.0.0".
        QTest::newRow("already recorded") << 2 << "2/1.0.0";
    }

    void newCopyReplacesTheOldUpdater()
    {
        QFETCH(int, installed);
        QFETCH(QString, recorded);
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        scene.setRegistry("VersionID", installed);
        QVERIFY(startServices(scene));
        // Plays the old updater: same name, same folder, so the new copy has to end it before
        // taking the name. The stranger shares only the name and must survive.
        QProcess *decoy = scene.startLingering(scene.programDir + "/Tolbrin");
        QTemporaryDir elsewhere;
        QProcess *stranger = scene.startLingering(elsewhere.filePath("Tolbrin"));
        QVERIFY(decoy && stranger);
        const QString newCopy = installUpdater(scene, "Tolbrin_new");

        QProcess tolbrin;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The test waits for a logged message, so the updater's debug category has to be on.
        environment.insert("QT_LOGGING_RULES", "varotesk.updater.debug=true");
        tolbrin.setProcessEnvironment(environment);
        // Qt logs to standard error by default, while readAll() reads standard output here;
        // merging brings both into one stream.
        tolbrin.setProcessChannelMode(QProcess::MergedChannels);
        // The argument is the file name the new copy is to take over.
        tolbrin.start(newCopy, {"Tolbrin"});
        QVERIFY(tolbrin.waitForStarted(5000));
        QTRY_COMPARE_WITH_TIMEOUT(decoy->state(), QProcess::NotRunning, 10000);
        QByteArray output;
        // Each retry appends what has arrived, so the message is found even when it is split
        // between two reads.
        QTRY_VERIFY_WITH_TIMEOUT((output += tolbrin.readAll()).contains("update finished"), 20000);

        // The running copy took over the old updater's name; the window shows the finish.
        QVERIFY(!QFileInfo::exists(newCopy));
        QCOMPARE(UpdateScene::readAll(scene.programDir + "/Tolbrin"), UpdateScene::readAll(tolbrinPath()));
        QCOMPARE(UpdateScene::fileMode(scene.programDir + "/Tolbrin"), 0755);
        QCOMPARE(scene.registryVersion(), recorded);
        QCOMPARE(stranger->state(), QProcess::Running);
        QCOMPARE(tolbrin.state(), QProcess::Running);
        // The updater is still running at this point, so the test ends it and waits, before the
        // scene is destroyed and the next row starts its own.
        tolbrin.kill();
        tolbrin.waitForFinished(5000);
    }
};

// Supplies the application object and event handling that QProcess and the polling checks use,
// without needing a display for the test itself.
QTEST_GUILESS_MAIN(TolbrinEndToEndTest)
#include "tst_tolbrin_e2e.moc"
