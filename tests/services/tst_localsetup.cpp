#include "devicecode.h"
#include "extratrust.h"
#include "httpclient.h"
#include "machineidentity.h"
#include "servicesprocess.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {
int modeOf(const QString &path)
{
    struct stat info {};
    return stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

// scripts/make-local-certs prepares a local run: certificates, the vision key pair and
// registry.ini with the device code the programs compute themselves.
class LocalSetupTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void registryHoldsInstallerValues_data();
    void registryHoldsInstallerValues();
    void secondRunChangesNothing();
    void standInServesWithTheseCertificates();

private:
    bool runScript();

    QTemporaryDir m_dir;
    QString m_local;
    QString m_build;
    QString m_machineId;
};

bool LocalSetupTest::runScript()
{
    QProcess script;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VAROTESK_MACHINE_ID", m_machineId);
    script.setProcessEnvironment(environment);
    script.start(qEnvironmentVariable("VAROTESK_SOURCE_DIR") + "/scripts/make-local-certs", {m_local, m_build});
    const bool ok = script.waitForFinished(60000) && script.exitStatus() == QProcess::NormalExit
        && script.exitCode() == 0;
    if (!ok)
        qWarning() << script.readAllStandardError();
    return ok;
}

void LocalSetupTest::initTestCase()
{
    m_local = m_dir.filePath(".local");
    m_build = m_dir.filePath("build");
    m_machineId = m_dir.filePath("machine-id");
    QFile id(m_machineId);
    QVERIFY(id.open(QIODevice::WriteOnly));
    id.write("9b2e61f4c8a34d0e9f1a2b3c4d5e6f70\n");
    id.close();
    QVERIFY(runScript());
}

void LocalSetupTest::registryHoldsInstallerValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("VersionID") << "VersionID" << "1";
    QTest::newRow("DisplayVersion") << "DisplayVersion" << "1.0.1";
    QTest::newRow("channelID") << "channelID" << "local";
    QTest::newRow("extendInfo") << "extendInfo" << "";
    QTest::newRow("uninstall DisplayVersion") << "Uninstall/DisplayVersion" << "1.0.1";
}

void LocalSetupTest::registryHoldsInstallerValues()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    const QString path = m_build + "/bin/registry.ini";
    QCOMPARE(modeOf(path), 0600);
    const QSettings registry(path, QSettings::IniFormat);
    QVERIFY(registry.contains(key));
    QCOMPARE(registry.value(key).toString(), value);

    // The same device code as the programs derive from that machine id.
    Platform::setMachineIdPath(m_machineId);
    QCOMPARE(registry.value("deviceCode").toString(), QString::fromStdWString(makeDeviceCode()));
    Platform::setMachineIdPath(QString());

    // The stand-in's pair, readable through QSettings as the programs read it.
    const QSettings keys(m_local + "/vision-keys.ini", QSettings::IniFormat);
    QCOMPARE(modeOf(m_local + "/vision-keys.ini"), 0600);
    const QString id = registry.value("visionAccessKeyId").toString();
    const QString secret = registry.value("visionSecretAccessKey").toString();
    QCOMPARE(id.size(), 47);
    QCOMPARE(secret.size(), 60);
    QCOMPARE(keys.value("visionAccessKeyId").toString(), id);
    QCOMPARE(keys.value("visionSecretAccessKey").toString(), secret);
}

void LocalSetupTest::secondRunChangesNothing()
{
    const QStringList files{m_build + "/bin/registry.ini", m_local + "/vision-keys.ini", m_local + "/ca/ca.pem",
                            m_local + "/server/cert.pem", m_local + "/server/key.pem"};
    QList<QByteArray> before;
    for (const QString &file : files)
        before.append(readFile(file));

    // A value the updater wrote in the meantime stays.
    {
        QSettings registry(m_build + "/bin/registry.ini", QSettings::IniFormat);
        registry.setValue("token", "from-the-updater");
    }
    before[0] = readFile(files.at(0));
    QVERIFY(runScript());
    for (int i = 0; i < files.size(); ++i)
        QVERIFY2(readFile(files.at(i)) == before.at(i), qPrintable(files.at(i)));
}

void LocalSetupTest::standInServesWithTheseCertificates()
{
    ServicesProcess services;
    QVERIFY(QDir().mkpath(m_dir.filePath("data")));
    QVERIFY2(services.start({m_local + "/server/cert.pem", m_local + "/server/key.pem", m_dir.filePath("data"),
                             QString(), m_local + "/vision-keys.ini"}),
             qPrintable(services.error()));
    Online::setExtraCaFile((m_local + "/ca/ca.pem").toStdString());
    HttpClient client;
    int status = 0;
    std::string answer;
    client.post(services.url("/index.php/api/Login/wxCode"), R"({"sid":10})", status, answer,
                {"Content-Type:application/json"}, nullptr, 6, 0);
    QCOMPARE(status, 200);
    QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(answer)).object().value("code").toInt(), 200);
}

QTEST_GUILESS_MAIN(LocalSetupTest)
#include "tst_localsetup.moc"
