/*
 * Drives HttpClient and downloadToFile over TLS on the loopback address and compares what the
 * caller gets with what the server saw. Most tests share one services process that can be told to
 * fail and logs each request; the others start a RawTlsServer, which keeps the raw request bytes
 * and can cut its answers short. The process is started once, after its certificates and update
 * files exist, and init resets its log and the extra CA before each row. Calls report in two ways:
 * a transfer that fails returns 0 with status 0, while a request refused for its header lines
 * returns nonzero.
 */
#include "curlcallbacks.h"
#include "extratrust.h"
#include "filebytes.h"
#include "httpclient.h"
#include "rawtlsserver.h"
#include "servicesprocess.h"
#include "smalltmpfs.h"
#include "testcerts.h"
#include "tracemask.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QImage>
#include <QtTest>

#include <atomic>
#include <functional>
#include <future>

#include <fcntl.h>
#include <unistd.h>

namespace {
const QString kVersionPath = QStringLiteral("/index.php/api/Sys/appVersion");
const QString kVersionQuery = QStringLiteral("/index.php/api/Sys/appVersion?sid=10&clientType=1");
const std::vector<std::string> kNoHeaders;
// Far below the 60-second time-out of the row that uses it, so only the stop flag can end that
// call in time.
const qint64 kStopBoundMs = 3000;

// An answer head announcing length bytes, followed by body.
QByteArray answerOf(int status, qint64 length, const QByteArray &body)
{
    // The length is passed apart from the body so that the two can disagree: answerOf(200, 1000,
    // part) promises 1000 bytes and carries 11. The client then sees the connection close with 989
    // bytes still owed.
    return "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Internal Server Error")
        + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(length)
        + "\r\nConnection: close\r\n\r\n" + body;
}

// The same seed gives the same bytes on each run, so a failing download can be repeated exactly.
QByteArray randomBytes(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(static_cast<quint32>(seed));
    for (char &c : bytes)
        c = static_cast<char>(random.bounded(256));
    return bytes;
}

// Captures what the process prints on standard output while it lives.
class StdoutCapture
{
public:
    explicit StdoutCapture(const QString &path)
    {
        // Text still in stdio's buffer belongs to the time before the capture. Without this flush
        // it would end up in the file.
        fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        const int target = open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // From here descriptor 1 refers to the file, so output written past stdio is caught as
        // well. The extra descriptor is no longer needed and is closed.
        dup2(target, STDOUT_FILENO);
        close(target);
    }
    ~StdoutCapture()
    {
        // Must come before descriptor 1 is put back, or the last buffered lines of the capture
        // would go to the real standard output and be missing from the file.
        fflush(stdout);
        dup2(m_saved, STDOUT_FILENO);
        close(m_saved);
    }

private:
    int m_saved = -1;
};
} // namespace

class HttpClientTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void retries_data();
    void retries();
    void postWithTimeoutTriesFourTimes();
    void refusedPortGivesStatusZero();
    void plainHttpIsNeverContacted();
    void silentServerTimesOut();
    void answersThatDoNotArriveWhole_data();
    void answersThatDoNotArriveWhole();

    void trust_data();
    void trust();

    void wire_data();
    void wire();
    void uploadSendsOneFilePartPerPath();
    void headerLineWithLineBreakIsRefused_data();
    void headerLineWithLineBreakIsRefused();

    void verboseTraceMasksSecrets();
    void maskSecrets_data();
    void maskSecrets();
    void appendToStringRefusesNull();

    void download_data();
    void download();
    void downloadReportsFullDisk();

private:
    bool startServices(ServicesProcess &process, const TestCerts::Pair &pair);

    // The process is declared after the certificates and the work folder it reads from, so it is
    // destroyed before them.
    TestCerts m_certs;
    QTemporaryDir m_work;
    ServicesProcess m_services;
    QString m_updates;
    // Kept in memory to compare with the downloaded copy, and as the full size that a partial
    // download must stay below.
    QByteArray m_bigFile;
};

bool HttpClientTest::startServices(ServicesProcess &process, const TestCerts::Pair &pair)
{
    // The folder is named after the certificate file, so a process that trust starts with another
    // certificate does not share data with the common process running beside it.
    const QString data = m_work.filePath(QStringLiteral("data-%1").arg(pair.cert.section('/', -1)));
    QDir().mkpath(data);
    return process.start({pair.cert, pair.key, data, m_updates, QString()});
}

