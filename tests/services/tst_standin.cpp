// The stand-in as a test bench: it keeps its ports to itself, refuses what a route does not
// expect without storing anything, loses nothing on a full disk, and keeps answering while
// idle connections or floods of large bodies come in.
#include "extratrust.h"
#include "filebytes.h"
#include "httpclient.h"
#include "servicesprocess.h"
#include "smalltmpfs.h"
#include "testcerts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {
// post() falls back on this header when a caller names none; the form rows of the bad-input table
// get kForm instead.
const std::vector<std::string> kJson{"Content-Type: application/json"};
const std::vector<std::string> kForm{"Content-Type: application/x-www-form-urlencoded"};
const QString kSave = QStringLiteral("//index.php/api/Pelvarin/addImageCaption");
const QString kList = QStringLiteral("/index.php/api/Pelvarin/getImageCaption");
const QString kUpload = QStringLiteral("/index.php/api/Pelvarin/addImages");

// One answer, with two verdicts to keep apart: status is the HTTP status, code() the number inside
// the JSON body. A request refused for its content still has status 200 and shows the refusal only
// in code().
struct Reply
{
    int status = 0;
    QJsonObject body;
    // Gives 0 when the body is empty, was not a JSON object or has no numeric code, so a garbled
    // answer never passes for 200.
    int code() const { return body.value("code").toInt(); }
};

// Sorted because QDirIterator promises no order and the tests compare whole lists. Hidden files
// are included so that a leftover with a dot name shows up as well. A folder that does not exist
// gives an empty list.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

#ifdef __SANITIZE_ADDRESS__
// The sanitizer's shadow memory and quarantine of freed blocks come on top.
constexpr qint64 kGrowthBoundKiB = 400 * 1024;
#else
// 204800 KiB, about a fifth of what 1000 kept bodies of 1024 KiB would add (1024000 KiB).
constexpr qint64 kGrowthBoundKiB = 200 * 1024;
#endif

// Takes the number from the VmRSS line of Linux's /proc: "VmRSS:   5120 kB" loses its
// six-character label, is trimmed and split at the space, which leaves 5120. Without such a line
// the result is -1.
qint64 residentKiB(qint64 pid)
{
    const QByteArray status = readFile(QStringLiteral("/proc/%1/status").arg(pid));
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// A complete record for kSave. All five keys are present even where the value is empty, since a
// save without "ask" is refused.
QString recordJson(int uid, const QString &ask)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"answer", "A_B_"}, {"ask", ask}, {"link", ""},
                                                       {"typename", "png"}, {"uid", uid}})
                                 .toJson(QJsonDocument::Compact));
}
} // namespace

// Qt Test runs the private slots in the order they are declared and feeds each _data table to the
// slot of the same name. Most tests share the one process in m_services; those that need another
// data folder, a restart or a failed start make a ServicesProcess of their own from a copy of
// m_options.
class StandInTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void secondStandInOnTakenPortExits_data();
    void secondStandInOnTakenPortExits();
    void badInputChangesNothing_data();
    void badInputChangesNothing();
    void oversizedBodyRefusedUnread();
    void memoryBoundedOverManyLargeBodies();
    void idleConnectionsDoNotStarveOthers();
    void fullDiskLosesNothing();
    void damagedStateFileStopsStart();
    void visionRefusedWithoutKeyPair();

private:
    Reply post(ServicesProcess &services, const QString &path, const QByteArray &body,
               const std::vector<std::string> &headers = kJson, int timeout = 6);
    Reply upload(ServicesProcess &services, const QString &file);
    int recordCount(ServicesProcess &services, int uid);

    TestCerts m_certs;
    // Declared before m_services and therefore destroyed after it, so the data folder outlives the
    // object that runs the process on it.
    QTemporaryDir m_work;
    ServicesProcess m_services;
    ServicesProcess::Options m_options;
    HttpClient m_client;
};

