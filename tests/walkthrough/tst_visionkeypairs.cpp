/*
 * Sends one signed picture request per key pair to a local service that knows the same pair, and
 * checks that the first request is accepted and yields text. initTestCase prepares what the rows
 * share: the certificates, the trusted CA and a temporary program folder. Each row then stores its
 * pair for both sides, starts its own service and runs the request against it.
 */
#include "extratrust.h"
#include "fixtures.h"
#include "imageandwordthread.h"
#include "programfolder.h"
#include "registrysettings.h"
#include "servicesprocess.h"
#include "testcerts.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Key pairs as a local setup makes them: a vendor prefix and Base64 text, which holds
// "/" and "+" as often as not. A picture-with-words request signed with any of them must
// pass the stand-in's check and come back with lines.
class VisionKeyPairsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void signedRequestPasses_data();
    void signedRequestPasses();

private:
    TestCerts m_certs;
    QTemporaryDir m_work;
};

void VisionKeyPairsTest::initTestCase()
{
    QVERIFY(m_work.isValid());
    QVERIFY2(m_certs.generate(), qPrintable(m_certs.error()));
    Online::setExtraCaFile(m_certs.caFile().toStdString());
    const QString program = m_work.filePath("program");
    QVERIFY(QDir().mkpath(program));
    // Registry settings are kept with the program folder, so the keys written by the rows stay
    // inside the temporary folder.
    Platform::setProgramFolder(program);
}

void VisionKeyPairsTest::signedRequestPasses_data()
{
    QTest::addColumn<QString>("keyId");
    QTest::addColumn<QString>("secret");

    QTest::newRow("plain Base64") << "AKLTbWFkZS11cCBrZXkgaWQgZm9yIHRlc3RzIG9ubHkxMjM"
                                  << "TWFkZS11cCBzZWNyZXQgYWNjZXNzIGtleSBmb3IgdGhlIHNpZ25pbmcgdGVz";
    QTest::newRow("slash and plus in the key id") << "AKLTPbPrp1VjPcboeIvHsG+y/MqJTZ9m1jg6khpKVrd8vbE"
                                                  << "rDOu27NJoHHuGF72clejWiBzFGy45+hPChS588pGK80zkZlEnWYXHLKz0mpI";
    // Special characters at both ends of the key id and the secret: code that trims them or splits
    // the id at "/" would lose part of the key.
    QTest::newRow("key id ending in slashes") << "AKLT+/+/ZS11cCBrZXkgaWQgZm9yIHRlc3RzIG9ubHkx//"
                                              << "/+/+ZS11cCBzZWNyZXQgYWNjZXNzIGtleSBmb3IgdGhlIHNpZ25pbmcg/+/=";
}

void VisionKeyPairsTest::signedRequestPasses()
{
    QFETCH(QString, keyId);
    QFETCH(QString, secret);

    // A hash of the row's name serves as folder name, since the names contain spaces; each row
    // thus gets its own data folder and key file.
    const QString row = m_work.filePath(QString::number(qHash(QString::fromLatin1(QTest::currentDataTag()))));
    QVERIFY(QDir().mkpath(row + "/data"));
    const QString keys = row + "/vision-keys.ini";
    {
        // The inner scope matters: QSettings writes the file at the latest when it is destroyed,
        // so the keys are on disk before the service is given their path.
        QSettings file(keys, QSettings::IniFormat);
        file.setValue("visionAccessKeyId", keyId);
        file.setValue("visionSecretAccessKey", secret);
    }
    {
        // The client side gets the same pair; a difference between the two would make the
        // signature check fail.
        const auto registry = Platform::registrySettings();
        registry->setValue("visionAccessKeyId", keyId);
        registry->setValue("visionSecretAccessKey", secret);
        QVERIFY(Platform::syncRegistry(*registry));
    }
    ServicesProcess services;
    QVERIFY2(services.start({m_certs.server().cert, m_certs.server().key, row + "/data", QString(), keys}),
             qPrintable(services.error()));

    const QString picture = Fixtures::makeImage(row + "/picture.png", 40, 20);
    QVERIFY(!picture.isEmpty());
    ImageAndWordThread thread;
    thread.m_imagePath = picture;
    thread.m_uid = 77;
    thread.m_visionHost = QStringLiteral("127.0.0.1:%1").arg(services.port());
    thread.m_imageServiceBase = services.base();
    // The spy has to be connected before the request, as it does not see signals emitted earlier.
    QSignalSpy words(&thread, &ImageAndWordThread::SendWord);
    // Called directly instead of through start(), so the request runs in the test's own thread and
    // the checks below can follow without waiting.
    thread.requestPoemMaterial();

    const QJsonArray vision = services.log(QStringLiteral("/"));
    QVERIFY(!vision.isEmpty());
    QCOMPARE(vision.first().toObject().value("status").toInt(), 200);
    QCOMPARE(vision.size(), 1); // accepted at the first try
    QCOMPARE(words.count(), 1);
    QVERIFY2(!words.first().at(0).toString().isEmpty(), "the answer holds no lines");
}

QTEST_GUILESS_MAIN(VisionKeyPairsTest)
#include "tst_visionkeypairs.moc"
