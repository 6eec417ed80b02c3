#include "debuglines.h"
#include "fixtures.h"
#include "imageandwordthread.h"
#include "picturewordsfixture.h"
#include "recordcachename.h"
#include "secondstamps.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

namespace {
const QString kVisionPath = QStringLiteral("/");
const QString kUploadPath = QStringLiteral("/index.php/api/Pelvarin/addImages");
const QString kRecordPath = QStringLiteral("//index.php/api/Pelvarin/addImageCaption");
const QString kStandInPoem = QStringLiteral("春风拂面百花开_碧水青山映日来_");

// A 2 x 2 PNG whose Base64 text holds "+", "/" and "=".
const QByteArray kSmallPngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVQI12MU+N/AwMDAxMDAwMDAAAASbgGTPg+/QQAAAABJRU5ErkJggg==";

QString hex(const QByteArray &bytes, QCryptographicHash::Algorithm algorithm)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, algorithm).toHex());
}

struct Outcome
{
    int sendWordCount = 0;
    QString content;
    QString name;
    QString path;
    int id = -1;
    int finishedCount = 0;
};
} // namespace

class ImageAndWordThreadTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void hmacMatchesRfc4231_data();
    void hmacMatchesRfc4231();
    void signsTheWholeRequest();
    void dateComesFromTheSameClockReading();

    void formEncoding_data();
    void formEncoding();
    void base64Limit_data();
    void base64Limit();
    void unreadablePictureSendsAnEmptyValue();

    void sendUploadsAndSavesTheRecord();
    void fileNameWithoutDot();
    void recordNameSkipsCachedPictures_data();
    void recordNameSkipsCachedPictures();
    void failures_data();
    void failures();
    void recordIdFromTheAnswer_data();
    void recordIdFromTheAnswer();
    void debugStreamHoldsNoSecretNorPicture();

private:
    Outcome send(const QString &picture, int uid = 77);
    QJsonObject onlyRecord(int uid);

    PictureWordsFixture m_fixture;
};

void ImageAndWordThreadTest::initTestCase()
{
    QVERIFY2(m_fixture.start(), qPrintable(m_fixture.error()));
}

void ImageAndWordThreadTest::init()
{
    m_fixture.services().reset();
    QVERIFY(m_fixture.writeKeys(PictureWordsFixture::kAccessKeyId, PictureWordsFixture::kSecretAccessKey));
}

void ImageAndWordThreadTest::cleanup()
{
    SecondStamps::setClock(nullptr);
}

Outcome ImageAndWordThreadTest::send(const QString &picture, int uid)
{
    ImageAndWordThread thread;
    thread.m_imagePath = picture;
    thread.m_uid = uid;
    thread.m_visionHost = m_fixture.visionHost();
    thread.m_imageServiceBase = m_fixture.services().base();
    QSignalSpy words(&thread, &ImageAndWordThread::SendWord);
    QSignalSpy finished(&thread, &ImageAndWordThread::SendFinished);
    thread.start();
    thread.wait(120000);
    Outcome outcome;
    outcome.sendWordCount = words.count();
    outcome.finishedCount = finished.count();
    if (!words.isEmpty()) {
        outcome.content = words.first().at(0).toString();
        outcome.name = words.first().at(1).toString();
        outcome.path = words.first().at(2).toString();
        outcome.id = words.first().at(3).toInt();
    }
    return outcome;
}

// The records the stand-in keeps for uid; the test expects at most one.
QJsonObject ImageAndWordThreadTest::onlyRecord(int uid)
{
    const QJsonArray records = m_fixture.services().log(kRecordPath);
    for (const QJsonValue &entry : records) {
        const QJsonObject body = QJsonDocument::fromJson(entry.toObject().value("body").toString().toUtf8()).object();
        if (body.value("uid").toInt() == uid)
            return body;
    }
    return QJsonObject();
}

