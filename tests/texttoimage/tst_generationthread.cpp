#include "convertrunner.h"
#include "debuglines.h"
#include "fakeconverter.h"
#include "fixtures.h"
#include "generationhistory.h"
#include "generationstandin.h"
#include "openconnections.h"
#include "orientedpictures.h"
#include "picturedownload.h"
#include "pngchunks.h"
#include "programfolder.h"
#include "resultpicture.h"
#include "standinlogin.h"
#include "wordtoimageinit.h"
#include "wordtoimagethread.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <mutex>
#include <vector>

namespace {

const QString kGenerations = QStringLiteral("/api/v3/images/generations");
const QString kAiToken = QStringLiteral("/index.php/api/User/ai_token");
// Stands after the '#' in the picture's file name and comes back as the key of the history entry.
const QString kStamp = QStringLiteral("2025-01-31_14_05_09");

// What one run of the thread reported, stamped with the time of each signal.
struct Reports
{
    // The slots run in the worker thread and take this lock; the test reads the fields after the
    // worker has ended.
    QMutex lock;
    QList<QPair<QString, int>> paths;
    int finished = 0;
    // Milliseconds since runThread() started its clock; -1 means that the signal did not come.
    qint64 pathAt = -1;
    qint64 finishedAt = -1;
};

// The log holds headers as pairs of name and value. Names are compared without case, as HTTP
// treats them; the first match wins, and a missing header gives an empty string.
QString headerValue(const QJsonObject &entry, const QString &name)
{
    for (const QJsonValue &pair : entry.value("headers").toArray()) {
        if (pair.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            return pair.toArray().at(1).toString();
    }
    return QString();
}

// Pixels in rect that the stamp made clearly lighter than the clean copy.
int lightenedPixels(const QImage &stamped, const QImage &clean, const QRect &rect)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            // The threshold keeps small JPEG differences out of the count: a grey of 100 that
            // becomes 130 does not count, 131 does. The difference is signed, so darker pixels do
            // not count either.
            if (qGray(stamped.pixel(x, y)) - qGray(clean.pixel(x, y)) > 30)
                ++count;
        }
    }
    return count;
}

} // namespace

class GenerationThreadTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void generationBody_data();
    void generationBody();
    void requestsCarryTheHandedOutKey();
    void successReportsOnePictureThenFinishes();
    void hostilePromptCharactersStayLiteral();
    void failures_data();
    void failures();
    void downloadRefusals_data();
    void downloadRefusals();
    void secretsNeverReachTheDebugStream();
    void hugePictureClaimsAreRefused();
    void turnedPictureIsDecodedUpright();
    void loadersRunOneAtATime();
    void loaderReloadsEntriesInKeyOrder();

private:
    WordToImageThread *makeThread(const QString &name, const QString &token);
    void runThread(WordToImageThread *thread, Reports &reports);
    // The same uid that logs in and that makeThread() gives to the worker; all three must agree.
    QString historyPath() const { return GenerationHistory::pathForUser(7); }

    GenerationStandIn m_standIn;
    QTemporaryDir m_program;
    QTemporaryDir m_work;
    QString m_token;
};

void GenerationThreadTest::initTestCase()
{
    QVERIFY2(m_standIn.start(), qPrintable(m_standIn.error()));
    // Needs start() first, since the login goes over TLS and the CA is registered there.
    m_token = loginOnStandIn(m_standIn.services(), 7);
    QVERIFY(!m_token.isEmpty());
    Platform::setProgramFolder(m_program.path());
    QVERIFY(QDir(m_program.path()).mkpath("image"));
}

void GenerationThreadTest::init()
{
    m_standIn.services().reset();
    QFile::remove(historyPath());
    // Takes back the 1500 that the hanging-converter row sets, so that later runs do not inherit
    // the short wait.
    ConvertRunner::setWaitCapForTesting(0);
}

void GenerationThreadTest::cleanupTestCase()
{
    Platform::setProgramFolder(QString());
}

