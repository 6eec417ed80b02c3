/*
 * Runs the local setup script as a child process on a temporary folder and checks the files it
 * leaves there. The first run happens once, before the tests, which then share its output folders
 * and run in declared order, so a later test sees what an earlier one changed. The registry and
 * key files are read back through QSettings and compared with each other and with the device code
 * computed in this process. At the end the service is started with the generated certificates and
 * has to answer a client that trusts the generated CA.
 */
#include "devicecode.h"
#include "extratrust.h"
#include "filebytes.h"
#include "httpclient.h"
#include "machineidentity.h"
#include "servicesprocess.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {
// Keeps only the permission bits, so a regular file's 0100600 becomes 0600. A file that can't be
// examined gives -1, which equals no mode and so fails the comparison.
int modeOf(const QString &path)
{
    struct stat info {};
    return stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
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
    void newKeyPairReachesRegistryOffCommandLines();
    void standInServesWithTheseCertificates();

private:
    bool runScript(const QString &pathPrefix = QString());

    QTemporaryDir m_dir;
    QString m_local;
    QString m_build;
    QString m_machineId;
};

// Runs the script with this test's folders and machine id, and reports success only for a normal
// exit with code 0 within 60 seconds. On failure the script's error output goes to the test log.
bool LocalSetupTest::runScript(const QString &pathPrefix)
{
    QProcess script;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VAROTESK_MACHINE_ID", m_machineId);
    // The prefix goes in front, so programs in that folder are found before the system's own.
    if (!pathPrefix.isEmpty())
        environment.insert("PATH", pathPrefix + ':' + environment.value("PATH"));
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
    // The two folders are only named here and not created; the script has to make them.
    m_local = m_dir.filePath(".local");
    m_build = m_dir.filePath("build");
    // A fixed id in a file of the test's own keeps the device code independent of the machine the
    // test runs on.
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
    // QSettings reads the slash as a group, so this is DisplayVersion in the section Uninstall.
    QTest::newRow("uninstall DisplayVersion") << "Uninstall/DisplayVersion" << "1.0.1";
}

void LocalSetupTest::registryHoldsInstallerValues()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    const QString path = m_build + "/bin/registry.ini";
    QCOMPARE(modeOf(path), 0600);
    const QSettings registry(path, QSettings::IniFormat);
    // Needed for extendInfo, whose expected value is empty: a missing key would read as an empty
    // string too and pass the comparison below.
    QVERIFY(registry.contains(key));
    QCOMPARE(registry.value(key).toString(), value);

    // The same device code as the programs derive from that machine id.
    Platform::setMachineIdPath(m_machineId);
    // This process now reads the same id file that the script got through VAROTESK_MACHINE_ID, so
    // both codes come from one id.
    QCOMPARE(registry.value("deviceCode").toString(), QString::fromStdWString(makeDeviceCode()));
    Platform::setMachineIdPath(QString());

    // The stand-in's pair, readable through QSettings as the programs read it.
    const QSettings keys(m_local + "/vision-keys.ini", QSettings::IniFormat);
    QCOMPARE(modeOf(m_local + "/vision-keys.ini"), 0600);
    const QString id = registry.value("visionAccessKeyId").toString();
    const QString secret = registry.value("visionSecretAccessKey").toString();
    // The lengths show that the values survive the ini format: an unquoted comma would turn a
    // value into a list, and a semicolon would cut it off.
    QCOMPARE(id.size(), 47);
    QCOMPARE(secret.size(), 60);
    QCOMPARE(keys.value("visionAccessKeyId").toString(), id);
    QCOMPARE(keys.value("visionSecretAccessKey").toString(), secret);
}

void LocalSetupTest::secondRunChangesNothing()
{
    // The registry has to stay first, because its entry in before is replaced by index further
    // down.
    const QStringList files{m_build + "/bin/registry.ini", m_local + "/vision-keys.ini", m_local + "/ca/ca.pem",
                            m_local + "/server/cert.pem", m_local + "/server/key.pem"};
    QList<QByteArray> before;
    for (const QString &file : files)
        before.append(readFile(file));

    // A value the updater wrote in the meantime stays.
    {
        // The block makes QSettings write the token to disk when it is destroyed, before the file
        // is read again.
        QSettings registry(m_build + "/bin/registry.ini", QSettings::IniFormat);
        registry.setValue("token", "from-the-updater");
    }
    before[0] = readFile(files.at(0));
    QVERIFY(runScript());
    // Compares byte for byte, so even a regenerated certificate or a reordered registry counts as
    // a change.
    for (int i = 0; i < files.size(); ++i)
        QVERIFY2(readFile(files.at(i)) == before.at(i), qPrintable(files.at(i)));
}