void ImageAndWordThreadTest::hmacMatchesRfc4231_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("expected");

    const QByteArray longKey(131, char(0xaa));
    QTest::newRow("case 1") << QByteArray(20, char(0x0b)) << QByteArray("Hi There")
                            << "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7";
    QTest::newRow("case 2: short key") << QByteArray("Jefe") << QByteArray("what do ya want for nothing?")
                                       << "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843";
    QTest::newRow("case 3") << QByteArray(20, char(0xaa)) << QByteArray(50, char(0xdd))
                            << "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe";
    QTest::newRow("case 4") << QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10111213141516171819")
                            << QByteArray(50, char(0xcd))
                            << "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b";
    QTest::newRow("case 6: key longer than a block")
        << longKey << QByteArray("Test Using Larger Than Block-Size Key - Hash Key First")
        << "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54";
    QTest::newRow("case 7: key and data longer than a block")
        << longKey
        << QByteArray("This is a test using a larger than block-size key and a larger than block-size data. The key "
                      "needs to be hashed before being used by the HMAC algorithm.")
        << "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2";
}

void ImageAndWordThreadTest::hmacMatchesRfc4231()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, message);
    QFETCH(QString, expected);
    QCOMPARE(ImageAndWordThread::hmacSha256Hex(key, message), expected);
}

// Golden values made once with openssl, outside the code under test:
//   B64='iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVQI12MU+N/AwMDAxMDAwMDAAAASbgGTPg+/QQAAAABJRU5ErkJggg=='
//   BODY="image_base64=$(printf %s "$B64" | sed 's/+/%2B/g; s|/|%2F|g; s/=/%3D/g')"
//   HOST=visual.example.test XDATE=20260304T235958Z DATE=20260304
//   SECRET=TWFkZS11cCBzZWNyZXQgYWNjZXNzIGtleSBmb3IgdGhlIHNpZ25pbmcgdGVz
//   BH=$(printf %s "$BODY" | openssl dgst -sha256 -r | cut -d' ' -f1)
//   CANON=$(printf 'POST\n/\nAction=PoemMaterial&Version=2020-08-26\nhost:%s\nx-content-sha256:%s\nx-date:%s\n\nhost;x-content-sha256;x-date\n%s' "$HOST" "$BH" "$XDATE" "$BH")
//   CH=$(printf %s "$CANON" | openssl dgst -sha256 -r | cut -d' ' -f1)
//   TOSIGN=$(printf 'HMAC-SHA256\n%s\n%s/cn-beijing/cv/request\n%s' "$XDATE" "$DATE" "$CH")
//   K1=$(printf %s "$DATE" | openssl dgst -sha256 -mac HMAC -macopt key:"$SECRET" -r | cut -d' ' -f1)
//   K2=$(printf %s cn-beijing | openssl dgst -sha256 -mac HMAC -macopt hexkey:$K1 -r | cut -d' ' -f1)
//   K3=$(printf %s cv | openssl dgst -sha256 -mac HMAC -macopt hexkey:$K2 -r | cut -d' ' -f1)
//   K4=$(printf %s request | openssl dgst -sha256 -mac HMAC -macopt hexkey:$K3 -r | cut -d' ' -f1)
//   SIG=$(printf %s "$TOSIGN" | openssl dgst -sha256 -mac HMAC -macopt hexkey:$K4 -r | cut -d' ' -f1)
void ImageAndWordThreadTest::signsTheWholeRequest()
{
    const QString picture = m_fixture.workPath("golden.png");
    QVERIFY(writeFile(picture, QByteArray::fromBase64(kSmallPngBase64)));
    const QString body =
        ImageAndWordThread::toFormUrlEncoded(QJsonObject{{"image_base64", ImageAndWordThread::fileToBase64(picture)}});
    const QString expectedBody = QStringLiteral(
        "image_base64=iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVQI12MU%2BN%2FAwMDAxMDAwMDAAAASbgGTPg%2B%2FQQ"
        "AAAABJRU5ErkJggg%3D%3D");
    QCOMPARE(body, expectedBody);

    const QString bodyHash = QStringLiteral("4a0ab46ad4f8eea77f4e3d4c5ab220de74d59a7308bae4cd17a3ea483b7ada86");
    const QString canonicalHash = QStringLiteral("8006aef537844035e2ac365d06ff1aacaa5cd161cc356cda5acd5fafb811b69d");
    const QString signature = QStringLiteral("2b37ea86ff884342fdfea72f9b38398f0bbc7282077d27222221ec8a41b0df22");

    const QDateTime clock(QDate(2026, 3, 4), QTime(23, 59, 58), Qt::UTC);
    const auto request = ImageAndWordThread::signRequest(QStringLiteral("visual.example.test"), body.toUtf8(),
                                                         PictureWordsFixture::kAccessKeyId,
                                                         PictureWordsFixture::kSecretAccessKey.toUtf8(), clock);
    QCOMPARE(request.xDate, QStringLiteral("20260304T235958Z"));
    QCOMPARE(request.date, QStringLiteral("20260304"));
    QCOMPARE(request.bodyHash, bodyHash);
    QCOMPARE(request.canonicalRequest,
             QStringLiteral("POST\n/\nAction=PoemMaterial&Version=2020-08-26\nhost:visual.example.test\n"
                            "x-content-sha256:%1\nx-date:20260304T235958Z\n\nhost;x-content-sha256;x-date\n%1")
                 .arg(bodyHash));
    QCOMPARE(request.stringToSign,
             QStringLiteral("HMAC-SHA256\n20260304T235958Z\n20260304/cn-beijing/cv/request\n") + canonicalHash);
    QCOMPARE(request.signature, signature);
    const QString authorization = QStringLiteral("HMAC-SHA256 Credential=") + PictureWordsFixture::kAccessKeyId
                                + QStringLiteral("/20260304/cn-beijing/cv/request, SignedHeaders=host;x-content-sha256;"
                                                 "x-date, Signature=")
                                + signature;
    QCOMPARE(request.authorization, authorization);
    const std::vector<std::string> lines{"Host: visual.example.test",
                                         "Content-Type: application/x-www-form-urlencoded",
                                         "X-Content-Sha256: " + bodyHash.toStdString(),
                                         "X-Date: 20260304T235958Z",
                                         "Authorization: " + authorization.toStdString()};
    QCOMPARE(request.headerLines, lines);
}