void HttpClientTest::initTestCase()
{
    QVERIFY2(m_certs.generate(), qPrintable(m_certs.error()));
    m_updates = m_work.filePath("updates");
    QVERIFY(QDir().mkpath(m_updates + "/2/files/bin"));
    QVERIFY(writeFile(m_updates + "/2/version.json", R"({"version":"1.0.2","versionDesc":"fixes"})"));
    // At 307200 bytes it is larger than both the 64 KiB disk in downloadReportsFullDisk and what
    // stdio buffers. The small file below is the opposite case: it fits into the buffer, so a
    // write error shows only at the flush.
    m_bigFile = randomBytes(300 * 1024, 7);
    QVERIFY(writeFile(m_updates + "/2/files/bin/big.dat", m_bigFile));
    QVERIFY(writeFile(m_updates + "/2/files/bin/small.txt", "a few bytes that stdio only buffers"));
    QVERIFY2(startServices(m_services, m_certs.server()), qPrintable(m_services.error()));
}

void HttpClientTest::init()
{
    // Set again before each row because trust replaces it, sometimes with an empty path.
    Online::setExtraCaFile(m_certs.caFile().toStdString());
    m_services.reset();
}

void HttpClientTest::cleanupTestCase()
{
    m_services.stop();
}

// The number of requests is at most retryCount + 1, and a 200 ends the tries early: two failures
// with three retries allowed make three requests. The fault number in the expected text shows
// which try's answer was handed back.
void HttpClientTest::retries_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("failureStatus");
    QTest::addColumn<int>("retryCount");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("answerHas");

    QTest::newRow("200 at once") << 0 << 0 << 3 << 1 << 200 << "\"version\":\"1.0.2\"";
    QTest::newRow("500 always: four tries, the last answer") << 100 << 500 << 3 << 4 << 500 << "\"fault\":4";
    QTest::newRow("500, 500, then 200") << 2 << 500 << 3 << 3 << 200 << "\"id\":2";
    QTest::newRow("401 is asked again") << 1 << 401 << 3 << 2 << 200 << "\"id\":2";
    QTest::newRow("retry count 0: one try") << 100 << 500 << 0 << 1 << 500 << "\"fault\":1";
    QTest::newRow("negative retry count counts as 0") << 100 << 500 << -5 << 1 << 500 << "\"fault\":1";
}

void HttpClientTest::retries()
{
    QFETCH(int, failures);
    QFETCH(int, failureStatus);
    QFETCH(int, retryCount);
    QFETCH(int, requests);
    QFETCH(int, status);
    QFETCH(QString, answerHas);

    if (failures > 0)
        QVERIFY(m_services.fault(kVersionPath, failureStatus, failures));
    HttpClient client;
    int gotStatus = -1;
    std::string answer;
    QElapsedTimer timer;
    timer.start();
    // The address carries a query, while the log is asked by the bare path; the log finds the
    // request all the same.
    const int result = client.get(m_services.url(kVersionQuery), gotStatus, answer, kNoHeaders, nullptr, 6, retryCount);
    const qint64 elapsed = timer.elapsed();

    // The return value is 0 even when the service answered 500 on each try. A caller has to look
    // at the status to learn whether the request succeeded.
    QCOMPARE(result, 0);
    QCOMPARE(gotStatus, status);
    QVERIFY2(QString::fromStdString(answer).contains(answerHas), answer.c_str());
    QCOMPARE(m_services.log(kVersionPath).size(), requests);
    // Every failed try is followed by a 50 ms pause, the last one too.
    const int failedTries = status == 200 ? requests - 1 : requests;
    // With 500, 500, 200 there are three requests and two failed tries, so at least 100 - 5 = 95
    // ms must pass; four failures need 195 ms. The 5 ms allow for timer rounding. Only the lower
    // bound is checked, as a slow machine may take longer.
    QVERIFY2(elapsed >= failedTries * 50 - 5, qPrintable(QString::number(elapsed)));
}

// This call takes no retry count: its four tries are built in. A hundred faults are scripted, so
// the failures can't run out before the client gives up.
void HttpClientTest::postWithTimeoutTriesFourTimes()
{
    const QString path = QStringLiteral("/index.php/api/Login/wxCode");
    QVERIFY(m_services.fault(path, 500, 100));
    HttpClient client;
    int status = -1;
    std::string answer;
    QCOMPARE(client.postWithTimeout(m_services.url(path), R"({"sid":10})", status, answer,
                                    {"Content-Type: application/json"}, 6),
             0);
    QCOMPARE(status, 500);
    QCOMPARE(m_services.log(path).size(), 4);
    QVERIFY(QString::fromStdString(answer).contains("\"fault\":4"));
}

void HttpClientTest::refusedPortGivesStatusZero()
{
    // Listening on a port the system picks and closing it again yields a number on which nothing
    // listens, so the connection is refused at once instead of running into the time-out.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();

    HttpClient client;
    int status = -1;
    // Filled beforehand to show that a failed call empties the answer, so a caller never takes an
    // earlier result for a new one.
    std::string answer = "left from before";
    const int result = client.get(QStringLiteral("https://127.0.0.1:%1/").arg(port).toStdString(), status, answer,
                                  kNoHeaders, nullptr, 2, 3);
    QCOMPARE(result, 0);
    QCOMPARE(status, 0);
    QVERIFY(answer.empty());
}