// The certificates come first because the options name their files, and the CA file is set before
// any request is made. A failure here makes Qt Test skip all the tests.
void StandInTest::initTestCase()
{
    QVERIFY2(m_certs.generate(), qPrintable(m_certs.error()));
    Online::setExtraCaFile(m_certs.caFile().toStdString());
    m_options = {m_certs.server().cert, m_certs.server().key, m_work.filePath("data")};
    QVERIFY2(m_services.start(m_options), qPrintable(m_services.error()));
}

// Runs before every test and every data row. The port test relies on it: it expects exactly 20 log
// entries in each of its two rows, which only works if the second does not start with those of the
// first.
void StandInTest::init()
{
    m_services.reset();
}

// Checks nothing itself. If no usable answer comes back, the JSON parses to an empty object and
// code() is 0, so the caller's comparison fails. The timeout is in seconds.
Reply StandInTest::post(ServicesProcess &services, const QString &path, const QByteArray &body,
                        const std::vector<std::string> &headers, int timeout)
{
    int status = 0;
    std::string answer;
    m_client.post(services.url(path), body.toStdString(), status, answer, headers, nullptr, timeout, 0);
    return Reply{status, QJsonDocument::fromJson(QByteArray::fromStdString(answer)).object()};
}

// Like post(), but sends a file from disk and allows 30 seconds instead of 6.
Reply StandInTest::upload(ServicesProcess &services, const QString &file)
{
    int status = 0;
    std::string answer;
    m_client.uploadFiles(services.url(kUpload), {file.toStdString()}, status, answer, {}, nullptr, 30, 0);
    return Reply{status, QJsonDocument::fromJson(QByteArray::fromStdString(answer)).object()};
}

// Reads the count field of the list answer, not the length of the returned page. -1 means the
// answer had no count, which keeps a failed lookup apart from a user with 0 records.
int StandInTest::recordCount(ServicesProcess &services, int uid)
{
    return post(services, kList, QStringLiteral(R"({"page":1,"size":5,"uid":%1})").arg(uid).toUtf8())
        .body.value("data").toObject().value("count").toInt(-1);
}

void StandInTest::secondStandInOnTakenPortExits_data()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("services port taken") << "https";
    QTest::newRow("control port taken") << "control";
}