void LocalSetupTest::newKeyPairReachesRegistryOffCommandLines()
{
    // Every program the script runs logs its arguments first: command lines are visible
    // to every user of the machine, so no secret may stand in one.
    const QString wrappers = m_dir.filePath("wrappers");
    const QString argumentLog = m_dir.filePath("arguments.log");
    QVERIFY(QDir().mkpath(wrappers));
    for (const char *tool : {"awk", "sed", "head", "tr", "mv", "chmod", "openssl", "sha256sum", "cut", "cat"}) {
        // Looked up with this process's own PATH, which doesn't contain the wrappers. The full
        // path stops a wrapper from calling itself.
        const QString real = QStandardPaths::findExecutable(QString::fromLatin1(tool));
        QVERIFY2(!real.isEmpty(), tool);
        QFile wrapper(wrappers + QLatin1Char('/') + QLatin1String(tool));
        QVERIFY(wrapper.open(QIODevice::WriteOnly));
        // Only %1 and %2 are filled in; the %s stays for the shell's printf. The exec then hands
        // over to the real tool with its arguments unchanged.
        wrapper.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '%1'\nexec '%2' \"$@\"\n")
                          .arg(argumentLog, real)
                          .toUtf8());
        wrapper.close();
        QVERIFY(wrapper.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    const QString registryPath = m_build + "/bin/registry.ini";
    {
        QSettings registry(registryPath, QSettings::IniFormat);
        registry.setValue("token", "kept-token");
    }
    // Read before the key file is removed, to prove later that the pair really changed.
    const QString oldSecret = QSettings(registryPath, QSettings::IniFormat).value("visionSecretAccessKey").toString();
    // A new stand-in pair: the registry must follow it.
    QVERIFY(QFile::remove(m_local + "/vision-keys.ini"));
    QVERIFY(runScript(wrappers));

    const QSettings keys(m_local + "/vision-keys.ini", QSettings::IniFormat);
    const QSettings registry(registryPath, QSettings::IniFormat);
    const QString secret = keys.value("visionSecretAccessKey").toString();
    QCOMPARE(secret.size(), 60);
    // Without this, a script that brought back the old pair would pass the comparisons that
    // follow.
    QVERIFY(secret != oldSecret);
    QCOMPARE(registry.value("visionSecretAccessKey").toString(), secret);
    QCOMPARE(registry.value("visionAccessKeyId").toString(), keys.value("visionAccessKeyId").toString());
    QCOMPARE(registry.value("token").toString(), QStringLiteral("kept-token"));
    QCOMPARE(registry.value("Uninstall/DisplayVersion").toString(), QStringLiteral("1.0.1"));
    // Checked again because a file that is replaced takes the mode of the new one, not of the old.
    QCOMPARE(modeOf(registryPath), 0600);

    const QByteArray arguments = readFile(argumentLog);
    QVERIFY2(arguments.contains("visionSecretAccessKey"), arguments.constData()); // the wrappers did run
    // The name of the key may stand on a command line, but its value may not.
    QVERIFY2(!arguments.contains(secret.toUtf8()), arguments.constData());
}

void LocalSetupTest::standInServesWithTheseCertificates()
{
    ServicesProcess services;
    QVERIFY(QDir().mkpath(m_dir.filePath("data")));
    QVERIFY2(services.start({m_local + "/server/cert.pem", m_local + "/server/key.pem", m_dir.filePath("data"),
                             QString(), m_local + "/vision-keys.ini"}),
             qPrintable(services.error()));
    // The CA was made by the script and is in no system store, so the client has to be told of it
    // before its first request.
    Online::setExtraCaFile((m_local + "/ca/ca.pem").toStdString());
    HttpClient client;
    int status = 0;
    std::string answer;
    client.post(services.url("/index.php/api/Login/wxCode"), R"({"sid":10})", status, answer,
                {"Content-Type:application/json"}, nullptr, 6, 0);
    QCOMPARE(status, 200);
    // The service reports its own code inside the JSON, apart from the HTTP status. An answer that
    // isn't JSON gives 0 here and fails.
    QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(answer)).object().value("code").toInt(), 200);
}

// No widgets are used, so a core application is enough and the test needs no display.
QTEST_GUILESS_MAIN(LocalSetupTest)
#include "tst_localsetup.moc"