void HttpClientTest::plainHttpIsNeverContacted()
{
    // Tokens travel in every request and downloads come from addresses servers hand out:
    // an http:// address must not even be connected to.
    QTcpServer plain;
    QVERIFY(plain.listen(QHostAddress::LocalHost));
    const std::string url = QStringLiteral("http://127.0.0.1:%1/x").arg(plain.serverPort()).toStdString();
    // The call runs beside a watch that drops any connection, so a fault fails fast.
    const auto contacted = [&plain](const std::function<int()> &call, int *result) {
        auto running = std::async(std::launch::async, call);
        const bool reached = plain.waitForNewConnection(1000);
        if (reached)
            plain.nextPendingConnection()->abort();
        *result = running.get();
        return reached;
    };

    HttpClient client;
    int status = -1;
    std::string answer;
    int result = -1;
    QVERIFY(!contacted([&] { return client.get(url, status, answer, kNoHeaders, nullptr, 2, 0); }, &result));
    QCOMPARE(result, 0);
    QCOMPARE(status, 0);
    QVERIFY(!contacted([&] { return downloadToFile(url, m_work.filePath("plain.html").toStdString()); }, &result));
    // The two functions report the same refusal differently: get returns 0 and leaves the news to
    // the status, while the download has no status to set and must return nonzero.
    QVERIFY(result != 0);
}

void HttpClientTest::silentServerTimesOut()
{
    // Both tries are held back for 2.5 seconds against a time-out of one second, so each ends
    // before any part of an answer arrives. Such a try is repeated, unlike a 200 that breaks off
    // in its body: one retry allowed, two requests logged.
    QVERIFY(m_services.fault(kVersionPath, 200, 2, 2500));
    HttpClient client;
    int status = -1;
    std::string answer;
    QCOMPARE(client.get(m_services.url(kVersionQuery), status, answer, kNoHeaders, nullptr, 1, 1), 0);
    QCOMPARE(status, 0);
    QVERIFY(answer.empty());
    // The stalled handlers finish later; let them, so their log entries land in this test.
    QTRY_COMPARE_WITH_TIMEOUT(m_services.log(kVersionPath).size(), 2, 10000);
}

void HttpClientTest::answersThatDoNotArriveWhole_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("holdOpenMs");
    QTest::addColumn<int>("timeoutSeconds");
    QTest::addColumn<bool>("stopMidBody");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("answerSize");
    QTest::addColumn<int>("requests");

    const QByteArray part = R"({"code":200)";
    // The two rows around the cap use bodies of the full announced length, so their results differ
    // by size alone and not because something was cut.
    const qint64 limit = qint64(HttpClient::kAnswerLimit);
    // A 200 cut short was acted on by the service: handed back empty, never asked again.
    QTest::newRow("cut 200 (11 of 1000 bytes, then closed)")
        << "postWithTimeout" << answerOf(200, 1000, part) << 0 << 6 << false << 0 << qint64(0) << 1;
    QTest::newRow("cut 200 through get with three retries")
        << "get" << answerOf(200, 1000, part) << 0 << 6 << false << 0 << qint64(0) << 1;
    QTest::newRow("cut 200 of an upload") << "uploadFiles" << answerOf(200, 1000, part) << 0 << 6 << false << 0
                                          << qint64(0) << 1;
    // The server keeps the connection for 1.5 seconds after the part it sent, longer than the
    // one-second time-out. So the client's own limit ends this try, not a closed connection.
    QTest::newRow("200 stalling past its time-out mid-body")
        << "post" << answerOf(200, 1000, part) << 1500 << 1 << false << 0 << qint64(0) << 1;
    // Connection and time-out both last 60 seconds here, which leaves the stop flag as the only
    // thing that can end the call early.
    QTest::newRow("stopped during the body")
        << "postWithTimeout" << answerOf(200, 1000, part) << 60000 << 60 << true << 0 << qint64(0) << 1;
    QTest::newRow("exactly at the cap: kept whole")
        << "get" << answerOf(200, limit, QByteArray(int(limit), 'x')) << 0 << 30 << false << 200 << limit << 1;
    QTest::newRow("one byte over the cap: dropped")
        << "get" << answerOf(200, limit + 1, QByteArray(int(limit + 1), 'x')) << 0 << 30 << false << 0 << qint64(0)
        << 1;
    // No service acted on a failed answer: asked again, the last try handed back.
    QTest::newRow("cut 500 is asked again")
        << "get" << answerOf(500, 1000, part) << 0 << 6 << false << 500 << qint64(part.size()) << 4;
}