void ImageAndWordThreadTest::dateComesFromTheSameClockReading()
{
    // A clock given in another zone still signs in UTC, date and X-Date alike.
    const QDateTime beforeMidnight(QDate(2026, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);
    const auto late = ImageAndWordThread::signRequest("h", QByteArray(), "id", "secret", beforeMidnight);
    QCOMPARE(late.xDate, QStringLiteral("20261231T235959Z"));
    QCOMPARE(late.date, late.xDate.left(8));

    const QDateTime shanghai(QDate(2027, 1, 1), QTime(7, 30, 0), QTimeZone("Asia/Shanghai"));
    const auto zoned = ImageAndWordThread::signRequest("h", QByteArray(), "id", "secret", shanghai);
    QCOMPARE(zoned.xDate, QStringLiteral("20261231T233000Z"));
    QCOMPARE(zoned.date, QStringLiteral("20261231"));
    // The body hash of an empty body is SHA-256 of nothing.
    QCOMPARE(zoned.bodyHash, QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}

void ImageAndWordThreadTest::formEncoding_data()
{
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<QString>("expected");

    QTest::newRow("Base64 signs") << QJsonObject{{"image_base64", "a+b/c=="}} << "image_base64=a%2Bb%2Fc%3D%3D";
    QTest::newRow("unreserved stay") << QJsonObject{{"k", "AZaz09-._~"}} << "k=AZaz09-._~";
    QTest::newRow("space, ampersand, UTF-8")
        << QJsonObject{{"k", QStringLiteral("a b&c=d%诗")}} << "k=a%20b%26c%3Dd%25%E8%AF%97";
    QTest::newRow("keys sorted, joined with &")
        << QJsonObject{{"b", "2"}, {"a", "1"}, {"c d", "3"}} << "a=1&b=2&c%20d=3";
    QTest::newRow("non-string values read as empty")
        << QJsonObject{{"n", 5}, {"t", true}, {"o", QJsonObject{{"x", "y"}}}, {"s", "v"}} << "n=&o=&s=v&t=";
    QTest::newRow("empty object") << QJsonObject() << "";
}

void ImageAndWordThreadTest::formEncoding()
{
    QFETCH(QJsonObject, object);
    QFETCH(QString, expected);
    QCOMPARE(ImageAndWordThread::toFormUrlEncoded(object), expected);
}

void ImageAndWordThreadTest::base64Limit_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("expectedLength");

    QTest::newRow("0 bytes") << qint64(0) << qint64(0);
    QTest::newRow("exactly 67,108,864 characters") << qint64(50331648) << qint64(67108864);
    QTest::newRow("67,108,868 characters: refused") << qint64(50331649) << qint64(0);
}

void ImageAndWordThreadTest::base64Limit()
{
    QFETCH(qint64, bytes);
    QFETCH(qint64, expectedLength);
    const QString path = m_fixture.workPath("big.bin");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(bytes));
    }
    QLoggingCategory::setFilterRules(QStringLiteral("varotesk.aitools.debug=true"));
    if (bytes > 0 && expectedLength == 0)
        QTest::ignoreMessage(QtDebugMsg, "文件太大");
    const QString base64 = ImageAndWordThread::fileToBase64(path);
    QLoggingCategory::setFilterRules(QString());
    QCOMPARE(qint64(base64.size()), expectedLength);
    if (expectedLength > 0)
        QVERIFY(base64.endsWith(QLatin1String("AAAA")));
    QFile::remove(path);

    if (bytes == 0) {
        // An empty picture still makes a body: the key and "=".
        const QString body = ImageAndWordThread::toFormUrlEncoded(QJsonObject{{"image_base64", base64}});
        QCOMPARE(body, QStringLiteral("image_base64="));
    }
}