WordToImageThread *GenerationThreadTest::makeThread(const QString &name, const QString &token)
{
    auto *thread = new WordToImageThread(this);
    thread->m_userServiceBase = m_standIn.base();
    thread->m_imageGenerationBase = m_standIn.base();
    thread->m_model = QStringLiteral("doubao-seedream-3-0-t2i-250415");
    thread->m_prompt = QStringLiteral("一只猫\n在月亮上");
    thread->m_size = QStringLiteral("1024x1024");
    thread->m_seed = -1;
    thread->m_guidanceScale = 2.5;
    thread->m_watermark = false;
    // The name "run0" gives "run0#2025-01-31_14_05_09.jpeg".
    thread->m_filePath = m_work.filePath(name + QLatin1Char('#') + kStamp + QStringLiteral(".jpeg"));
    thread->m_token = token.toStdString();
    thread->m_uid = 7;
    return thread;
}

// Starts the worker and blocks until it ends. The connections are direct, so the slots run in the
// worker while this thread sits in wait(); queued ones would need an event loop that does not run
// here. The slots refer to the local clock and to the caller's reports, so both must outlive the
// worker's signals.
void GenerationThreadTest::runThread(WordToImageThread *thread, Reports &reports)
{
    QElapsedTimer clock;
    clock.start();
    connect(thread, &WordToImageThread::SendPath, thread, [&](const QString &path, int id) {
        QMutexLocker lock(&reports.lock);
        reports.paths.append({path, id});
        reports.pathAt = clock.elapsed();
    }, Qt::DirectConnection);
    connect(thread, &WordToImageThread::SendFinished, thread, [&] {
        QMutexLocker lock(&reports.lock);
        ++reports.finished;
        reports.finishedAt = clock.elapsed();
    }, Qt::DirectConnection);
    thread->start();
    QVERIFY(thread->wait(60000));
}

void GenerationThreadTest::generationBody_data()
{
    QTest::addColumn<double>("seed");
    QTest::addColumn<double>("guidance");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QByteArray>("body");

    // The prompt holds a real line break, while the raw string of the body holds a backslash and
    // an n, the JSON escape for it. The keys stand in alphabetical order, as QJsonObject writes
    // them.
    QTest::newRow("random seed") << -1.0 << 2.5 << "1024x1024" << "一只猫\n在月亮上"
        << QByteArray(R"({"guidance_scale":2.5,"model":"doubao-seedream-3-0-t2i-250415","prompt":"一只猫\n在月亮上",)"
                      R"("response_format":"url","seed":-1,"size":"1024x1024","watermark":false})");
    // 42.0 and 1.0 must be sent as 42 and 1, without a decimal part, and the quotes in the prompt
    // must be escaped.
    QTest::newRow("whole numbers shortest") << 42.0 << 1.0 << "1512x648" << "a \"b\""
        << QByteArray(R"({"guidance_scale":1,"model":"doubao-seedream-3-0-t2i-250415","prompt":"a \"b\"",)"
                      R"("response_format":"url","seed":42,"size":"1512x648","watermark":false})");
    QTest::newRow("two decimals") << 12.34 << 10.0 << "720x1280" << "x"
        << QByteArray(R"({"guidance_scale":10,"model":"doubao-seedream-3-0-t2i-250415","prompt":"x",)"
                      R"("response_format":"url","seed":12.34,"size":"720x1280","watermark":false})");
}

void GenerationThreadTest::generationBody()
{
    QFETCH(double, seed);
    QFETCH(double, guidance);
    QFETCH(QString, size);
    QFETCH(QString, prompt);
    QFETCH(QByteArray, body);
    WordToImageThread thread;
    thread.m_model = QStringLiteral("doubao-seedream-3-0-t2i-250415");
    thread.m_prompt = prompt;
    thread.m_size = size;
    thread.m_seed = seed;
    thread.m_guidanceScale = guidance;
    // The watermark flag is not set above and the body must still say false. Comparing as text
    // makes a mismatch readable in the test output.
    QCOMPARE(QString::fromUtf8(thread.generationBody()), QString::fromUtf8(body));
}