// Against a TLS server of the test's own whose answers announce more than they hold.
void HttpClientTest::answersThatDoNotArriveWhole()
{
    QFETCH(QString, method);
    QFETCH(QByteArray, answer);
    QFETCH(int, holdOpenMs);
    QFETCH(int, timeoutSeconds);
    QFETCH(bool, stopMidBody);
    QFETCH(int, status);
    QFETCH(qint64, answerSize);
    QFETCH(int, requests);

    RawTlsServer server;
    server.setAnswer([answer](const QByteArray &) { return answer; });
    server.setHoldOpen(holdOpenMs);
    QVERIFY(server.start(m_certs.server().cert, m_certs.server().key));
    const std::string url = QStringLiteral("https://127.0.0.1:%1/p").arg(server.port()).toStdString();
    const QString file = m_work.filePath("part.png");
    QVERIFY(QImage(20, 20, QImage::Format_RGB32).save(file, "PNG"));

    // Declared before the future, as are gotStatus and got: if a check fails and the test returns,
    // the future's destructor waits for the call while these variables still exist.
    std::atomic<bool> stop{false};
    int gotStatus = -1;
    std::string got; // a cut try's bytes would show here
    // Runs on a thread of its own so that the test can set the flag during the call. The methods
    // that take a retry count are given 3, so a single request in the log means that the client
    // chose not to use its retries.
    std::future<void> call = std::async(std::launch::async, [&] {
        HttpClient client;
        client.stopFlag = &stop;
        if (method == "postWithTimeout")
            client.postWithTimeout(url, R"({"id":3})", gotStatus, got, {"Content-Type: application/json"},
                                   timeoutSeconds);
        else if (method == "post")
            client.post(url, R"({"id":3})", gotStatus, got, kNoHeaders, nullptr, timeoutSeconds, 3);
        else if (method == "get")
            client.get(url, gotStatus, got, kNoHeaders, nullptr, timeoutSeconds, 3);
        else
            client.uploadFiles(url, {file.toStdString()}, gotStatus, got, kNoHeaders, nullptr, timeoutSeconds, 3);
    });
    if (stopMidBody) {
        // The head and the first bytes are out; the rest never comes.
        QTRY_COMPARE_WITH_TIMEOUT(server.answered(), 1, 15000);
        stop = true;
        QElapsedTimer timer;
        timer.start();
        // wait_for only observes; the bound fails the test while the call is still running,
        // instead of letting it sit out its 60 seconds first.
        QCOMPARE(call.wait_for(std::chrono::milliseconds(kStopBoundMs)), std::future_status::ready);
        QVERIFY2(timer.elapsed() < kStopBoundMs, qPrintable(QString::number(timer.elapsed())));
    }
    // Joins the call before gotStatus and got are read. The server stops after that, once no
    // further try can come.
    call.get();
    server.stop();

    QCOMPARE(gotStatus, status);
    // For the 500 that is cut four times the size must be 11, the bytes of the last try. A buffer
    // not emptied between tries would hold 44.
    QCOMPARE(qint64(got.size()), answerSize);
    QCOMPARE(server.requests().size(), requests);
}

// The CA columns are switches: a filled cell means the test CA's file is passed that way. Each of
// the two ways is enough alone. The last row uses both, so the host name is the only thing left
// that can make it fail.
void HttpClientTest::trust_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("callerCa");
    QTest::addColumn<QString>("extraCa");
    QTest::addColumn<int>("status");

    QTest::newRow("trusted CA as the caller's file") << "trusted" << "ca" << "" << 200;
    QTest::newRow("trusted CA as the extra CA") << "trusted" << "" << "ca" << 200;
    QTest::newRow("no extra trust: system store only") << "trusted" << "" << "" << 0;
    QTest::newRow("certificate from another CA") << "other-ca" << "" << "ca" << 0;
    QTest::newRow("certificate for another host") << "wrong-host" << "ca" << "ca" << 0;
}

void HttpClientTest::trust()
{
    QFETCH(QString, server);
    QFETCH(QString, callerCa);
    QFETCH(QString, extraCa);
    QFETCH(int, status);

    const TestCerts::Pair pair = server == "trusted"    ? m_certs.server()
                                 : server == "other-ca" ? m_certs.otherCaServer()
                                                        : m_certs.wrongHostServer();
    ServicesProcess process;
    QVERIFY2(startServices(process, pair), qPrintable(process.error()));
    // Replaces the file that init has set, so that the row without extra trust really depends on
    // the system store.
    Online::setExtraCaFile(extraCa.isEmpty() ? std::string() : m_certs.caFile().toStdString());
    // A named string, because the pointer from c_str() has to stay valid for the whole call.
    const std::string ca = m_certs.caFile().toStdString();

    HttpClient client;
    int gotStatus = -1;
    std::string answer;
    QCOMPARE(client.get(process.url(kVersionQuery), gotStatus, answer, kNoHeaders,
                        callerCa.isEmpty() ? nullptr : ca.c_str(), 6, 1),
             0);
    // A failed certificate check looks like any other failed connection to the caller: return
    // value 0 and status 0.
    QCOMPARE(gotStatus, status);
    // A refused peer never gets as far as the request.
    QCOMPARE(process.log(kVersionPath).size(), status == 200 ? 1 : 0);
}

