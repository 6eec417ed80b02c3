// The day's boot record and the record of each finished job, as the image service
// receives them, and the marker file that remembers the day of the last start.
#include "draw.h"
#include "ui_draw.h"

#include "allpush.h"
#include "extratrust.h"
#include "filebytes.h"
#include "fixtures.h"
#include "programfolder.h"
#include "registrysettings.h"
#include "servicesprocess.h"
#include "testcerts.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const char kBootPath[] = "/index.php/api/index/bootRecord";
const char kScanPath[] = "/index.php/api/index/scanningRecordLogin";

// Returns the first header with that name, ignoring case as HTTP does. A missing header gives an
// empty string, so a comparison with a real value fails instead of needing a check of its own.
QString headerValue(const QJsonObject &entry, const QString &name)
{
    for (const QJsonValue &header : entry.value("headers").toArray()) {
        const QJsonArray pair = header.toArray();
        if (pair.at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            return pair.at(1).toString();
    }
    return QString();
}
} // namespace

class StatisticsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void firstStartOfTheDay_data();
    void firstStartOfTheDay();
    void markerThatCannotBeWrittenSendsNothing();
    void bootRecordBodyAndHeader();
    void missingRegistryValuesSendNothing_data();
    void missingRegistryValuesSendNothing();
    void jobRecordCarriesTheJobsOwnMode();
    void formatPageBeforeAnyChoiceSendsTypeOne();

private:
    void setRegistry(const QString &deviceCode, const QString &version, const QString &channel);
    std::unique_ptr<draw> makeWindow();

    TestCerts m_certs;
    QTemporaryDir m_data;
    QTemporaryDir m_files;
    // Held by pointer so that init can replace it; replacing it deletes the old folder together
    // with its marker file.
    std::unique_ptr<QTemporaryDir> m_program;
    ServicesProcess m_services;
};

void StatisticsTest::initTestCase()
{
    QVERIFY2(m_certs.generate(), qPrintable(m_certs.error()));
    Online::setExtraCaFile(m_certs.caFile().toStdString());
    QVERIFY2(m_services.start({m_certs.server().cert, m_certs.server().key, m_data.filePath("data"), {}, {}}),
             qPrintable(m_services.error()));
}

void StatisticsTest::init()
{
    m_services.reset();
    m_program = std::make_unique<QTemporaryDir>();
    // Must follow the replacement above, since the path set for the previous test has just been
    // deleted.
    Platform::setProgramFolder(m_program->path());
}

void StatisticsTest::cleanupTestCase()
{
    m_services.stop();
    Platform::setProgramFolder(QString());
}

// Writes the three values that the records are built from. A failing QVERIFY returns from this
// helper only, so the test is marked as failed but its remaining lines still run.
void StatisticsTest::setRegistry(const QString &deviceCode, const QString &version, const QString &channel)
{
    auto settings = Platform::registrySettings();
    settings->setValue("deviceCode", deviceCode);
    settings->setValue("DisplayVersion", version);
    settings->setValue("channelID", channel);
    // The window reads the values separately from this settings object, so they have to be written
    // out before the test goes on.
    QVERIFY(Platform::syncRegistry(*settings));
}

std::unique_ptr<draw> StatisticsTest::makeWindow()
{
    // The window is built without registry values, so its own start sends nothing.
    auto window = std::make_unique<draw>();
    window->m_imageServiceBase = m_services.base().toStdString();
    return window;
}

// The rows fix how the marker is read: blanks and line ends around the date do not count, and a
// different text means a new day. Dates carry no leading zeros, so 5 January 2026 is "2026.1.5".
void StatisticsTest::firstStartOfTheDay_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("first");

    QTest::newRow("no marker") << false << QByteArray() << true;
    QTest::newRow("today") << true << QByteArray("2026.1.5\n") << false;
    QTest::newRow("today without line end") << true << QByteArray("2026.1.5") << false;
    QTest::newRow("today with CRLF and blanks") << true << QByteArray("  2026.1.5 \r\n\r\n") << false;
    QTest::newRow("yesterday") << true << QByteArray("2026.1.4\r\n") << true;
    QTest::newRow("longer old text") << true << QByteArray("2025.12.31 and more text\n") << true;
}