void ImageAndWordThreadTest::unreadablePictureSendsAnEmptyValue()
{
    QLoggingCategory::setFilterRules(QStringLiteral("varotesk.aitools.debug=true"));
    const QString missing = m_fixture.workPath("missing.png");
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^无法打开文件:")));
    QCOMPARE(ImageAndWordThread::fileToBase64(missing), QString());
    QLoggingCategory::setFilterRules(QString());

    // The request is still signed and sent: the stand-in refuses the empty picture.
    const Outcome outcome = send(missing);
    const QJsonArray vision = m_fixture.services().log(kVisionPath);
    QCOMPARE(vision.size(), 4);
    QCOMPARE(vision.at(0).toObject().value("body").toString(), QStringLiteral("image_base64="));
    QCOMPARE(vision.at(0).toObject().value("status").toInt(), 400);
    QCOMPARE(outcome.sendWordCount, 1);
    QCOMPARE(outcome.content, QString());
    // No file to upload; the record still goes out, with an empty link.
    QCOMPARE(m_fixture.services().log(kUploadPath).size(), 0);
    QCOMPARE(onlyRecord(77).value("link").toString(), QString());
}

void ImageAndWordThreadTest::sendUploadsAndSavesTheRecord()
{
    const QString folder = m_fixture.workPath("pictures");
    QVERIFY(QDir().mkpath(folder));
    const QString picture = Fixtures::makeImage(folder + "/a.b.png", 40, 20);
    QVERIFY(!picture.isEmpty());
    const QByteArray bytes = readFile(picture);

    const Outcome outcome = send(picture, 77);
    QCOMPARE(outcome.finishedCount, 1);
    QCOMPARE(outcome.sendWordCount, 1);
    QCOMPARE(outcome.content, kStandInPoem);
    QVERIFY2(QRegularExpression(QStringLiteral("^a\\.b_\\d{14}$")).match(outcome.name).hasMatch(),
             qPrintable(outcome.name));
    QCOMPARE(outcome.path, picture);

    // The vision request passed the stand-in's signature check at once, headers in place.
    const QJsonArray vision = m_fixture.services().log(kVisionPath);
    QCOMPARE(vision.size(), 1);
    const QJsonObject request = vision.at(0).toObject();
    QCOMPARE(request.value("status").toInt(), 200);
    QCOMPARE(request.value("target").toString(), QStringLiteral("/?Action=PoemMaterial&Version=2020-08-26"));
    QMap<QString, QString> headers;
    for (const QJsonValue &h : request.value("headers").toArray())
        headers.insert(h.toArray().at(0).toString().toLower(), h.toArray().at(1).toString());
    QCOMPARE(headers.value("host"), m_fixture.visionHost());
    QCOMPARE(headers.value("content-type"), QStringLiteral("application/x-www-form-urlencoded"));
    QVERIFY(QRegularExpression("^\\d{8}T\\d{6}Z$").match(headers.value("x-date")).hasMatch());

    // The uploaded file is the picture, named after its MD5 and its format, and stored.
    const QJsonArray uploads = m_fixture.services().log(kUploadPath);
    QCOMPARE(uploads.size(), 1);
    const QJsonObject file = uploads.at(0).toObject().value("files").toArray().at(0).toObject();
    QCOMPARE(file.value("name").toString(), QStringLiteral("file"));
    QCOMPARE(file.value("filename").toString(), hex(bytes, QCryptographicHash::Md5) + QStringLiteral(".png"));
    QCOMPARE(file.value("sha256").toString(), hex(bytes, QCryptographicHash::Sha256));
    const QStringList stored = QDir(m_fixture.dataFolder() + "/images").entryList(QDir::Files);
    QVERIFY(std::any_of(stored.begin(), stored.end(),
                        [&](const QString &name) { return readFile(m_fixture.dataFolder() + "/images/" + name) == bytes; }));
    // The private copy went with its folder.
    QVERIFY(QDir::temp().entryList({"upload_temp*"}, QDir::AllEntries | QDir::Hidden).isEmpty());

    // The record went to the two-slash path as compact JSON with sorted keys.
    const QJsonArray records = m_fixture.services().log(kRecordPath);
    QCOMPARE(records.size(), 1);
    const QJsonObject saved = onlyRecord(77);
    QVERIFY(saved.value("link").toString().startsWith(m_fixture.services().base() + "/images/"));
    const QString expectedBody = QStringLiteral(R"({"answer":"%1","ask":"%2","link":"%3","typename":"png","uid":77})")
                                     .arg(kStandInPoem, outcome.name, saved.value("link").toString());
    QCOMPARE(records.at(0).toObject().value("body").toString(), expectedBody);
    // The stand-in numbers records from 1 and answers the id as text.
    QVERIFY(outcome.id >= 1);
}