void GenerationThreadTest::requestsCarryTheHandedOutKey()
{
    FakeConverter converter;
    // A key is good for one generation only, so each run must ask for its own.
    QVERIFY(m_standIn.services().setSingleUseAiKeys(true));
    QStringList keys;
    for (int run = 0; run < 2; ++run) {
        Reports reports;
        WordToImageThread *thread = makeThread(QStringLiteral("run%1").arg(run), m_token);
        runThread(thread, reports);
        QVERIFY(!thread->m_apikey.isEmpty());
        QCOMPARE(reports.paths.size(), 1);
        // Read before the delete, since the key lives in the thread object.
        keys << thread->m_apikey;
        delete thread;
    }
    QVERIFY(keys.at(0) != keys.at(1)); // a fresh key for every generation

    const QJsonArray tokenRequests = m_standIn.services().log(kAiToken);
    QCOMPARE(tokenRequests.size(), 2);
    for (const QJsonValue &request : tokenRequests) {
        QCOMPARE(request.toObject().value("body").toString(), QStringLiteral(R"({"id":3})"));
        QCOMPARE(headerValue(request.toObject(), "token"), m_token);
    }
    const QJsonArray generations = m_standIn.services().log(kGenerations);
    QCOMPARE(generations.size(), 2);
    for (int run = 0; run < 2; ++run) {
        const QJsonObject request = generations.at(run).toObject();
        // The runs follow one another, so the log order matches the key order and each generation
        // must carry the key of its own run.
        QCOMPARE(headerValue(request, "Authorization"), QStringLiteral("Bearer ") + keys.at(run));
        QCOMPARE(headerValue(request, "Content-Type"), QStringLiteral("application/json"));
        QCOMPARE(request.value("body").toString(),
                 QStringLiteral(R"({"guidance_scale":2.5,"model":"doubao-seedream-3-0-t2i-250415",)"
                                R"("prompt":"一只猫\n在月亮上","response_format":"url","seed":-1,)"
                                R"("size":"1024x1024","watermark":false})"));
        QCOMPARE(request.value("status").toInt(), 200);
    }
}

void GenerationThreadTest::successReportsOnePictureThenFinishes()
{
    if (!RealConverter::available())
        QSKIP("ImageMagick's convert is not installed");
    RealConverter converter;
    Reports reports;
    WordToImageThread *thread = makeThread(QStringLiteral("一只猫..."), m_token);
    runThread(thread, reports);
    // Copied first, because the thread object is deleted on the next line.
    const QString tile = thread->m_filePath;
    delete thread;

    QCOMPARE(reports.paths.size(), 1);
    QCOMPARE(reports.paths.at(0).first, tile);
    QCOMPARE(reports.paths.at(0).second, 0);
    QCOMPARE(reports.finished, 1);
    // The finish signal must follow the picture by at least half a second.
    QVERIFY2(reports.finishedAt - reports.pathAt >= 500,
             qPrintable(QString::number(reports.finishedAt - reports.pathAt)));

    // The unstamped copy lies next to the tile, with a "2" before the extension.
    const QString clean = m_work.filePath(QStringLiteral("一只猫...#") + kStamp + QStringLiteral("2.jpeg"));
    QCOMPARE(ResultPicture::cleanCopyPath(tile), clean);
    const QImage stamped(tile);
    const QImage plain(clean);
    QCOMPARE(stamped.size(), QSize(1024, 1024));
    QCOMPARE(plain.size(), QSize(1024, 1024));
    // The brand text lightens the picture in its corners and its middle.
    QVERIFY(lightenedPixels(stamped, plain, QRect(0, 0, 400, 60)) > 300);
    // The rectangle is centred on the 1024 x 1024 picture: 262 + 250 = 512 across and 480 + 32 =
    // 512 down.
    QVERIFY(lightenedPixels(stamped, plain, QRect(262, 480, 500, 64)) > 300);
    // The bottom right corner: 624 + 400 and 964 + 60 both reach 1024.
    QVERIFY(lightenedPixels(stamped, plain, QRect(624, 964, 400, 60)) > 300);
    // ...and nowhere far from a line of text.
    QCOMPARE(lightenedPixels(stamped, plain, QRect(40, 200, 200, 150)), 0);
    QVERIFY(m_work.path() == QFileInfo(tile).absolutePath());
    // No ".stamp" working file may stay behind. Hidden files are listed as well, as such a name
    // could start with a dot.
    QCOMPARE(QDir(m_work.path()).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot).filter(".stamp"),
             QStringList());

    QFile history(historyPath());
    QVERIFY(history.open(QIODevice::ReadOnly));
    const QJsonObject entries = QJsonDocument::fromJson(history.readAll()).object();
    QCOMPARE(entries.keys(), QStringList{kStamp});
    QVERIFY(entries.value(kStamp).toString().startsWith(m_standIn.base() + "/generated/"));
}

