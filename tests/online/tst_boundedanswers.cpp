// Service answers are kept only up to the client's limit, and a stop flag ends a request
// at once: against the stand-in on port 0, whose scripted floods stream any length.
#include "extratrust.h"
#include "httpclient.h"
#include "imageandwordinit.h"
#include "openconnections.h"
#include "peakmemory.h"
#include "programfolder.h"
#include "q_http.h"
#include "servicesprocess.h"
#include "testcerts.h"
#include "wordtoimagethread.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <future>


namespace {
const QString kVersionPath = QStringLiteral("/index.php/api/Sys/appVersion");
const QString kUserInfoPath = QStringLiteral("/index.php/api/User/user_info");
const QString kGenerationPath = QStringLiteral("/api/v3/images/generations");
const QString kListPath = QStringLiteral("/index.php/api/Pelvarin/getImageCaption");
// A signed copy of the client's limit, so that it compares directly with the qint64 sizes and
// kLimit + 1 gives the smallest answer that is too long.
const qint64 kLimit = qint64(HttpClient::kAnswerLimit);
const qint64 kGigabyte = 1024LL * 1024 * 1024;
#ifdef __SANITIZE_ADDRESS__
// The sanitizer's shadow memory and its quarantine of freed blocks (each try's growing
// answer) come on top; a gigabyte kept would still go far beyond.
const qint64 kMaxGrowthMegabytes = 320;
#else
const qint64 kMaxGrowthMegabytes = 64;
#endif
// In milliseconds, and far below the 60-second time-out the stopped request is given, so an end
// within this bound comes from the flag and not from the time-out.
const qint64 kStopBoundMs = 3000;
} // namespace

class BoundedAnswersTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void answerAtTheLimitIsKeptWhole();
    void oversizedAnswers_data();
    void oversizedAnswers();
    void stopEndsARequestAtOnce_data();
    void stopEndsARequestAtOnce();

private:
    // Members are destroyed in reverse order: the services process goes first, while the
    // certificate files and the data folder it was started with still exist.
    TestCerts m_certs;
    QTemporaryDir m_work;
    ServicesProcess m_services;
};

// The order matters: the process needs the certificate paths and an existing data folder, and its
// base address can be handed to q_http only once it has started.
void BoundedAnswersTest::initTestCase()
{
    QVERIFY2(m_certs.generate(), qPrintable(m_certs.error()));
    QVERIFY(QDir().mkpath(m_work.filePath("data")));
    QVERIFY2(m_services.start({m_certs.server().cert, m_certs.server().key, m_work.filePath("data")}),
             qPrintable(m_services.error()));
    Online::setExtraCaFile(m_certs.caFile().toStdString());
    Platform::setProgramFolder(m_work.filePath("program"));
    QVERIFY(QDir().mkpath(m_work.filePath("program/image")));
    q_http::instance().userServiceBase = m_services.base().toStdString();
}

// Runs before each data row, so a row counts its log entries from zero and never meets floods that
// an earlier row scripted but did not use up.
void BoundedAnswersTest::init()
{
    m_services.reset();
}

// The lower side of the boundary that oversizedAnswers tests from above: exactly kLimit bytes
// still count as a good answer. Sent chunked, the answer announces no length, so the client has to
// count what arrives.
void BoundedAnswersTest::answerAtTheLimitIsKeptWhole()
{
    QVERIFY(m_services.flood(kVersionPath, kLimit, true));
    HttpClient client;
    int status = -1;
    std::string answer;
    client.get(m_services.url(kVersionPath), status, answer, {}, nullptr, 30, 3);
    QCOMPARE(status, 200);
    QCOMPARE(qint64(answer.size()), kLimit);
    QCOMPARE(m_services.log(kVersionPath).size(), 1);
}

void BoundedAnswersTest::oversizedAnswers_data()
{
    QTest::addColumn<QString>("caller");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<bool>("chunked");
    // Four callers times four shapes give 16 rows. An announced length can be refused from the
    // head alone, while a chunked answer shows its size only as it comes in. The endless row
    // passes 0 bytes and has to be chunked, since it has no length to announce.
    for (const char *caller : {"client get", "user info", "generation", "record list"}) {
        QTest::addRow("%s: one byte over, counted", caller) << caller << kLimit + 1 << true;
        QTest::addRow("%s: one byte over, announced", caller) << caller << kLimit + 1 << false;
        QTest::addRow("%s: 1 GB", caller) << caller << kGigabyte << false;
        QTest::addRow("%s: endless", caller) << caller << qint64(0) << true;
    }
}

