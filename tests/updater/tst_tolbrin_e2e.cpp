// The built Tolbrin in its three modes, against the stand-in services on the fixed local
// ports that its addresses name (the test holds the ports' resource lock).
#include "buildsettings.h"
#include "updatescene.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QtTest>

namespace {
constexpr int kServicesPort = 8443;
constexpr int kControlPort = 8444;

bool portFree(int port)
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, quint16(port));
}

QString tolbrinPath()
{
    return qEnvironmentVariable("VAROTESK_BIN_DIR") + QStringLiteral("/Tolbrin");
}
} // namespace

class TolbrinEndToEndTest : public QObject
{
    Q_OBJECT

    QProcess m_services;
    QTemporaryDir m_servicesData;

    QString sourceFile(const QString &relative) const
    {
        return qEnvironmentVariable("VAROTESK_SOURCE_DIR") + QLatin1Char('/') + relative;
    }

    // Starts the stand-in on the fixed ports, serving scene's updates folder.
    bool startServices(const UpdateScene &scene)
    {
        m_services.start(ServicesProcess::programPath(),
                         {"--port", QString::number(kServicesPort), "--control-port", QString::number(kControlPort),
                          "--cert", sourceFile(".local/server/cert.pem"), "--key", sourceFile(".local/server/key.pem"),
                          "--data", m_servicesData.path(), "--updates", scene.updatesDir});
        if (!m_services.waitForStarted(10000))
            return false;
        QByteArray output;
        QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired() && !output.contains("https=")) {
            if (!m_services.waitForReadyRead(200) && m_services.state() != QProcess::Running)
                return false;
            output += m_services.readAllStandardOutput();
        }
        return output.contains("https=");
    }

    void stopServices()
    {
        if (m_services.state() == QProcess::NotRunning)
            return;
        m_services.terminate();
        if (!m_services.waitForFinished(5000)) {
            m_services.kill();
            m_services.waitForFinished(5000);
        }
    }

    // Paths of the requests the stand-in has answered.
    QStringList requestedPaths()
    {
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/log").arg(kControlPort))));
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        QStringList paths;
        for (const QJsonValue &entry : QJsonDocument::fromJson(reply->readAll()).array())
            paths.append(entry.toObject().value("path").toString());
        reply->deleteLater();
        return paths;
    }

    // The built program copied into the scene's program folder under name.
    QString installUpdater(const UpdateScene &scene, const QString &name)
    {
        const QString path = scene.programDir + QLatin1Char('/') + name;
        return UpdateScene::writeFile(path, UpdateScene::readAll(tolbrinPath()), 0755) ? path : QString();
    }

private slots:
    void initTestCase()
    {
        if (!QFileInfo(tolbrinPath()).isExecutable())
            QSKIP("Tolbrin is not built");
        if (!QFileInfo::exists(QString::fromUtf8(BuildSettings::caFile)) || !QFileInfo::exists(sourceFile(".local/server/cert.pem")))
            QSKIP("the local certificates are missing (scripts/setup makes them); the built Tolbrin trusts only those");
        if (QString::fromUtf8(BuildSettings::userServiceBase) != QStringLiteral("https://127.0.0.1:%1").arg(kServicesPort))
            QSKIP("this build's update service is not the local stand-in");
        if (!portFree(kServicesPort) || !portFree(kControlPort))
            QSKIP("ports 8443/8444 are taken (a local run of the stand-in?); the built Tolbrin can only talk to them");
    }

    void cleanup()
    {
        stopServices();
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

        QMap<QString, QByteArray> expected = scene.v2Hashes();
        expected.insert("Tolbrin", QCryptographicHash::hash(UpdateScene::readAll(updater), QCryptographicHash::Sha256).toHex());
        QCOMPARE(scene.folderHashes(), expected);
        QCOMPARE(scene.registryVersion(), QStringLiteral("2/2.0.0"));
        QTRY_COMPARE(running->state(), QProcess::NotRunning);
        QTRY_VERIFY(scene.startLog().contains(scene.programDir + "/bin/tool [started] [--name] [two words]"));
    }

    void noshowWithNothingNewerDoesNothing()
    {
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        scene.setRegistry("VersionID", 2);
        scene.setRegistry("DisplayVersion", "2.0.0");
        QVERIFY(startServices(scene));
        const QString updater = installUpdater(scene, "Tolbrin");
        const QByteArray registryBefore = UpdateScene::readAll(scene.programDir + "/registry.ini");

        QProcess tolbrin;
        tolbrin.start(updater, {"noshow"});
        QVERIFY(tolbrin.waitForFinished(30000));
        QCOMPARE(tolbrin.exitCode(), 0);

        const QStringList paths = requestedPaths();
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
        QProcess *decoy = scene.startLingering(scene.programDir + "/Tolbrin");
        QTemporaryDir elsewhere;
        QProcess *stranger = scene.startLingering(elsewhere.filePath("Tolbrin"));
        QVERIFY(decoy && stranger);
        const QString newCopy = installUpdater(scene, "Tolbrin_new");

        QProcess tolbrin;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_LOGGING_RULES", "varotesk.updater.debug=true");
        tolbrin.setProcessEnvironment(environment);
        tolbrin.setProcessChannelMode(QProcess::MergedChannels);
        tolbrin.start(newCopy, {"Tolbrin"});
        QVERIFY(tolbrin.waitForStarted(5000));
        QTRY_COMPARE_WITH_TIMEOUT(decoy->state(), QProcess::NotRunning, 10000);
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += tolbrin.readAll()).contains("update finished"), 20000);

        // The running copy took over the old updater's name; the window shows the finish.
        QVERIFY(!QFileInfo::exists(newCopy));
        QCOMPARE(UpdateScene::readAll(scene.programDir + "/Tolbrin"), UpdateScene::readAll(tolbrinPath()));
        QCOMPARE(UpdateScene::fileMode(scene.programDir + "/Tolbrin"), 0755);
        QCOMPARE(scene.registryVersion(), recorded);
        QCOMPARE(stranger->state(), QProcess::Running);
        QCOMPARE(tolbrin.state(), QProcess::Running);
        tolbrin.kill();
        tolbrin.waitForFinished(5000);
    }
};

QTEST_GUILESS_MAIN(TolbrinEndToEndTest)
#include "tst_tolbrin_e2e.moc"