void HttpClientTest::wire_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QByteArray>("requestLine");
    QTest::addColumn<QByteArray>("headerBlock");
    QTest::addColumn<QByteArray>("sentBody");

    // None of these lines has a blank after its colon, and the expected block has none either: the
    // client must pass them on without tidying them up.
    const QStringList service{"Content-Type:application/json", "Device-App-Version:1.0.1", "channelNo:abc",
                              "deviceCode:S-1-5-21-1-2-3QXMRDA"};
    // The block begins and ends with a line break, so it matches only whole lines that follow one
    // another in this order, with nothing in between.
    const QByteArray serviceBlock =
        "\r\nContent-Type:application/json\r\nDevice-App-Version:1.0.1\r\nchannelNo:abc\r\n"
        "deviceCode:S-1-5-21-1-2-3QXMRDA\r\n";
    QTest::newRow("post: lines exactly, in order") << "post" << QByteArray("{\n    \"sid\": 10\n}") << service
                                                   << QByteArray("POST /p HTTP/1.1\r\n") << serviceBlock
                                                   << QByteArray("{\n    \"sid\": 10\n}");
    QTest::newRow("get: lines, no body") << "get" << QByteArray() << service << QByteArray("GET /p HTTP/1.1\r\n")
                                         << serviceBlock << QByteArray();
    QTest::newRow("del: DELETE, no body") << "del" << QByteArray() << QStringList{"Token:t1"}
                                          << QByteArray("DELETE /p HTTP/1.1\r\n") << QByteArray("\r\nToken:t1\r\n")
                                          << QByteArray();
    QTest::newRow("postWithTimeout: blank after the colon kept")
        << "postWithTimeout" << QByteArray("{\"id\":3}") << QStringList{"token: abc", "Content-Type: application/json"}
        << QByteArray("POST /p HTTP/1.1\r\n") << QByteArray("\r\ntoken: abc\r\nContent-Type: application/json\r\n")
        << QByteArray("{\"id\":3}");
    // For a POST without a Content-Type line libcurl adds this one itself, so a caller that sends
    // JSON has to name its type.
    QTest::newRow("no lines: libcurl's form type") << "post" << QByteArray("&sid=10") << QStringList()
                                                   << QByteArray("POST /p HTTP/1.1\r\n")
                                                   << QByteArray("\r\nContent-Type: application/x-www-form-urlencoded\r\n")
                                                   << QByteArray("&sid=10");
    // The length 7 is given because the literal would otherwise end at its NUL. The client sends
    // the body as a C string: of these seven bytes only the three before the NUL go out, so binary
    // data can't be posted this way.
    QTest::newRow("body ends at its first NUL") << "post" << QByteArray("abc\0def", 7) << QStringList()
                                                << QByteArray("POST /p HTTP/1.1\r\n") << QByteArray("\r\n")
                                                << QByteArray("abc");
}

void HttpClientTest::wire()
{
    QFETCH(QString, method);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, headers);
    QFETCH(QByteArray, requestLine);
    QFETCH(QByteArray, headerBlock);
    QFETCH(QByteArray, sentBody);

    RawTlsServer server;
    QVERIFY(server.start(m_certs.server().cert, m_certs.server().key));
    const std::string url = QStringLiteral("https://127.0.0.1:%1/p").arg(server.port()).toStdString();
    std::vector<std::string> lines;
    for (const QString &line : headers)
        lines.push_back(line.toStdString());
    // Built with an explicit size so that a NUL inside the body reaches the client. Cutting it
    // there is the client's doing, not the test's.
    const std::string bodyText(body.constData(), size_t(body.size()));

    HttpClient client;
    int status = -1;
    std::string answer;
    if (method == "post")
        client.post(url, bodyText, status, answer, lines, nullptr, 6, 3);
    else if (method == "get")
        client.get(url, status, answer, lines, nullptr, 6, 3);
    else if (method == "del")
        client.del(url, status, answer, lines, nullptr, 6, 3);
    else
        client.postWithTimeout(url, bodyText, status, answer, lines, 6);
    // Stopped before its requests are read, so the list no longer changes.
    server.stop();

    QCOMPARE(status, 200);
    QCOMPARE(answer, std::string("seen"));
    const QList<QByteArray> requests = server.requests();
    QCOMPARE(requests.size(), 1);
    const QByteArray request = requests.first();
    QVERIFY2(request.startsWith(requestLine), request.constData());
    QVERIFY2(request.contains(headerBlock), request.constData());
    const int headEnd = request.indexOf("\r\n\r\n");
    // The 4 skips the blank line that ends the head. For get and del the rest must be empty.
    QCOMPARE(request.mid(headEnd + 4), sentBody);
    // Nothing of the caller's is added: only libcurl's own Host and Accept, and the
    // length and form type of a body.
    for (const QByteArray &line : request.left(headEnd).split('\n').mid(1)) {
        const QByteArray name = line.left(line.indexOf(':'));
        // A User-Agent or any other extra line would fail the check, as the rows name none.
        // Splitting at the line feed leaves a carriage return at the end of each line, which does
        // no harm since only the part before the colon is compared.
        const QList<QByteArray> libcurlOwn{"Host", "Accept", "Content-Length", "Content-Type"};
        const bool expected = headers.join('\n').contains(QString::fromLatin1(name)) || libcurlOwn.contains(name);
        QVERIFY2(expected, line.constData());
    }
}