void GenerationThreadTest::hostilePromptCharactersStayLiteral()
{
    if (!RealConverter::available())
        QSKIP("ImageMagick's convert is not installed");
    RealConverter converter;
    Reports reports;
    // The name strings together what ImageMagick reads specially in an argument: a leading '-' for
    // an option, "%d" for a frame number, "[0]" for a frame choice and '@' for a file to read
    // from.
    WordToImageThread *thread = makeThread(QStringLiteral("-%d[0]@~ x"), m_token);
    runThread(thread, reports);
    const QString tile = thread->m_filePath;
    delete thread;
    QCOMPARE(reports.paths.size(), 1);
    QCOMPARE(QImage(tile).size(), QSize(1024, 1024));
    QCOMPARE(QImage(ResultPicture::cleanCopyPath(tile)).size(), QSize(1024, 1024));
    // No file named by the converter's reading of "%d" or "[0]": only the two of this run.
    QCOMPARE(QDir(m_work.path()).entryList({"-*"}, QDir::Files | QDir::Hidden),
             (QStringList{QFileInfo(tile).fileName(), QFileInfo(ResultPicture::cleanCopyPath(tile)).fileName()}));
}

void GenerationThreadTest::failures_data()
{
    QTest::addColumn<QString>("failure");
    // False where the run fails before it has a picture address, true where the address arrived
    // and a later step failed.
    QTest::addColumn<bool>("addressRemembered");

    QTest::newRow("token refused: no access key") << "token" << false;
    QTest::newRow("access key answer not JSON") << "key-not-json" << false;
    QTest::newRow("generation refused") << "generation" << false;
    QTest::newRow("no data[0].url") << "no-url" << false;
    QTest::newRow("address serves an HTML page") << "html" << true;
    QTest::newRow("address is plain http") << "http" << true;
    QTest::newRow("download cut half-way") << "cut" << true;
    QTest::newRow("download redirects to http") << "redirect" << true;
    QTest::newRow("converter fails") << "convert-fails" << true;
    QTest::newRow("converter hangs past its wait") << "convert-hangs" << true;
}

void GenerationThreadTest::failures()
{
    QFETCH(QString, failure);
    QFETCH(bool, addressRemembered);
    FakeConverter converter;
    ServicesProcess &services = m_standIn.services();
    const QString avatar = QStringLiteral("/static/avatar.png");
    // Makes the generation succeed with an address of the test's choice, so that the failure falls
    // in the download.
    const auto answerWithUrl = [&](const QString &url) {
        return services.answer(kGenerations, 200, QJsonDocument(QJsonObject{{"data", QJsonArray{QJsonObject{{"url", url}}}}})
                                                      .toJson(QJsonDocument::Compact));
    };
    QString token = m_token;
    if (failure == "token")
        token = QStringLiteral("not-a-token");
    if (failure == "key-not-json")
        QVERIFY(services.answer(kAiToken, 200, "<html>busy</html>", "text/html"));
    if (failure == "generation")
        QVERIFY(services.fault(kGenerations, 500, 4));
    if (failure == "no-url")
        QVERIFY(services.answer(kGenerations, 200, R"({"data":[{"size":"1024x1024"}]})"));
    if (failure == "html") {
        QVERIFY(answerWithUrl(m_standIn.base() + avatar));
        QVERIFY(services.notFoundPage(avatar));
    }
    if (failure == "http")
        QVERIFY(answerWithUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(services.plainPort()).arg(avatar)));
    if (failure == "cut") {
        QVERIFY(answerWithUrl(m_standIn.base() + avatar));
        QVERIFY(services.cutDownload(avatar));
    }
    if (failure == "redirect") {
        QVERIFY(answerWithUrl(m_standIn.base() + avatar));
        // The first request is https and only the target of the redirect is not, so the scheme
        // must be checked again on the way.
        QVERIFY(services.redirect(avatar, QStringLiteral("http://127.0.0.1:%1%2").arg(services.plainPort()).arg(avatar)));
    }
    if (failure == "convert-fails")
        converter.failMode(QStringLiteral("convert: no decode delegate"));
    if (failure == "convert-hangs") {
        converter.hangMode();
        // Cuts the wait for the converter to 1.5 seconds; the run must end well within the 60
        // seconds of runThread().
        ConvertRunner::setWaitCapForTesting(1500);
    }

    Reports reports;
    WordToImageThread *thread = makeThread(QStringLiteral("fail"), token);
    runThread(thread, reports);
    const QString tile = thread->m_filePath;
    delete thread;
    // Whatever failed, no picture is reported and the finish signal still comes exactly once, so a
    // listener is not left waiting.
    QCOMPARE(reports.paths.size(), 0);
    QCOMPARE(reports.finished, 1);
    QVERIFY(!QFile::exists(tile));
    // Only the two converter rows get through the download; in the others the converter must not
    // be started at all.
    if (failure.startsWith("convert"))
        QCOMPARE(converter.runs().size(), 1);
    else
        QCOMPARE(converter.runs().size(), 0);

    // The entry is appended whatever happened; an empty address is never reloaded.
    QFile history(historyPath());
    QVERIFY(history.open(QIODevice::ReadOnly));
    const QJsonObject entries = QJsonDocument::fromJson(history.readAll()).object();
    QCOMPARE(entries.keys(), QStringList{kStamp});
    QCOMPARE(!entries.value(kStamp).toString().isEmpty(), addressRemembered);
}