void StatisticsTest::firstStartOfTheDay()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, content);
    QFETCH(bool, first);

    auto window = makeWindow();
    const QString marker = m_program->filePath("first.txt");
    QFile::remove(marker);
    if (exists)
        QVERIFY(writeFile(marker, content));
    // Fixes the day, so that the result does not depend on the machine's clock.
    window->m_today = "2026.1.5";
    QCOMPARE(window->isFirstStartToday(), first);
    // A first start rewrites the marker to exactly one line. Otherwise the file must stay as it
    // was byte for byte, including its blanks and CRLF.
    if (first)
        QCOMPARE(readFile(marker), QByteArray("2026.1.5\n"));
    else
        QCOMPARE(readFile(marker), content);
    // A second start on the same day is not the first.
    QVERIFY(!window->isFirstStartToday());
}

// If the day cannot be remembered, the start must not count as the first, or each further start
// that day would count as first again. Both ways of failing are tried: opening an existing marker
// and creating a new one.
void StatisticsTest::markerThatCannotBeWrittenSendsNothing()
{
    // ignoreMessage fails the test when the announced message does not arrive, so the category's
    // debug output has to be switched on first.
    QLoggingCategory::setFilterRules("varotesk.window.debug=true");
    auto window = makeWindow();
    window->m_today = "2026.1.5";
    // A folder in the marker's place cannot be opened as a file.
    QFile::remove(m_program->filePath("first.txt"));
    QVERIFY(QDir().mkpath(m_program->filePath("first.txt")));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Failed to open the existing file: "));
    QVERIFY(!window->isFirstStartToday());
    // A program folder that is gone cannot take a new marker.
    Platform::setProgramFolder(m_program->filePath("gone"));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Failed to create the file: "));
    QVERIFY(!window->isFirstStartToday());
    QLoggingCategory::setFilterRules("varotesk.window.debug=false");
}

void StatisticsTest::bootRecordBodyAndHeader()
{
    setRegistry("S-1-5-21-1-2-3KWEZ", "1.9.1.1", "7");
    auto window = makeWindow();
    // The log is read straight after this call, so the request must be complete when it returns.
    window->sendBootRecord();
    const QJsonArray log = m_services.log(kBootPath);
    QCOMPARE(log.size(), 1);
    const QJsonObject entry = log.at(0).toObject();
    QCOMPARE(entry.value("method").toString(), QString("POST"));
    // The body is compared as a whole, which pins the order of the fields and the leading "&" too.
    QCOMPARE(entry.value("body").toString(),
             QString("&sid=10&deviceCode=S-1-5-21-1-2-3KWEZ&deviceAppVersion=1.9.1.1&xfToken=0"));
    QCOMPARE(headerValue(entry, "Content-Type"), QString("application/x-www-form-urlencoded"));
}

// The two records need different values. The device code is required by both, the version by the
// boot record alone and the channel by the job record alone, so a missing version still lets one
// job record through.
void StatisticsTest::missingRegistryValuesSendNothing_data()
{
    QTest::addColumn<QString>("deviceCode");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<int>("bootRecords");
    QTest::addColumn<int>("jobRecords");

    QTest::newRow("no device code") << "" << "1.9.1.1" << "7" << 0 << 0;
    QTest::newRow("no version") << "S-1" << "" << "7" << 0 << 1;
    QTest::newRow("no channel") << "S-1" << "1.9.1.1" << "" << 1 << 0;
}