void HttpClientTest::uploadSendsOneFilePartPerPath()
{
    const QString first = m_work.filePath("first.png");
    const QString second = m_work.filePath("second.jpg");
    // The image service keeps only pictures.
    QVERIFY(QImage(50, 40, QImage::Format_RGB32).save(first, "PNG"));
    QVERIFY(QImage(70, 30, QImage::Format_RGB32).save(second, "JPEG"));
    const QString path = QStringLiteral("/index.php/api/Pelvarin/addImages");

    HttpClient client;
    int status = -1;
    std::string answer;
    QCOMPARE(client.uploadFiles(m_services.url(path), {first.toStdString(), second.toStdString()}, status, answer,
                                kNoHeaders, nullptr, 30, 3),
             0);
    QCOMPARE(status, 200);
    // The answer must point to a picture under this service's own base address, which shows that
    // the upload was accepted and not just received.
    QVERIFY(QJsonDocument::fromJson(QByteArray::fromStdString(answer))
                .object()
                .value("data")
                .toObject()
                .value("imgurl")
                .toString()
                .startsWith(m_services.base() + "/images/"));

    const QJsonArray entries = m_services.log(path);
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().toObject().value("method").toString(), QStringLiteral("POST"));
    // The log lists the parts in the order they arrived, and the loop below expects the order of
    // the paths that were passed in.
    const QJsonArray files = entries.first().toObject().value("files").toArray();
    QCOMPARE(files.size(), 2);
    const QStringList paths{first, second};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject part = files.at(i).toObject();
        QCOMPARE(part.value("name").toString(), QStringLiteral("file"));
        // Only the last piece of the path is sent as the file name; the local folder must not be
        // told to the server.
        QCOMPARE(part.value("filename").toString(), paths.at(i).section('/', -1));
        QCOMPARE(part.value("sha256").toString(),
                 QString::fromLatin1(QCryptographicHash::hash(readFile(paths.at(i)), QCryptographicHash::Sha256).toHex()));
    }
}

// Five methods times four broken lines make 20 rows. If a break got through, the text after it
// would reach the server as a header of its own. The last line has nothing after its break and is
// refused all the same.
void HttpClientTest::headerLineWithLineBreakIsRefused_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QByteArray>("line");

    const QList<QPair<QString, QByteArray>> lines{
        {"CR LF", "token:abc\r\nX-Admin: 1"},
        {"LF alone", "token:abc\nX-Admin: 1"},
        {"CR alone", "token:abc\rX-Admin: 1"},
        {"at the end", "token:abc\r\n"},
    };
    for (const QString method : {"post", "postWithTimeout", "get", "del", "uploadFiles"}) {
        for (const auto &line : lines)
            QTest::newRow(qPrintable(method + ", " + line.first)) << method << line.second;
    }
}

void HttpClientTest::headerLineWithLineBreakIsRefused()
{
    QFETCH(QString, method);
    QFETCH(QByteArray, line);

    RawTlsServer server;
    QVERIFY(server.start(m_certs.server().cert, m_certs.server().key));
    const std::string url = QStringLiteral("https://127.0.0.1:%1/p").arg(server.port()).toStdString();
    // The line that breaks comes after a good one: nothing of the request may go out.
    const std::vector<std::string> lines{"Content-Type: application/json", line.toStdString()};
    const QString file = m_work.filePath("part.bin");
    QVERIFY(writeFile(file, "part"));

    HttpClient client;
    int status = -1;
    // A refused request leaves the answer alone, whereas a failed transfer empties it. The status
    // is set to 0 in both cases.
    std::string answer = "untouched";
    int result = 0;
    // Has to come before the call. It also works as a check: the test fails if the warning is
    // never printed.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused: a header line holds a line break"));
    if (method == "post")
        result = client.post(url, "{}", status, answer, lines, nullptr, 6, 3);
    else if (method == "postWithTimeout")
        result = client.postWithTimeout(url, "{}", status, answer, lines, 6);
    else if (method == "get")
        result = client.get(url, status, answer, lines, nullptr, 6, 3);
    else if (method == "del")
        result = client.del(url, status, answer, lines, nullptr, 6, 3);
    else
        result = client.uploadFiles(url, {file.toStdString()}, status, answer, lines, nullptr, 6, 3);
    // Gives a connection that was opened by mistake time to reach the server before the requests
    // are counted.
    QTest::qWait(100);
    server.stop();

    QVERIFY(result != 0);
    QCOMPARE(status, 0);
    QCOMPARE(answer, std::string("untouched"));
    QCOMPARE(server.requests().size(), 0);
}