void GenerationThreadTest::downloadRefusals_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<qint64>("cap");
    // Whether the transfer itself completes. The JSON answer arrives whole and is refused only
    // because it does not decode as a picture.
    QTest::addColumn<bool>("transferred");

    QTest::newRow("plain http") << "http://127.0.0.1:%1/generated/x.png" << Online::kPictureDownloadCap << false;
    QTest::newRow("JSON, not a picture") << "https://127.0.0.1:%1/index.php/api/Sys/appVersion?sid=10&clientType=1"
                                         << Online::kPictureDownloadCap << true;
    QTest::newRow("not found") << "https://127.0.0.1:%1/generated/00000000000000000000000000000000.png"
                               << Online::kPictureDownloadCap << false;
    // "generated" is no address but a mark for the test to make a picture first and use its
    // address.
    QTest::newRow("larger than the cap") << "generated" << qint64(4096) << false;
}

void GenerationThreadTest::downloadRefusals()
{
    QFETCH(QString, address);
    QFETCH(qint64, cap);
    QFETCH(bool, transferred);
    if (address == "generated") {
        // A real generated picture, fetched with a cap below its size.
        Reports reports;
        FakeConverter converter;
        WordToImageThread *thread = makeThread(QStringLiteral("cap"), m_token);
        runThread(thread, reports);
        delete thread;
        QFile history(historyPath());
        QVERIFY(history.open(QIODevice::ReadOnly));
        // The thread stores the address under its stamp, so the history file is where the test
        // finds it.
        address = QJsonDocument::fromJson(history.readAll()).object().value(kStamp).toString();
        QVERIFY(!address.isEmpty());
        // With the default cap the same address downloads in full, so the refusal below comes from
        // the small cap alone.
        QVERIFY(Online::downloadPicture(address.toStdString(), 10, 10).complete());
    } else {
        address = address.arg(m_standIn.services().port());
    }
    const Online::PictureDownload download = Online::downloadPicture(address.toStdString(), 10, 10, cap);
    QCOMPARE(download.complete(), transferred);
    // Holds for refused transfers too: what was received before the stop must not exceed the cap.
    QVERIFY(download.bytes.size() <= cap);
    QVERIFY(ResultPicture::decodePicture(download.bytes).isNull());
    // downloadAndStamp() is not given the small cap, so this good picture would be no refusal
    // there.
    if (cap < Online::kPictureDownloadCap)
        return;

    FakeConverter converter;
    const QString tile = m_work.filePath(QStringLiteral("refused#") + kStamp + ".jpeg");
    QVERIFY(!ResultPicture::downloadAndStamp(address.toStdString(), tile));
    QVERIFY(!QFile::exists(tile));
    QVERIFY(!QFile::exists(ResultPicture::cleanCopyPath(tile)));
    QCOMPARE(converter.runs().size(), 0);
}