void ImageAndWordThreadTest::fileNameWithoutDot()
{
    // No dot: the whole name is the base; the record's type follows the content.
    const QString folder = m_fixture.workPath("plain.dir");
    QVERIFY(QDir().mkpath(folder));
    const QString picture = Fixtures::makeImage(folder + "/picture.png", 30, 30);
    QVERIFY(QFile::rename(picture, folder + "/picture"));
    const Outcome outcome = send(folder + "/picture", 78);
    QCOMPARE(outcome.sendWordCount, 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^picture_\\d{14}$")).match(outcome.name).hasMatch(),
             qPrintable(outcome.name));
    QCOMPARE(onlyRecord(78).value("typename").toString(), QStringLiteral("png"));
    const QJsonArray uploads = m_fixture.services().log(kUploadPath);
    QVERIFY(uploads.at(0).toObject().value("files").toArray().at(0).toObject().value("filename").toString().endsWith(
        QLatin1String(".png")));
}

void ImageAndWordThreadTest::recordNameSkipsCachedPictures_data()
{
    QTest::addColumn<int>("cached");
    QTest::newRow("this second's name cached") << 1;
    QTest::newRow("all but the last second within reach cached") << SecondStamps::kMostSecondsAhead - 1;
    QTest::newRow("every second within reach cached: no record") << SecondStamps::kMostSecondsAhead;
}