// Starts a second process on one port that the first already holds. The other port is passed as 0,
// so only the port under test can collide.
void StandInTest::secondStandInOnTakenPortExits()
{
    QFETCH(QString, which);
    const int taken = which == "https" ? m_services.port() : m_services.controlPort();
    QProcess second;
    // A data folder of its own, so that sharing one with the first process cannot be the reason
    // for the exit.
    second.start(ServicesProcess::programPath(),
                 {"--port", which == "https" ? QString::number(taken) : "0", "--control-port",
                  which == "control" ? QString::number(taken) : "0", "--cert", m_options.cert, "--key", m_options.key,
                  "--data", m_work.filePath("second-data")});
    // Also false when the program could not be started at all. The next two checks tell a
    // deliberate exit with an error code from a crash.
    QVERIFY(second.waitForFinished(15000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QVERIFY(second.exitCode() != 0);
    const QString message = QString::fromLocal8Bit(second.readAllStandardError());
    QVERIFY2(message.contains(QStringLiteral("port %1 is in use").arg(taken)), qPrintable(message));
    QVERIFY(!second.readAllStandardOutput().contains("https="));

    // Every request still reaches the first one.
    for (int i = 0; i < 20; ++i)
        QCOMPARE(post(m_services, "/index.php/api/Login/wxCode", R"({"sid":10})").code(), 200);
    // Code 200 alone would not show which process answered. Had the second one shared the port,
    // some of the 20 requests would be missing from this log.
    QCOMPARE(m_services.log("/index.php/api/Login/wxCode").size(), 20);
}

// The form column picks the Content-Type header. For the upload rows the body is the content of
// the file to send, except "huge" and "picture", which tell the test to build a PNG. The accepted
// rows mark how far a refusal may go: odd but valid input must still pass.
void StandInTest::badInputChangesNothing_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("form");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("record: cut-off JSON") << kSave << QByteArray(R"({"uid":)") << false << false;
    QTest::newRow("record: not JSON at all") << kSave << QByteArray(1024 * 1024, 'x') << false << false;
    QTest::newRow("record: a JSON array") << kSave << QByteArray(R"([{"uid":5}])") << false << false;
    QTest::newRow("record: no ask") << kSave
                                    << QByteArray(R"({"answer":"","link":"","typename":"png","uid":5})") << false
                                    << false;
    // Differs from valid input only in the quotes: the text "5" must not be taken for the number
    // 5.
    QTest::newRow("record: uid as text") << kSave
                                         << QByteArray(R"({"answer":"","ask":"a","link":"","typename":"","uid":"5"})")
                                         << false << false;
    // Zero and empty strings are values, not missing keys. This row saves under uid 0, which is
    // why the test counts that user's records too.
    QTest::newRow("record: uid 0 and empty values are fine")
        << kSave << QByteArray(R"({"answer":"","ask":"","link":"","typename":"","uid":0})") << false << true;
    QTest::newRow("list: cut-off JSON") << kList << QByteArray(R"({"page":1,"size":)") << false << false;
    QTest::newRow("list: no page") << kList << QByteArray(R"({"size":5,"uid":5})") << false << false;
    QTest::newRow("delete: no id") << "/index.php/api/Pelvarin/delImageCaption" << QByteArray(R"({"uid":5})")
                                   << false << false;
    QTest::newRow("QR code: cut-off JSON") << "/index.php/api/Login/wxCode" << QByteArray(R"({"sid":)") << false
                                           << false;
    QTest::newRow("login check: not JSON") << "/index.php/api/Login/loginCheck" << QByteArray("wechat_flag=x")
                                           << false << false;
    // The header says form while the body is JSON, so the expected form keys are not found.
    QTest::newRow("boot record: JSON instead of the form") << "/index.php/api/index/bootRecord"
                                                           << QByteArray(R"({"sid":10})") << true << false;
    QTest::newRow("boot record: leading & and empty values are fine")
        << "/index.php/api/index/bootRecord" << QByteArray("&sid=10&deviceCode=&deviceAppVersion=&xfToken=0") << true
        << true;
    QTest::newRow("renew: keys missing") << "/index.php/api/index/renew" << QByteArray("device_code=x") << true
                                         << false;
    QTest::newRow("upload: text named .png") << kUpload << QByteArray(512 * 1024, 't') << false << false;
    QTest::newRow("upload: header of a huge picture") << kUpload << QByteArray("huge") << false << false;
    QTest::newRow("upload: a real picture is fine") << kUpload << QByteArray("picture") << false << true;
}

void StandInTest::badInputChangesNothing()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(bool, form);
    QFETCH(bool, accepted);

    // Adds up the two users that the record rows name. The image list and the bytes of the state
    // file are taken as well, because a stray upload or other stored change would not show in the
    // counts.
    const int before = recordCount(m_services, 5) + recordCount(m_services, 0);
    const QStringList imagesBefore = filesBelow(m_options.dataFolder + "/images");
    const QByteArray stateBefore = readFile(m_options.dataFolder + "/state.json");

    Reply reply;
    if (path == kUpload) {
        const QString file = m_work.filePath("upload.png");
        if (body == "picture") {
            QVERIFY(QImage(30, 20, QImage::Format_RGB32).save(file, "PNG"));
        } else if (body == "huge") {
            // A PNG header that claims 100000 x 100000 pixels, and nothing after it.
            QImage small(1, 1, QImage::Format_RGB32);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            small.save(&buffer, "PNG");
            // The first 33 bytes of a PNG are the 8-byte signature and the 25-byte IHDR chunk:
            // length 4, type 4, data 13, checksum 4. The data starts at offset 16 with the width,
            // followed by the height at 20.
            QByteArray header = png.left(33);
            // PNG stores numbers with the high byte first, hence htonl: 100000 becomes 00 01 86
            // A0.
            const quint32 side = htonl(100000);
            header.replace(16, 4, reinterpret_cast<const char *>(&side), 4);
            header.replace(20, 4, reinterpret_cast<const char *>(&side), 4);
            QVERIFY(writeFile(file, header));
        } else {
            QVERIFY(writeFile(file, body));
        }
        reply = upload(m_services, file);
    } else {
        reply = post(m_services, path, body, form ? kForm : kJson);
    }
    // Holds for refused rows too: these routes report a refusal in the body, so any code other
    // than 200 counts as one.
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.code() == 200, accepted);
    if (!accepted) {
        QVERIFY(!reply.body.value("msg").toString().isEmpty());
        QCOMPARE(recordCount(m_services, 5) + recordCount(m_services, 0), before);
        QCOMPARE(filesBelow(m_options.dataFolder + "/images"), imagesBefore);
        QCOMPARE(readFile(m_options.dataFolder + "/state.json"), stateBefore);
    }
    // Still serving.
    QCOMPARE(post(m_services, "/index.php/api/Login/wxCode", R"({"sid":10})").code(), 200);
}