void GenerationThreadTest::secretsNeverReachTheDebugStream()
{
    FakeConverter converter;
    QString all;
    QString key;
    Reports reports;
    {
        // The inner block limits the collecting to this run, and the text is taken out before the
        // object goes.
        DebugLines lines;
        WordToImageThread *thread = makeThread(QStringLiteral("quiet"), m_token);
        runThread(thread, reports);
        key = thread->m_apikey;
        delete thread;
        all = lines.all();
    }

    // The run must have succeeded; otherwise the secrets could be missing from the log just
    // because it ended early.
    QCOMPARE(reports.paths.size(), 1);
    QVERIFY(!key.isEmpty());
    QVERIFY(!all.contains(key));
    QVERIFY(!all.contains(m_token));
    QVERIFY(!all.contains("Bearer"));
    // Two spellings are accepted, because qDebug() quotes and escapes a QString but may print
    // other text types as they are.
    QVERIFY(all.contains(QStringLiteral("json \"{\\\"id\\\":3}\"")) || all.contains(QStringLiteral("json {\"id\":3}")));
    QVERIFY(all.contains("URL::::"));
    QVERIFY(all.contains("图片保存成功！"));
    QVERIFY(all.contains("----------------------------------word"));
}

void GenerationThreadTest::hugePictureClaimsAreRefused()
{
    // A PNG whose header claims 20000 x 20000 pixels: refused before decoding.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(1, 1, QImage::Format_RGB32).save(&buffer, "PNG");
    // A PNG starts with 8 signature bytes and a 4-byte length, so the type is at 12, the width at
    // 16 and the height at 20. In this slice the width is therefore at 4 and the height at 8.
    QByteArray header = png.mid(12, 17); // "IHDR" and its 13 bytes
    const quint32 side = 20000;
    for (int i = 0; i < 4; ++i) {
        // Highest byte first, as PNG stores numbers: 20000 is 0x4E20, so the four bytes are 00 00
        // 4E 20.
        header[4 + i] = char(side >> (24 - 8 * i));
        header[8 + i] = char(side >> (24 - 8 * i));
    }
    // The checksum covers the type and the 13 bytes and follows them at 12 + 17 = 29. With the old
    // one the header would be refused as damaged, not for its size.
    const quint32 crc = PngChunks::crc32(header);
    png.replace(12, 17, header);
    for (int i = 0; i < 4; ++i)
        png[29 + i] = char(crc >> (24 - 8 * i));
    QBuffer claim(&png);
    // The reader accepts the header and reports the claimed size, so the null picture below is due
    // to the size. At 4 bytes a pixel it would take 1.6 GB.
    QCOMPARE(QImageReader(&claim).size(), QSize(20000, 20000));
    QVERIFY(ResultPicture::decodePicture(png).isNull());
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    // The counterpart: an ordinary small picture must still decode.
    Fixtures::photoLike(64, 48).save(&out, "JPEG");
    QCOMPARE(ResultPicture::decodePicture(jpeg).size(), QSize(64, 48));
}

// A generated picture that carries an EXIF orientation is kept and shown as a viewer
// shows it: its clean copy and tile hold upright pixels.
void GenerationThreadTest::turnedPictureIsDecodedUpright()
{
    const QImage stored = OrientedPictures::asymmetric(64, 32);
    // 1 is upright as stored, 6 needs a quarter turn and 7 a quarter turn with mirroring, so for
    // the last two a 64 x 32 picture comes out as 32 x 64.
    for (int orientation : {1, 6, 7}) {
        const QImage decoded = ResultPicture::decodePicture(OrientedPictures::taggedJpeg(stored, orientation));
        const QImage upright = OrientedPictures::upright(stored, orientation);
        QCOMPARE(decoded.size(), upright.size());
        // JPEG is lossy, so the pixels are compared by their mean difference and not for equality.
        QVERIFY2(Fixtures::meanDifference(decoded.convertToFormat(QImage::Format_RGB32), upright) < 6,
                 qPrintable(QStringLiteral("orientation %1").arg(orientation)));
    }
}