// Pictures of an earlier run cached under the names of the seconds from now on: the
// record takes the first free second's name, and none is saved when none is free.
void ImageAndWordThreadTest::recordNameSkipsCachedPictures()
{
    QFETCH(int, cached);
    // A day per row, far from now: no name this run has made before.
    const QDateTime now = QDateTime(QDate(2031, 4, 1), QTime(9, 0)).addDays(cached);
    SecondStamps::setClock([now] { return now; });
    const auto askAt = [&now](int second) { return "cached_" + now.addSecs(second).toString("yyyyMMddHHmmss"); };
    const QString cache = m_fixture.workPath(QStringLiteral("cache-of-an-earlier-run-%1").arg(cached));
    QVERIFY(QDir().mkpath(cache));
    const QString picture = Fixtures::makeImage(m_fixture.workPath("cached.png"), 20, 20);
    for (int i = 0; i < cached; ++i)
        QVERIFY(writeFile(recordCachePathIn(cache, askAt(i), "png"), "earlier"));
    ImageAndWordThread thread;
    thread.m_uid = 79;
    thread.m_imageServiceBase = m_fixture.services().base();
    thread.m_cacheFolder = cache;
    const QString saved = thread.saveImageCaption(QString(), QStringLiteral("a_"), picture);
    if (cached == SecondStamps::kMostSecondsAhead) {
        QCOMPARE(saved, QString());
        QCOMPARE(m_fixture.services().log(kRecordPath).size(), 0);
        return;
    }
    QVERIFY2(saved.startsWith(askAt(cached) + "_"), qPrintable(saved));
    QCOMPARE(onlyRecord(79).value("ask").toString(), askAt(cached));
}

void ImageAndWordThreadTest::failures_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("visionTries");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("uploads");
    QTest::addColumn<int>("recordRequests");
    QTest::addColumn<bool>("linkEmpty");
    QTest::addColumn<bool>("idZero");

    QTest::newRow("poems A, B") << "poems A B" << 1 << true << "A_B_" << 1 << 1 << false << false;
    QTest::newRow("vision answer not JSON: no upload, no record, no answer")
        << "not json" << 1 << false << "" << 0 << 0 << false << false;
    QTest::newRow("vision connection dropped: no upload, no record, no answer")
        << "dropped" << 4 << false << "" << 0 << 0 << false << false;
    QTest::newRow("no poems: upload and record still happen") << "no poems" << 1 << true << "" << 1 << 1 << false
                                                               << false;
    QTest::newRow("poems missing: upload and record still happen")
        << "poems missing" << 1 << true << "" << 1 << 1 << false << false;
    QTest::newRow("vision error answer: no lines, upload and record still happen")
        << "vision 500" << 4 << true << "" << 1 << 1 << false << false;
    QTest::newRow("refused signature (wrong secret): no lines, record still saved")
        << "wrong secret" << 4 << true << "" << 1 << 1 << false << false;
    QTest::newRow("stale signature refused by the service")
        << "stale" << 4 << true << "" << 1 << 1 << false << false;
    QTest::newRow("upload fails: record with an empty link")
        << "upload 500" << 1 << true << kStandInPoem << 4 << 1 << true << false;
    QTest::newRow("record request fails: id 0") << "record 500" << 1 << true << kStandInPoem << 1 << 4 << false
                                                 << true;
    QTest::newRow("id sent as a number: id 0") << "id number" << 1 << true << kStandInPoem << 1 << 1 << false
                                               << true;
}