void StatisticsTest::missingRegistryValuesSendNothing()
{
    QFETCH(QString, deviceCode);
    QFETCH(QString, version);
    QFETCH(QString, channel);
    QFETCH(int, bootRecords);
    QFETCH(int, jobRecords);

    auto window = makeWindow();
    // The registry is read at every send, not once at start.
    setRegistry(deviceCode, version, channel);
    window->sendBootRecord();
    window->sendScanningRecord(QDateTime::currentDateTime(), QDateTime::currentDateTime(), 1, 1);
    QCOMPARE(m_services.log(kBootPath).size(), bootRecords);
    QCOMPARE(m_services.log(kScanPath).size(), jobRecords);
}

// The record is sent when the job ends, by which time the user may be on another page. Its type
// must therefore come from the job and not from the page then showing: the job starts on the
// watermark page and must report 5.
void StatisticsTest::jobRecordCarriesTheJobsOwnMode()
{
    const QString picture = Fixtures::makeImage(m_files.filePath("a.png"), 8, 8);
    auto window = makeWindow();
    // The channel holds a space, "&" and "=", which would split the form body if they were sent
    // unescaped. Encoded it reads ch%201%26x%3D2.
    setRegistry("S-1-5-21-1-2-3", "1.9.1.1", "ch 1&x=2");
    window->m_userId = 42;
    QVERIFY(window->addImageFile(picture, true));
    window->ui->pushButton_5->click(); // watermark page
    window->ui->pushButton_9->click(); // export all
    QVERIFY(window->m_jobThread);
    // Copied while the job is known to exist, to be compared with the start time in the record.
    const QDateTime started = window->m_scanStart;
    // The user turns to another page before the job's end arrives.
    window->ui->pushButton_2->click();
    QTRY_COMPARE(m_services.log(kScanPath).size(), 1);

    const QJsonObject entry = m_services.log(kScanPath).at(0).toObject();
    // The colons of the time are escaped as well, so 09:30:00 appears in the body as 09%3A30%3A00.
    const QString stamp = QString::fromLatin1(QUrl::toPercentEncoding(started.toString("yyyy-MM-dd_hh:mm:ss")));
    const QString body = entry.value("body").toString();
    // The end time is not known to the test, so the body is checked in two pieces, up to the name
    // of that field and from the field after it.
    QVERIFY2(body.startsWith("&uid=42&sid=10&deviceCode=S-1-5-21-1-2-3&type=5&channelNo=ch%201%26x%3D2"
                             "&scanStartTime=" + stamp + "&scanEndTime="),
             qPrintable(body));
    QVERIFY2(body.endsWith("&scanNum=1"), qPrintable(body));
    // The channel's own "&" and "=" stay inside its value.
    const QJsonObject params = entry.value("params").toObject();
    QCOMPARE(params.value("channelNo").toString(), QString("ch 1&x=2"));
    QCOMPARE(params.value("type").toString(), QString("5"));
    QCOMPARE(headerValue(entry, "Content-Type"), QString("application/x-www-form-urlencoded"));
}

// Exports straight from page index 0 without a click on a page button. The type sent is 1, so it
// is not simply the page index. No user id was set, which gives a uid of 0.
void StatisticsTest::formatPageBeforeAnyChoiceSendsTypeOne()
{
    const QString picture = Fixtures::makeImage(m_files.filePath("b.png"), 8, 8);
    auto window = makeWindow();
    setRegistry("S-1", "1.9.1.1", "7");
    QVERIFY(window->addImageFile(picture, true));
    QCOMPARE(window->m_pageIndex, 0);
    window->ui->pushButton_9->click();
    QTRY_COMPARE(m_services.log(kScanPath).size(), 1);
    const QJsonObject params = m_services.log(kScanPath).at(0).toObject().value("params").toObject();
    QCOMPARE(params.value("type").toString(), QString("1"));
    QCOMPARE(params.value("uid").toString(), QString("0"));
}

QTEST_MAIN(StatisticsTest)
#include "tst_statistics.moc"