void StandInTest::oversizedBodyRefusedUnread()
{
    // Announce 512 MiB and send none of it: the answer comes before the body.
    QSslSocket socket;
    // A bare TLS socket is used because the test must send headers without the body they announce.
    // Without the test CA the handshake would fail on the certificate.
    QSslConfiguration configuration = socket.sslConfiguration();
    configuration.setCaCertificates(QSslCertificate::fromPath(m_certs.caFile()));
    socket.setSslConfiguration(configuration);
    socket.connectToHostEncrypted("127.0.0.1", quint16(m_services.port()));
    QVERIFY2(socket.waitForEncrypted(10000), qPrintable(socket.errorString()));
    socket.write("POST /index.php/api/Pelvarin/addImages HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                 "Content-Type: multipart/form-data; boundary=x\r\nContent-Length: 536870912\r\n\r\n");
    QByteArray answer;
    QDeadlineTimer deadline(10000);
    // Collects data until the blank line that ends the response headers, in waits of 200 ms and
    // for at most 10 seconds. Headers that arrive in several pieces are joined.
    while (!answer.contains("\r\n\r\n") && !deadline.hasExpired()) {
        if (socket.waitForReadyRead(200))
            answer += socket.readAll();
    }
    QVERIFY2(answer.startsWith("HTTP/1.1 413"), answer.constData());
    QCOMPARE(m_services.log(kUpload).last().toObject().value("status").toInt(), 413);
    QCOMPARE(post(m_services, "/index.php/api/Login/wxCode", R"({"sid":10})").code(), 200);
}

void StandInTest::memoryBoundedOverManyLargeBodies()
{
    // Under AddressSanitizer freed blocks wait in a quarantine of 256 MiB by default; a
    // small one keeps the figure about the stand-in rather than the sanitizer.
    const QByteArray sanitizer = qgetenv("ASAN_OPTIONS");
    // Options are separated by colons, so an existing "a=1" becomes "a=1:quarantine_size_mb=8".
    // The variable is put back right after start(), before the result is checked, so that a failed
    // start does not leave it changed for later tests.
    qputenv("ASAN_OPTIONS", sanitizer + (sanitizer.isEmpty() ? "" : ":") + "quarantine_size_mb=8");
    ServicesProcess services;
    ServicesProcess::Options options = m_options;
    // A fresh process and folder keep the memory figures and the log free of what earlier tests
    // did.
    options.dataFolder = m_work.filePath("flood-data");
    const bool started = services.start(options);
    qputenv("ASAN_OPTIONS", sanitizer);
    QVERIFY2(started, qPrintable(services.error()));

    const QByteArray megabyte(1024 * 1024, 'm');
    for (int i = 0; i < 50; ++i) // the stand-in's steady state
        post(services, kSave, megabyte);
    const qint64 before = residentKiB(services.processId());
    QVERIFY(before > 0);
    // Four clients at once, 250 requests each.
    std::atomic<int> accepted{0};
    // Each thread has its own HttpClient and only counts accepted requests in the atomic. The
    // check waits until after the join, because QCOMPARE leaves just the function it stands in,
    // here the lambda.
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c) {
        clients.emplace_back([&services, &megabyte, &accepted] {
            HttpClient client;
            for (int i = 0; i < 250; ++i) {
                int status = 0;
                std::string answer;
                client.post(services.url(kSave), megabyte.toStdString(), status, answer, kJson, nullptr, 30, 0);
                if (QJsonDocument::fromJson(QByteArray::fromStdString(answer)).object().value("code").toInt() == 200)
                    ++accepted;
            }
        });
    }
    // The threads hold references to services and megabyte, so they must end before these go out
    // of scope.
    for (std::thread &client : clients)
        client.join();
    QCOMPARE(accepted.load(), 0);
    const qint64 after = residentKiB(services.processId());
    qInfo("resident set: %lld KiB before, %lld KiB after 1000 one-MiB requests", before, after);
    // A generous bound: a log or heap that kept the bodies would be near a gigabyte.
    QVERIFY2(after - before < kGrowthBoundKiB, qPrintable(QString::number(after - before)));
    const QJsonArray log = services.log();
    // This process has received 1050 requests, 50 to warm up and 1000 from the threads, so fewer
    // than 1000 entries means that old ones are dropped.
    QVERIFY(log.size() < 1000);
    const QJsonObject last = log.last().toObject();
    // The log keeps the size, here 1048576, and a SHA-256 of 64 hex digits in place of the body
    // itself.
    QCOMPARE(last.value("bodySize").toDouble(), double(megabyte.size()));
    QVERIFY(!last.contains("body"));
    QCOMPARE(last.value("bodySha256").toString().size(), 64);
}