void ImageAndWordThreadTest::failures()
{
    QFETCH(QString, scenario);
    QFETCH(int, visionTries);
    QFETCH(bool, answered);
    QFETCH(QString, content);
    QFETCH(int, uploads);
    QFETCH(int, recordRequests);
    QFETCH(bool, linkEmpty);
    QFETCH(bool, idZero);

    ServicesProcess &services = m_fixture.services();
    if (scenario == "poems A B")
        QVERIFY(services.setPoems({"A", "B"}));
    else if (scenario == "not json")
        QVERIFY(services.answer(kVisionPath, 200, "<html>busy</html>", "text/html"));
    else if (scenario == "dropped")
        QVERIFY(services.dropConnection(kVisionPath, 4));
    else if (scenario == "no poems")
        QVERIFY(services.setPoems({}));
    else if (scenario == "poems missing")
        QVERIFY(services.setPoemsMissing());
    else if (scenario == "vision 500")
        QVERIFY(services.fault(kVisionPath, 500, 4));
    else if (scenario == "wrong secret")
        QVERIFY(m_fixture.writeKeys(PictureWordsFixture::kAccessKeyId, QString(60, QLatin1Char('Z'))));
    else if (scenario == "stale")
        QVERIFY(services.setVisionClockOffset(3600)); // the service's clock runs an hour ahead
    else if (scenario == "upload 500")
        QVERIFY(services.fault(kUploadPath, 500, 4));
    else if (scenario == "record 500")
        QVERIFY(services.fault(kRecordPath, 500, 4));
    else if (scenario == "id number")
        QVERIFY(services.setRecordIdAsNumber(true));

    const QString picture = Fixtures::makeImage(m_fixture.workPath("wide.png"), 40, 20);
    static int nextUid = 100;
    const int uid = ++nextUid;
    const Outcome outcome = send(picture, uid);

    const QJsonArray vision = services.log(kVisionPath);
    QCOMPARE(vision.size(), visionTries);
    if (scenario == "wrong secret" || scenario == "stale")
        QCOMPARE(vision.at(0).toObject().value("status").toInt(), 401);
    QCOMPARE(outcome.sendWordCount, answered ? 1 : 0);
    QCOMPARE(outcome.finishedCount, 1);
    QCOMPARE(outcome.content, content);
    QCOMPARE(services.log(kUploadPath).size(), uploads);
    QCOMPARE(services.log(kRecordPath).size(), recordRequests);
    if (recordRequests > 0) {
        const QJsonObject record = onlyRecord(uid);
        QCOMPARE(record.value("answer").toString(), content);
        QCOMPARE(record.value("link").toString().isEmpty(), linkEmpty);
        QCOMPARE(outcome.id == 0, idZero);
        if (!idZero)
            QVERIFY(outcome.id > 0);
    }
}

void ImageAndWordThreadTest::recordIdFromTheAnswer_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("id");

    QTest::newRow("id as the text 57") << QByteArray(R"({"code":200,"data":{"id":"57"}})") << 57;
    QTest::newRow("id as the number 57") << QByteArray(R"({"code":200,"data":{"id":57}})") << 0;
    QTest::newRow("id not a number") << QByteArray(R"({"code":200,"data":{"id":"5x"}})") << 0;
    QTest::newRow("no id") << QByteArray(R"({"code":200,"data":{}})") << 0;
    QTest::newRow("answer not JSON") << QByteArray("<html>oops</html>") << 0;
}

void ImageAndWordThreadTest::recordIdFromTheAnswer()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, id);
    QVERIFY(m_fixture.services().answer(kRecordPath, 200, answer));
    const Outcome outcome = send(Fixtures::makeImage(m_fixture.workPath("id.png"), 40, 20));
    QCOMPARE(outcome.sendWordCount, 1);
    QCOMPARE(outcome.id, id);
    QCOMPARE(outcome.content, kStandInPoem);
    QVERIFY2(QRegularExpression(QStringLiteral("^id_\\d{14}$")).match(outcome.name).hasMatch(), qPrintable(outcome.name));
}

void ImageAndWordThreadTest::debugStreamHoldsNoSecretNorPicture()
{
    const QString picture = Fixtures::makeImage(m_fixture.workPath("logged.png"), 40, 20);
    const QString base64 = ImageAndWordThread::fileToBase64(picture);
    QString all;
    Outcome outcome;
    {
        const DebugLines lines;
        outcome = send(picture);
        all = lines.all();
    }

    QCOMPARE(outcome.sendWordCount, 1);
    QVERIFY(all.contains("Request Body (urlencoded):"));
    QVERIFY(all.contains("x-content-sha256:"));
    QVERIFY(all.contains("imageandthreaddata:"));
    QVERIFY(!all.contains(PictureWordsFixture::kSecretAccessKey));
    QVERIFY(!all.contains("Signature="));
    QVERIFY(!all.contains(base64.left(40)));
}

QTEST_GUILESS_MAIN(ImageAndWordThreadTest)
#include "tst_imageandwordthread.moc"