void HttpClientTest::verboseTraceMasksSecrets()
{
    // A real login answer carries a token back: the trace must hide both directions.
    HttpClient client;
    int status = 0;
    std::string answer;
    // A first login call, made while tracing is still off, fetches the scene value that the traced
    // call needs.
    client.post(m_services.url("/index.php/api/Login/wxCode"), R"({"sid":10})", status, answer,
                {"Content-Type:application/json"}, nullptr, 6, 0);
    const QString scene = QJsonDocument::fromJson(QByteArray::fromStdString(answer))
                              .object().value("data").toObject().value("scene_value").toString();
    // The scan marks the scene as confirmed, so that the login check below answers with a token;
    // without one there would be nothing secret in the incoming data.
    QVERIFY(m_services.scan(scene));

    const QString tracePath = m_work.filePath("trace.txt");
    client.verbose = true;
    answer.clear();
    {
        // The inner block ends the capture: its destructor flushes the trace and restores standard
        // output before the file is read.
        StdoutCapture capture(tracePath);
        client.post(m_services.url("/index.php/api/Login/loginCheck"),
                    "{\"wechat_flag\":\"" + scene.toStdString() + "\",\"xfToken\":\"SECRET-XF\"}", status, answer,
                    {"Content-Type:application/json", "Token:SECRET-TOKEN-LINE", "Authorization: Bearer SECRET-KEY"},
                    nullptr, 6, 0);
        // A string of its own, so the second call doesn't overwrite the login answer from which
        // the issued token is read below.
        std::string ignored;
        // Covers two forms the first call lacks: a token as a form field, and a header name in
        // small letters.
        client.post(m_services.url("/index.php/api/index/renew"), "device_code=x&mac=&token=SECRET-FORM&version=1",
                    status, ignored, {"token: SECRET-LOWER"}, nullptr, 6, 0);
    }
    const QString issued = QJsonDocument::fromJson(QByteArray::fromStdString(answer))
                               .object().value("data").toObject().value("token").toString();
    // An empty token would spoil the search below, since every text contains the empty string.
    QVERIFY(!issued.isEmpty());

    const QString trace = QString::fromUtf8(readFile(tracePath));
    // All four directions must have been traced, or the missing secrets would prove nothing.
    for (const char *tag : {"[HEADER_OUT]", "[HEADER_IN]", "[DATA_OUT]", "[DATA_IN]"})
        QVERIFY2(trace.contains(tag), tag);
    QVERIFY(trace.contains("Authorization: ***"));
    QVERIFY(trace.contains("Token: ***"));
    QVERIFY(trace.contains("\"xfToken\":\"***\""));
    QVERIFY(trace.contains("token=***"));
    QVERIFY(trace.contains(scene)); // the rest stays readable
    // The made-up secrets share one word, so a single search covers them all. The issued token is
    // only known at run time and is searched for separately.
    for (const QString &secret : {QStringLiteral("SECRET"), issued})
        QVERIFY2(!trace.contains(secret), qPrintable(secret));
}

void HttpClientTest::maskSecrets_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("masked");

    // A masked header keeps its name as written but gets one blank after the colon: "Token:abc"
    // becomes "Token: ***". Lines with other names stay unchanged, down to their missing blank.
    QTest::newRow("header block")
        << "POST /x HTTP/1.1\r\nHost: h\r\nToken:abc\r\nauthorization: Bearer k\r\nchannelNo:c\r\n\r\n"
        << "POST /x HTTP/1.1\r\nHost: h\r\nToken: ***\r\nauthorization: ***\r\nchannelNo:c\r\n\r\n";
    // The quote after the backslash belongs to the value. Ending the value there would leave its
    // last letter readable behind the mask.
    QTest::newRow("indented JSON, escaped quote inside")
        << "{\n    \"sid\": 10,\n    \"xfToken\": \"a\\\"b\",\n    \"wechat_flag\": \"s\"\n}"
        << "{\n    \"sid\": 10,\n    \"xfToken\": \"***\",\n    \"wechat_flag\": \"s\"\n}";
    QTest::newRow("answer with access_token") << R"({"code":200,"data":{"access_token":"k1"}})"
                                              << R"({"code":200,"data":{"access_token":"***"}})";
    // A form value ends at the next ampersand, so the fields around the token stay readable.
    QTest::newRow("form fields") << "device_code=d&token=t1&version=1/2" << "device_code=d&token=***&version=1/2";
    QTest::newRow("nothing secret") << "&sid=10&deviceCode=S-1-5-21-1-2-3QXMRDA" << "&sid=10&deviceCode=S-1-5-21-1-2-3QXMRDA";
}