// Loaders run one at a time: a second waits while the first's picture stalls, and one
// replaced while it waited fetches and decodes nothing.
void GenerationThreadTest::loadersRunOneAtATime()
{
    FakeConverter converter;
    const QString avatar = QStringLiteral("/static/avatar.png");
    // One minute old, so the entry has not expired when the loaders read it.
    const QString key = QDateTime::currentDateTime().addSecs(-60).toString("yyyy-MM-dd_hh_mm_ss");
    QFile file(historyPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{key, m_standIn.base() + avatar}}).toJson());
    file.close();
    // Holds the first loader in its download for three seconds, the time in which the others are
    // started and one is stopped.
    QVERIFY(m_standIn.services().stall(avatar, 3000));

    QTemporaryDir folder;
    // The direct connections below run their slots in the loader threads, so the shared list needs
    // a lock.
    std::mutex lock;
    QStringList reported;
    std::vector<std::unique_ptr<WordToImageInit>> loaders;
    for (const QString name : {"first", "replaced", "current"}) {
        // Held by pointer because a QThread can be neither copied nor moved.
        auto loader = std::make_unique<WordToImageInit>();
        loader->m_token = m_token.toStdString();
        loader->m_workDir = folder.filePath(name);
        QVERIFY(QDir().mkpath(loader->m_workDir));
        loader->m_uid = 7;
        connect(loader.get(), &WordToImageInit::SendWaterImage, this, [&lock, &reported, name] {
            std::lock_guard<std::mutex> guard(lock);
            reported << name;
        }, Qt::DirectConnection);
        loaders.push_back(std::move(loader));
    }
    loaders.at(0)->start();
    // An open connection shows that the first loader has reached its download; started earlier,
    // another loader could get its turn first.
    QTRY_VERIFY_WITH_TIMEOUT(establishedConnectionsTo(m_standIn.services().port()) > 0, 15000);
    loaders.at(1)->start();
    loaders.at(2)->start();
    // Comes while the first is still stalled, so this loader is stopped before it has had its
    // turn.
    loaders.at(1)->requestStop();
    for (const auto &loader : loaders)
        QVERIFY(loader->wait(30000));

    QCOMPARE(reported, (QStringList{"first", "current"}));
    // One request each from "first" and "current"; a third would mean that the replaced loader had
    // fetched as well.
    QCOMPARE(m_standIn.services().log(avatar).size(), 2);
    QVERIFY(QDir(folder.filePath("replaced")).isEmpty());
    QCOMPARE(converter.runs().size(), 2);
}

void GenerationThreadTest::loaderReloadsEntriesInKeyOrder()
{
    FakeConverter converter;
    const QString picture = m_standIn.base() + "/static/avatar.png";
    const QDateTime now = QDateTime::currentDateTime();
    const QString older = now.addSecs(-7200).toString("yyyy-MM-dd_hh_mm_ss");
    const QString newer = now.addSecs(-3600).toString("yyyy-MM-dd_hh_mm_ss");
    // 25 hours old, one hour past the limit, so this entry must go from the file and not be
    // loaded.
    const QString expired = now.addSecs(-25 * 3600).toString("yyyy-MM-dd_hh_mm_ss");
    const QString empty = now.addSecs(-1800).toString("yyyy-MM-dd_hh_mm_ss");
    // Only two of the six entries can be loaded: one has expired, one has no address and two have
    // keys that are no time.
    QJsonObject history{{older, picture}, {newer, picture}, {expired, picture}, {empty, ""},
                        {"../../x", picture}, {"abc", picture}};
    QFile file(historyPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(history).toJson());
    file.close();

    QTemporaryDir folder;
    WordToImageInit loader;
    loader.m_token = m_token.toStdString();
    loader.m_workDir = folder.path();
    loader.m_uid = 7;
    loader.m_counter = 1;
    // The spies connect directly and so record signals from the loader thread while this one is
    // blocked in wait().
    QSignalSpy reported(&loader, &WordToImageInit::SendWaterImage);
    QSignalSpy finished(&loader, &WordToImageInit::SendFinished);
    loader.start();
    QVERIFY(loader.wait(30000));

    QCOMPARE(reported.size(), 2);
    // The counter starts at 1 and goes up per picture. The older stamp sorts first, so it gets
    // image_1 and the newer one image_2.
    QCOMPARE(reported.at(0).at(0).toString(), folder.path() + "/image_1#" + older + ".jpeg");
    QCOMPARE(reported.at(1).at(0).toString(), folder.path() + "/image_2#" + newer + ".jpeg");
    QCOMPARE(reported.at(0).at(1).toInt(), 0);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(converter.runs().size(), 2); // keys that are no time never became file names
    // Two pictures, each as a stamped tile and its clean copy.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 4);

    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList kept = QJsonDocument::fromJson(file.readAll()).object().keys();
    // Only the expired entry is gone; entries that cannot be loaded stay in the file. '.' sorts
    // before the digits and letters after them, which gives this order.
    QCOMPARE(kept, (QStringList{"../../x", older, newer, empty, "abc"}));
}

// QImage needs no GUI application, so the test also runs without a display.
QTEST_GUILESS_MAIN(GenerationThreadTest)
#include "tst_generationthread.moc"