// An oversized 200 is no answer, and the service has acted on it: the request ends after
// that one try (three more stay scripted), hands nothing of it on, and memory stays
// bounded.
void BoundedAnswersTest::oversizedAnswers()
{
    QFETCH(QString, caller);
    QFETCH(qint64, bytes);
    QFETCH(bool, chunked);

    QString path;
    std::function<void()> work;
    std::function<void()> check;
    // This and the filled userInfo below start with values that the checks reject, so a check
    // passes only if the call really wrote its result.
    int status = -1;
    std::string answer;
    QJsonObject userInfo{{"unset", true}};
    std::unique_ptr<WordToImageThread> generation;
    std::unique_ptr<ImageAndWordInit> loader;
    std::unique_ptr<QSignalSpy> pictures;
    std::unique_ptr<QSignalSpy> finished;
    std::unique_ptr<QSignalSpy> records;

    // Each branch sets the path to flood, the work to measure and the check to run afterwards. The
    // closures capture by reference, so everything they touch is declared above the branches and
    // outlives them.
    if (caller == "client get") {
        path = kVersionPath;
        work = [&] {
            HttpClient client;
            client.get(m_services.url(kVersionPath), status, answer, {}, nullptr, 30, 3);
        };
        check = [&] {
            QCOMPARE(status, 0);
            QCOMPARE(answer.size(), size_t(0));
        };
    } else if (caller == "user info") {
        path = kUserInfoPath;
        sessionToken = "a-token";
        work = [&] { userInfo = q_http::instance().userInfo(); };
        check = [&] { QVERIFY(userInfo.isEmpty()); };
    } else if (caller == "generation") {
        path = kGenerationPath;
        generation = std::make_unique<WordToImageThread>();
        generation->m_userServiceBase = m_services.base();
        generation->m_imageGenerationBase = m_services.base();
        generation->m_prompt = QStringLiteral("cat");
        generation->m_filePath = m_work.filePath("cat#2026-01-01_12_00_00.jpeg");
        generation->m_uid = 5;
        // Both spies must be connected before work starts the thread, or an early signal would be
        // missed. Their counts are read only after wait() has returned.
        pictures = std::make_unique<QSignalSpy>(generation.get(), &WordToImageThread::SendPath);
        finished = std::make_unique<QSignalSpy>(generation.get(), &WordToImageThread::SendFinished);
        work = [&] {
            generation->start();
            QVERIFY(generation->wait(120000));
        };
        check = [&] {
            QCOMPARE(pictures->size(), 0);
            QCOMPARE(finished->size(), 1);
        };
    } else {
        path = kListPath;
        loader = std::make_unique<ImageAndWordInit>();
        loader->setParams(m_work.filePath("cache"), 5, 1);
        loader->m_imageServiceBase = m_services.base();
        records = std::make_unique<QSignalSpy>(loader.get(), &ImageAndWordInit::SendImageinfor);
        work = [&] {
            loader->start();
            QVERIFY(loader->wait(120000));
        };
        // Treated as an empty list: one report without a record.
        check = [&] {
            QCOMPARE(records->size(), 1);
            QVERIFY(records->first().at(0).toString().isEmpty());
        };
    }

    QVERIFY(m_services.flood(path, bytes, chunked, 4));
    const qint64 growth = PeakMemory::growthMegabytes(work);
    check();
    QCOMPARE(m_services.log(path).size(), 1);
    // A negative growth skips only the memory bound; the results and the number of requests have
    // been checked by then.
    if (growth >= 0)
        QVERIFY2(growth < kMaxGrowthMegabytes, qPrintable(QStringLiteral("%1 MB").arg(growth)));
}

void BoundedAnswersTest::stopEndsARequestAtOnce_data()
{
    QTest::addColumn<bool>("stopBefore");
    QTest::newRow("set while the server stalls") << false;
    QTest::newRow("set before the call: nothing is sent") << true;
}

void BoundedAnswersTest::stopEndsARequestAtOnce()
{
    QFETCH(bool, stopBefore);
    const QString path = QStringLiteral("/index.php/api/Login/wxCode");
    QVERIFY(m_services.stall(path, 20000, 4));
    // Connections of earlier tests have to be gone first. A leftover one would satisfy the wait
    // for a connection below, and the flag would be set before this request is under way.
    QTRY_COMPARE_WITH_TIMEOUT(establishedConnectionsTo(m_services.port()), 0, 15000);
    std::atomic<bool> stop{stopBefore};
    int status = -1;
    std::string answer = "left over";
    // The future is declared after stop, status and answer, so it is destroyed before them. Its
    // destructor waits for the call, which keeps those variables alive even when a failed check
    // leaves the test early.
    std::future<void> call = std::async(std::launch::async, [&] {
        HttpClient client;
        client.stopFlag = &stop;
        client.postWithTimeout(m_services.url(path), R"({"sid":10})", status, answer,
                               {"Content-Type: application/json"}, 60);
    });
    if (!stopBefore) {
        // An open connection shows that the request has left the caller, so the flag is set in the
        // middle of a call and not before it.
        QTRY_VERIFY_WITH_TIMEOUT(establishedConnectionsTo(m_services.port()) > 0, 15000);
        stop = true;
    }
    QElapsedTimer timer;
    timer.start();
    // Besides the bound, this makes the reads below sound: status and answer belong to the other
    // thread until the future is ready.
    QCOMPARE(call.wait_for(std::chrono::milliseconds(kStopBoundMs)), std::future_status::ready);
    QVERIFY2(timer.elapsed() < kStopBoundMs, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(status, 0);
    QVERIFY(answer.empty());
    if (stopBefore)
        QCOMPARE(establishedConnectionsTo(m_services.port()), 0);
}

QTEST_MAIN(BoundedAnswersTest)
#include "tst_boundedanswers.moc"