void StandInTest::idleConnectionsDoNotStarveOthers()
{
    // 200 connections that never say anything.
    std::vector<int> idle;
    for (int i = 0; i < 200; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(m_services.port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QVERIFY(fd >= 0);
        idle.push_back(fd);
        // The :: is needed because inside this class a plain connect would find QObject::connect.
        // Only the TCP connection is made; no TLS handshake is begun.
        QCOMPARE(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    }
    QTest::qWait(300);
    // Another client is answered at once, each try within its one-second time-out.
    for (int i = 0; i < 10; ++i) {
        const Reply reply = post(m_services, "/index.php/api/Login/wxCode", R"({"sid":10})", kJson, 1);
        QVERIFY2(reply.code() == 200, qPrintable(QStringLiteral("request %1 not answered within a second").arg(i)));
    }
    for (const int fd : idle)
        close(fd);
}

void StandInTest::fullDiskLosesNothing()
{
    QTemporaryDir mountPoint;
    // Declared after mountPoint, so it is destroyed first and the directory is removed only
    // afterwards. The test is skipped where such a file system cannot be mounted.
    const SmallTmpfs disk(mountPoint.path(), "size=512k");
    if (!disk.mounted())
        QSKIP(SmallTmpfs::skipReason());

    ServicesProcess services;
    ServicesProcess::Options options = m_options;
    options.dataFolder = mountPoint.filePath("data");
    QVERIFY2(services.start(options), qPrintable(services.error()));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(post(services, kSave, recordJson(7, QStringLiteral("kept%1").arg(i)).toUtf8()).code(), 200);
    const QString picture = m_work.filePath("before.png");
    QVERIFY(QImage(40, 30, QImage::Format_RGB32).save(picture, "PNG"));
    QCOMPARE(upload(services, picture).code(), 200);
    const QStringList imagesBefore = filesBelow(options.dataFolder + "/images");
    QCOMPARE(imagesBefore.size(), 1);

    // Fill the disk to the last byte.
    {
        QFile filler(mountPoint.filePath("filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        // The flush matters: QFile buffers writes, so write() alone can succeed on a full disk.
        // Whole blocks stop when 4096 bytes no longer fit, and the single bytes then use up what
        // is left.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        const QByteArray byte(1, 'f');
        while (filler.write(byte) == 1 && filler.flush()) {
        }
    }

    const Reply save = post(services, kSave, recordJson(7, "lost").toUtf8());
    QVERIFY(save.code() != 200);
    QVERIFY(!save.body.value("data").toObject().contains("id"));
    // Random pixels hardly compress: 90 x 90 pixels with 3 bytes of colour are 24300 bytes, so the
    // PNG comes out well above the 4096 checked below. The fixed seed gives the same picture on
    // every run.
    QImage noise(90, 90, QImage::Format_RGB32);
    QRandomGenerator random(5);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate());
    const QString large = m_work.filePath("large.png");
    QVERIFY(noise.save(large, "PNG"));
    QVERIFY(QFileInfo(large).size() > 4096);
    QVERIFY(upload(services, large).code() != 200);
    // No partial upload, no half-written state file left behind.
    QCOMPARE(filesBelow(options.dataFolder + "/images"), imagesBefore);
    // Appending keeps the expected list in sorted order, as "images" comes before "state.json".
    // The filler lies outside the data folder and does not appear.
    QCOMPARE(filesBelow(options.dataFolder), QStringList(imagesBefore) << options.dataFolder + "/state.json");

    services.stop();
    // Restarted with the filler still in place, so the records must now come from the state file
    // on disk.
    QVERIFY2(services.start(options), qPrintable(services.error()));
    const QJsonArray list = post(services, kList, R"({"page":1,"size":5,"uid":7})")
                                .body.value("data").toObject().value("list").toArray();
    QStringList asks;
    for (const QJsonValue &record : list)
        asks << record.toObject().value("ask").toString();
    // Newest first. The page has room for five, so a stored "lost" record would show up here.
    QCOMPARE(asks, (QStringList{"kept2", "kept1", "kept0"}));
    services.stop();
}

void StandInTest::damagedStateFileStopsStart()
{
    QTemporaryDir data;
    QVERIFY(writeFile(data.filePath("state.json"), R"({"records":[{"id":1,)"));
    ServicesProcess services;
    ServicesProcess::Options options = m_options;
    options.dataFolder = data.path();
    // The file is JSON cut off inside its first record. start() has to report failure and name the
    // damage, not begin with no records.
    QVERIFY(!services.start(options));
    QVERIFY2(services.error().contains("damaged"), qPrintable(services.error()));
    // The damaged file is left for a person to look at, never replaced by an empty state.
    QCOMPARE(readFile(data.filePath("state.json")), QByteArray(R"({"records":[{"id":1,)"));
}

void StandInTest::visionRefusedWithoutKeyPair()
{
    // This stand-in was started without --vision-keys: nothing can be checked, so even a
    // well-formed request gets no poems.
    const QByteArray body = "image_base64=";
    // The Host header carries the port as well, matching the address in the URL.
    const QString host = QStringLiteral("127.0.0.1:%1").arg(m_services.port());
    int status = 0;
    std::string answer;
    m_client.postWithTimeout("https://" + host.toStdString() + "/?Action=PoemMaterial&Version=2020-08-26",
                             body.toStdString(), status, answer,
                             {"Host: " + host.toStdString(), "Content-Type: application/x-www-form-urlencoded"}, 6);
    // Unlike the /index.php routes, this one refuses with the HTTP status itself.
    QCOMPARE(status, 503);
    const QJsonObject reply = QJsonDocument::fromJson(QByteArray::fromStdString(answer)).object();
    QVERIFY(!reply.contains("data"));
    QVERIFY(reply.value("message").toString().contains("no vision key pair"));
}

// Runs on QCoreApplication, so no display is needed; QImage works without a GUI application.
QTEST_GUILESS_MAIN(StandInTest)
#include "tst_standin.moc"