void HttpClientTest::maskSecrets()
{
    QFETCH(QString, text);
    QFETCH(QString, masked);
    // The leading :: is needed because inside this class the plain name means the test method.
    QCOMPARE(QString::fromStdString(::maskSecrets(text.toStdString())), masked);
}

// Follows libcurl's write callback: a return value other than size times count makes libcurl give
// up the transfer, and -1 turned into size_t can't be mistaken for a byte count. The final
// comparison also shows that the two refused calls added nothing.
void HttpClientTest::appendToStringRefusesNull()
{
    std::string answer;
    char data[] = "abc";
    QCOMPARE(appendToString(nullptr, 1, 3, &answer), static_cast<size_t>(-1));
    QCOMPARE(appendToString(data, 1, 3, nullptr), static_cast<size_t>(-1));
    QCOMPARE(appendToString(data, 1, 3, &answer), size_t(3));
    QCOMPARE(answer, std::string("abc"));
}

void HttpClientTest::download_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<int>("requests");

    QTest::newRow("bytes arrive whole") << "/updates/2/bin/big.dat" << "whole.dat" << true << 1;
    // Success means that the bytes were transferred and stored, whatever the status was. A caller
    // that needs the real file has to check what it got.
    QTest::newRow("404 page is stored") << "/updates/9/none" << "missing.html" << true << 1;
    // With no request logged, the target must have been opened before the server was asked.
    QTest::newRow("folder that does not exist: no request") << "/updates/2/bin/big.dat" << "no/such/folder/x.dat"
                                                            << false << 0;
    // Each write to /dev/full fails for lack of space. These few bytes stay in stdio's buffer
    // while they arrive, so only the final flush can report the error, and its result has to be
    // checked.
    QTest::newRow("full disk, small body: fails at the flush") << "/updates/2/bin/small.txt" << "/dev/full" << false
                                                               << 1;
    // This body outgrows the buffer, so the error comes up during the transfer. As in the other
    // rows that reach the server, there is one request: downloads are not repeated.
    QTest::newRow("full disk, large body: fails while writing") << "/updates/2/bin/big.dat" << "/dev/full"
                                                                << false << 1;
}

void HttpClientTest::download()
{
    QFETCH(QString, path);
    QFETCH(QString, target);
    QFETCH(bool, succeeds);
    QFETCH(int, requests);

    // A target that starts with a slash is used as it stands, which lets a row name a device
    // instead of a file in the work folder.
    const QString file = target.startsWith('/') ? target : m_work.filePath(target);
    const int result = downloadToFile(m_services.url(path), file.toStdString());
    QCOMPARE(result == 0, succeeds);
    // Asked without a path, the log counts all requests, so one sent to a wrong address would show
    // as well.
    QCOMPARE(m_services.log().size(), requests);
    if (path.endsWith("big.dat") && succeeds)
        QVERIFY(readFile(file) == m_bigFile);
    if (path.endsWith("none"))
        QVERIFY(QFile::exists(file));
}

void HttpClientTest::downloadReportsFullDisk()
{
    QTemporaryDir mountPoint;
    // Declared after mountPoint and so destroyed before it, ahead of the removal of the folder it
    // is mounted on. The 64 KiB take only a part of the file's 307200 bytes.
    const SmallTmpfs disk(mountPoint.path(), "size=64k");
    // Where the small disk can't be mounted the test is skipped, not failed.
    if (!disk.mounted())
        QSKIP(SmallTmpfs::skipReason());
    const QString file = mountPoint.filePath("big.dat");
    const int result = downloadToFile(m_services.url("/updates/2/bin/big.dat"), file.toStdString());
    // The facts about the partial file are collected and the file is removed before the checks,
    // because a failed check leaves the function at once.
    const bool partLeft = QFile::exists(file);
    const qint64 partSize = QFileInfo(file).size();
    QFile::remove(file);

    QVERIFY(result != 0);
    // The caller decides about the partial file; the download leaves it.
    QVERIFY(partLeft);
    // A full-sized file would mean that the disk never ran out and the error came from somewhere
    // else.
    QVERIFY(partSize < m_bigFile.size());
}

QTEST_GUILESS_MAIN(HttpClientTest)
#include "tst_httpclient.moc"
