/*
 * Runs the record loader against an image service started by the fixture, and checks what it
 * reports and what it leaves in the cache folder. Records are added under a uid, load() runs a
 * loader thread to its end and gathers its signals into a Run, and pictureRequests() tells which
 * pictures were asked of the service. Service, records and cache folder are shared, so each
 * loading test uses uids and record names of its own. The remaining tests call the file name and
 * type helpers directly.
 */
#include "fixtures.h"
#include "httpclient.h"
#include "imageandwordinit.h"
#include "openconnections.h"
#include "picturewordsfixture.h"
#include "recordcachename.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QUrl>
#include <QtTest>

#include <atomic>

namespace {
// One SendImageinfor signal with its nine arguments in order. load() fills it by position, so the
// fields must stay in step with the signal.
struct Report
{
    QString path;
    QString ask;
    QString answer;
    int id = 0;
    // Total number of records for the uid, not just for this page; 0 in the report for an empty
    // page.
    int all = 0;
    int page = 0;
    // Place on the page, counted from 0 with the newest record first.
    int num = 0;
    int numall = 0;
    // True when the picture was already in the cache folder and needed no download.
    bool cached = false;
};
} // namespace

class ImageAndWordInitTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void reportsOnePageThenFindsItCached();
    void emptyPageReportsNothingToShow();
    void stopDuringThirdDownload();
    void failedDownloadCachesNothing_data();
    void failedDownloadCachesNothing();
    void downloadIsSizeCapped();
    void cacheFileName_data();
    void cacheFileName();
    void hostileNamesStayInsideTheCacheFolder();
    void typeNameFollowsTheContent_data();
    void typeNameFollowsTheContent();

private:
    struct Run
    {
        QList<Report> reports;
        // First argument of each SendSizeButton. A -1 follows if the signal named a page other
        // than the one asked for, which makes the list comparisons fail.
        QList<int> sizeButtons;
        // Places on the page whose card was told to show its loading look; empty when the whole
        // page was cached.
        QList<int> loadingCards;
    };
    Run load(int uid, int page, ImageAndWordInit *loader = nullptr);
    QStringList pictureRequests() const;
    QString picture(const QString &name, int seed);

    PictureWordsFixture m_fixture;
    QString m_cache;
};

// Runs once before the tests; if it fails, Qt Test runs none of them.
void ImageAndWordInitTest::initTestCase()
{
    QVERIFY2(m_fixture.start(), qPrintable(m_fixture.error()));
    m_cache = m_fixture.programFolder() + "/Shengcheng";
    QVERIFY(QDir().mkpath(m_cache));
}

void ImageAndWordInitTest::init()
{
    // Runs before each test and each data row, so request counts start from nothing. Records added
    // earlier stay, as do cached files, which is why a uid or record name must not be reused
    // carelessly.
    m_fixture.services().reset();
}

// The seed sets width and hue, so pictures with different seeds in one test differ in their bytes:
// seed 3 gives 23 x 16 pixels and hue 111. Tests that recognise a picture by its content rely on
// this.
QString ImageAndWordInitTest::picture(const QString &name, int seed)
{
    return Fixtures::makeImage(m_fixture.workPath(name), 20 + seed, 16, QColor::fromHsv((seed * 37) % 360, 200, 220));
}

// Runs the loader for one page and waits up to 60 seconds for its thread to end. A given loader
// keeps what the caller set on it, such as m_pictureCap; with null a fresh one is used.
ImageAndWordInitTest::Run ImageAndWordInitTest::load(int uid, int page, ImageAndWordInit *given)
{
    ImageAndWordInit own;
    ImageAndWordInit *loader = given ? given : &own;
    loader->setParams(m_cache, uid, page);
    loader->m_imageServiceBase = m_fixture.services().base();
    Run run;
    // The spies must be in place before start(). They record in the emitting thread, so their
    // lists are complete once the thread has ended, without running an event loop here.
    QSignalSpy reports(loader, &ImageAndWordInit::SendImageinfor);
    QSignalSpy sizes(loader, &ImageAndWordInit::SendSizeButton);
    QSignalSpy loading(loader, &ImageAndWordInit::ShowZQButton);
    loader->start();
    loader->wait(60000);
    for (const QList<QVariant> &r : reports)
        run.reports << Report{r.at(0).toString(), r.at(1).toString(), r.at(2).toString(), r.at(3).toInt(),
                              r.at(4).toInt(),    r.at(5).toInt(),    r.at(6).toInt(),    r.at(7).toInt(),
                              r.at(8).toBool()};
    for (const QList<QVariant> &s : sizes) {
        run.sizeButtons << s.at(0).toInt();
        if (s.at(1).toInt() != page)
            run.sizeButtons << -1;
    }
    for (const QList<QVariant> &l : loading)
        run.loadingCards << l.at(0).toInt();
    return run;
}

QStringList ImageAndWordInitTest::pictureRequests() const
{
    QStringList paths;
    // The cast is needed because services() is not callable on a const fixture. Requests outside
    // /images/, such as the record queries, are left out of the result.
    for (const QJsonValue &entry : const_cast<PictureWordsFixture &>(m_fixture).services().log()) {
        const QString path = entry.toObject().value("path").toString();
        if (path.startsWith(QLatin1String("/images/")))
            paths << path;
    }
    return paths;
}

// Twelve records at five a page make pages of 5, 5 and 2. With the newest first, page 1 holds r11
// down to r7 and page 3 holds r1 and r0. The second load must give the same paths with no loading
// card and no picture request.
void ImageAndWordInitTest::reportsOnePageThenFindsItCached()
{
    const int uid = 500;
    QList<QByteArray> pictures;
    for (int i = 0; i < 12; ++i) {
        const QString path = picture(QStringLiteral("r%1.png").arg(i), i);
        pictures.prepend(readFile(path)); // the service lists the newest first
        QVERIFY(m_fixture.addRecord(uid, QStringLiteral("r%1_20260101120000").arg(i), "png",
                                    QStringLiteral("line %1_").arg(i), path) > 0);
    }

    const Run first = load(uid, 1);
    QCOMPARE(first.sizeButtons, QList<int>{5});
    QCOMPARE(first.loadingCards, (QList<int>{0, 1, 2, 3, 4}));
    QCOMPARE(first.reports.size(), 5);
    for (int i = 0; i < 5; ++i) {
        const Report &r = first.reports.at(i);
        QCOMPARE(r.num, i);
        QCOMPARE(r.all, 12);
        QCOMPARE(r.numall, 5);
        QCOMPARE(r.page, 1);
        QVERIFY(!r.cached);
        // Place i on page 1 is record 11 - i, so place 0 is r11 and place 4 is r7.
        QCOMPARE(r.ask, QStringLiteral("r%1_20260101120000").arg(11 - i));
        QCOMPARE(r.answer, QStringLiteral("line %1_").arg(11 - i));
        QCOMPARE(r.path, m_cache + QStringLiteral("/r%1_20260101120000.png").arg(11 - i));
        QCOMPARE(readFile(r.path), pictures.at(i));
    }
    QCOMPARE(pictureRequests().size(), 5);

    // Without this the five downloads of the first load would still be counted below.
    m_fixture.services().reset();
    const Run second = load(uid, 1);
    QCOMPARE(second.reports.size(), 5);
    QVERIFY(second.loadingCards.isEmpty());
    for (int i = 0; i < 5; ++i) {
        QVERIFY(second.reports.at(i).cached);
        QCOMPARE(second.reports.at(i).path, first.reports.at(i).path);
    }
    QCOMPARE(pictureRequests(), QStringList());

    // Page 3 holds the last two of twelve.
    const Run third = load(uid, 3);
    QCOMPARE(third.reports.size(), 2);
    QCOMPARE(third.reports.at(1).ask, QStringLiteral("r0_20260101120000"));
    QCOMPARE(third.reports.at(1).page, 3);
}

// The uid has one record, so page 2 lies past the end. The loader still sends one report, with an
// empty path and a total of 0, and the empty path is what tells it from a report about a picture.
void ImageAndWordInitTest::emptyPageReportsNothingToShow()
{
    QVERIFY(m_fixture.addRecord(501, "only_20260101120000", "png", "a_", picture("only.png", 3)) > 0);
    const Run run = load(501, 2);
    QCOMPARE(run.reports.size(), 1);
    QCOMPARE(run.reports.at(0).path, QString());
    QCOMPARE(run.reports.at(0).all, 0);
    QCOMPARE(run.reports.at(0).page, 2);
    QCOMPARE(run.sizeButtons, QList<int>{0});

    // A page query that fails reads as an empty list too.
    QVERIFY(m_fixture.services().fault("/index.php/api/Pelvarin/getImageCaption", 500, 4));
    // Page 1 does hold a record, so the empty report comes from the failed query and not from
    // missing data.
    const Run failed = load(501, 1);
    QCOMPARE(failed.reports.size(), 1);
    QCOMPARE(failed.reports.at(0).path, QString());
}

// A stop takes effect between pictures: the third download, already begun, is finished, cached and
// reported, while the fourth and fifth are not started. The newest come first, so the order is t4,
// t3, t2, t1, t0 and the third is t2.
void ImageAndWordInitTest::stopDuringThirdDownload()
{
    const int uid = 502;
    for (int i = 0; i < 5; ++i) {
        const QString path = picture(QStringLiteral("t%1.png").arg(i), 40 + i);
        QVERIFY(m_fixture.addRecord(uid, QStringLiteral("t%1_20260101120000").arg(i), "png", "x_", path) > 0);
    }
    m_fixture.services().reset();

    ImageAndWordInit loader;
    loader.setParams(m_cache, uid, 1);
    loader.m_imageServiceBase = m_fixture.services().base();
    std::atomic_int loadingShown{0};
    // A direct connection runs the lambda in the loader's thread, hence the atomic. Queued calls
    // would need this thread's event loop, and any still pending after wait() would be missing
    // from the final count.
    connect(&loader, &ImageAndWordInit::ShowZQButton, &loader, [&](int) { ++loadingShown; }, Qt::DirectConnection);
    QSignalSpy reports(&loader, &ImageAndWordInit::SendImageinfor);

    // The third newest record's picture stalls long enough to stop the loader meanwhile.
    QStringList stored = QDir(m_fixture.dataFolder() + "/images").entryList(QDir::Files);
    const QString thirdPicture = m_fixture.workPath("t2.png");
    const QByteArray thirdBytes = readFile(thirdPicture);
    QString thirdPath;
    // The stored names do not tell which record a picture belongs to, so it is found by its bytes,
    // which seeds 40 to 44 make different for each record.
    for (const QString &name : stored)
        if (readFile(m_fixture.dataFolder() + "/images/" + name) == thirdBytes)
            thirdPath = "/images/" + name;
    QVERIFY(!thirdPath.isEmpty());
    // One answer is held back for 5000 ms, which is the time in which stop() has to be called.
    QVERIFY(m_fixture.services().fault(thirdPath, 0, 1, 5000));

    QLoggingCategory::setFilterRules(QStringLiteral("varotesk.aitools.debug=true"));
    loader.start();
    // Three loading cards mean that the loader has come to the third picture; the check after this
    // one waits until it is also connected.
    QTRY_COMPARE_WITH_TIMEOUT(loadingShown.load(), 3, 20000);
    // The third transfer is under way and stalled on the service (the second one has
    // ended, so the one open connection is the third's).
    QTRY_VERIFY_WITH_TIMEOUT(establishedConnectionsTo(m_fixture.services().port()) >= 1, 20000);
    loader.stop();
    // The limit is well above the 5 second stall, because the transfer under way is not cut short
    // by stop().
    QVERIFY(loader.wait(20000));
    QLoggingCategory::setFilterRules(QString());

    QCOMPARE(reports.size(), 3);
    QCOMPARE(reports.at(2).at(6).toInt(), 2);
    QCOMPARE(reports.at(2).at(1).toString(), QStringLiteral("t2_20260101120000"));
    QCOMPARE(readFile(reports.at(2).at(0).toString()), thirdBytes);
    QCOMPARE(loadingShown.load(), 3);
    QVERIFY(!QFileInfo::exists(m_cache + "/t1_20260101120000.png"));
    QVERIFY(!QFileInfo::exists(m_cache + "/t0_20260101120000.png"));
}

// The link column is mostly a key: "stored" and "http" upload a picture, "text" uploads plain text
// under a .png name, an empty link stays empty, and the 404 row's path is appended to the service
// base. A faultStatus of 0 sets no fault.
void ImageAndWordInitTest::failedDownloadCachesNothing_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("faultStatus");
    QTest::addColumn<bool>("cut");

    QTest::newRow("404") << "/images/0123456789abcdef0123456789abcdef.png" << 0 << false;
    QTest::newRow("status 500") << "stored" << 500 << false;
    QTest::newRow("200 cut half-way") << "stored" << 0 << true;
    QTest::newRow("not a picture") << "text" << 0 << false;
    QTest::newRow("plain http") << "http" << 0 << false;
    QTest::newRow("empty link") << "" << 0 << false;
}

void ImageAndWordInitTest::failedDownloadCachesNothing()
{
    QFETCH(QString, link);
    QFETCH(int, faultStatus);
    QFETCH(bool, cut);

    // Static, so the count goes on from row to row: the six rows use uids 601 to 606, each with
    // one record and one cache name of its own.
    static int uid = 600;
    ++uid;
    QString url;
    if (link == "stored" || link == "http") {
        url = m_fixture.upload(picture(QStringLiteral("f%1.png").arg(uid), uid));
        // The picture itself is uploaded and only the scheme changes. The loader has to turn such
        // a link down before it sends any request.
        if (link == "http")
            url.replace(QLatin1String("https://"), QLatin1String("http://"));
    } else if (link == "text") {
        const QString text = m_fixture.workPath("notes.png");
        QVERIFY(writeFile(text, "these bytes are no picture at all"));
        url = m_fixture.upload(text);
    } else if (!link.isEmpty()) {
        url = m_fixture.services().base() + link;
    }
    const QString ask = QStringLiteral("f%1_20260101120000").arg(uid);
    // The record carries the link as given.
    const QJsonObject record{{"answer", "a_"}, {"ask", ask}, {"link", url}, {"typename", "png"}, {"uid", uid}};
    // The record is posted directly because addRecord() starts from a picture file, while these
    // rows need links that are broken or odd.
    HttpClient client;
    int status = 0;
    std::string reply;
    client.post(m_fixture.services().url("//index.php/api/Pelvarin/addImageCaption"),
                QJsonDocument(record).toJson(QJsonDocument::Compact).toStdString(), status, reply,
                {"Content-Type: application/json"}, nullptr, 10, 0);
    QCOMPARE(status, 200);
    // The reset comes before the faults are set so that it cannot undo them. It also drops
    // requests made while preparing the record from the log.
    m_fixture.services().reset();
    if (faultStatus)
        QVERIFY(m_fixture.services().fault(QUrl(url).path(), faultStatus, 1));
    if (cut)
        QVERIFY(m_fixture.services().cutDownload(QUrl(url).path()));

    const Run first = load(uid, 1);
    const QString path = m_cache + "/" + ask + ".png";
    // Reported once, without a picture, so the card leaves its loading look.
    QCOMPARE(first.reports.size(), 1);
    QCOMPARE(first.reports.at(0).path, path);
    QVERIFY(!first.reports.at(0).cached);
    QVERIFY(!QFileInfo::exists(path));
    // Neither a .new file nor a hidden one may remain, so a broken download leaves nothing
    // half-written behind. QDir::Hidden is needed for names with a leading dot to be listed at
    // all.
    QVERIFY(QDir(m_cache).entryList({"*.new", ".*"}, QDir::Files | QDir::Hidden).isEmpty());
    if (link == "http")
        QCOMPARE(pictureRequests(), QStringList()); // never contacted

    // Nothing was cached, so the next load tries again.
    const Run second = load(uid, 1);
    QCOMPARE(second.loadingCards, QList<int>{0});
    // These faults hit one request only, so the second load gets the picture and caches it. The
    // other rows still have a bad link and are left out.
    if (faultStatus || cut) {
        QCOMPARE(second.reports.size(), 1);
        QVERIFY(QFileInfo::exists(path));
        QVERIFY(!QImage(path).isNull());
    }
}

// The cap is inclusive, and its default is 50 * 1024 * 1024 = 52428800 bytes.
void ImageAndWordInitTest::downloadIsSizeCapped()
{
    QCOMPARE(ImageAndWordInit().m_pictureCap, 50LL * 1024 * 1024);

    // A picture one byte over the cap is cut off and never cached; at the cap it is.
    const int uid = 650;
    const QString source = picture("capped.png", 11);
    const qint64 size = QFileInfo(source).size();
    QVERIFY(m_fixture.addRecord(uid, "capped_20260101120000", "png", "a_", source) > 0);
    const QString path = m_cache + "/capped_20260101120000.png";

    ImageAndWordInit over;
    over.m_pictureCap = size - 1;
    // The refused load has to come before the accepted one: with the file already cached, nothing
    // would be downloaded and the cap would not be tested.
    const Run refused = load(uid, 1, &over);
    QCOMPARE(refused.reports.size(), 1);
    QCOMPARE(refused.reports.at(0).path, path);
    QVERIFY(!QFileInfo::exists(path));

    ImageAndWordInit exact;
    exact.m_pictureCap = size;
    const Run cached = load(uid, 1, &exact);
    QCOMPARE(cached.reports.size(), 1);
    QCOMPARE(readFile(path), readFile(source));
}

// Separators, control characters and leading dots each become an underscore, so "../x" gives
// "___x", while the inner dot of "a.b" stays. An empty name becomes "_". The type is lower-cased,
// and one that is not accepted is replaced by jpg as a whole, not cleaned up.
void ImageAndWordInitTest::cacheFileName_data()
{
    QTest::addColumn<QString>("ask");
    QTest::addColumn<QString>("typeName");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "a.b_20260101120000" << "png" << "a.b_20260101120000.png";
    QTest::newRow("upper-case type") << "x" << "JPEG" << "x.jpeg";
    QTest::newRow("../x") << "../x" << "png" << "___x.png";
    QTest::newRow("backslash") << "a\\b" << "bmp" << "a_b.bmp";
    QTest::newRow("dot") << "." << "png" << "_.png";
    QTest::newRow("empty") << "" << "png" << "_.png";
    QTest::newRow("type with a path") << "r" << "png/../../x" << "r.jpg";
    QTest::newRow("unknown type") << "r" << "gif" << "r.jpg";
    QTest::newRow("empty type") << "r" << "" << "r.jpg";
    QTest::newRow("control characters") << "a\nb\tc\x01" << "png" << "a_b_c_.png";
    QTest::newRow("hidden-file name") << ".bashrc" << "png" << "_bashrc.png";
    QTest::newRow("Chinese stays") << QStringLiteral("春天_20260101120000") << "jpg"
                                   << QStringLiteral("春天_20260101120000.jpg");
}

void ImageAndWordInitTest::cacheFileName()
{
    QFETCH(QString, ask);
    QFETCH(QString, typeName);
    QFETCH(QString, expected);
    QCOMPARE(recordCacheFileName(ask, typeName), expected);
    QVERIFY(isInsideCacheFolder(m_cache, recordCachePathIn(m_cache, ask, typeName)));
}

// U+6625 takes three bytes in UTF-8, so 400 of them make 1200 bytes; the limit of 255 counts
// bytes, not characters.
void ImageAndWordInitTest::hostileNamesStayInsideTheCacheFolder()
{
    // Long names are cut to what the file system takes.
    QVERIFY(recordCacheFileName(QString(400, QChar(0x6625)), "png").toUtf8().size() <= 255);
    // Only a direct child counts as inside: a path leading out, the folder itself and a file in a
    // subfolder are all refused.
    QVERIFY(!isInsideCacheFolder(m_cache, m_cache + "/../x.png"));
    QVERIFY(!isInsideCacheFolder(m_cache, m_cache));
    QVERIFY(!isInsideCacheFolder(m_cache, m_cache + "/sub/x.png"));

    const int uid = 700;
    const QList<QPair<QString, QString>> hostile{{"../x", "png"}, {"a\\b", "png"}, {".", "png"},
                                                  {"", "png"},     {"r", "png/../../x"}};
    for (int i = 0; i < hostile.size(); ++i)
        QVERIFY(m_fixture.addRecord(uid, hostile.at(i).first, hostile.at(i).second, "a_",
                                    picture(QStringLiteral("h%1.png").arg(i), 60 + i))
                > 0);
    // Used unchanged, "../x" with type png would land one level above the cache, as x.png in the
    // program folder. Comparing this listing with one taken after the load shows whether anything
    // appeared there.
    const QStringList before = QDir(m_fixture.programFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const Run run = load(uid, 1);
    QCOMPARE(run.reports.size(), 5);
    // By the table in cacheFileName_data(), "." and an empty name both give "_.png", so each
    // reported path is checked and not the number of files.
    for (const Report &r : run.reports) {
        QVERIFY2(isInsideCacheFolder(m_cache, r.path), qPrintable(r.path));
        QVERIFY2(QFileInfo::exists(r.path), qPrintable(r.path));
    }
    QCOMPARE(QDir(m_fixture.programFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QVERIFY(!QFileInfo::exists(m_fixture.workPath("x")));
    QVERIFY(!QFileInfo::exists(m_fixture.workPath("x.png")));
}

// The content decides the type, and the file name matters only for a JPEG: a jpg suffix in either
// case gives jpg, the other suffixes here give jpeg. A GIF, plain text or a missing file gives an
// empty type name.
void ImageAndWordInitTest::typeNameFollowsTheContent_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("format"); // empty: not a picture
    QTest::addColumn<QString>("typeName");

    QTest::newRow("PNG named .png") << "a.png" << QByteArray("PNG") << "png";
    QTest::newRow("PNG named .jpg") << "b.jpg" << QByteArray("PNG") << "png";
    QTest::newRow("JPEG named .jpg") << "c.jpg" << QByteArray("JPEG") << "jpg";
    QTest::newRow("JPEG named .JPG") << "d.JPG" << QByteArray("JPEG") << "jpg";
    QTest::newRow("JPEG named .png") << "e.png" << QByteArray("JPEG") << "jpeg";
    QTest::newRow("JPEG named .jpeg") << "f.jpeg" << QByteArray("JPEG") << "jpeg";
    QTest::newRow("BMP without suffix") << "g" << QByteArray("BMP") << "bmp";
    QTest::newRow("GIF named .png") << "h.png" << QByteArray("GIF") << "";
    QTest::newRow("text named .png") << "i.png" << QByteArray() << "";
    // The word "none" tells the test to create no file, whereas an empty format makes it write
    // plain text.
    QTest::newRow("missing file") << "missing.png" << QByteArray("none") << "";
}

void ImageAndWordInitTest::typeNameFollowsTheContent()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, format);
    QFETCH(QString, typeName);
    const QString folder = m_fixture.workPath("types");
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + "/" + fileName;
    // Clears the path first, so the row for a missing file really finds none there.
    QFile::remove(path);
    if (format.isEmpty()) {
        QVERIFY(writeFile(path, "plain words"));
    } else if (format == "GIF") {
        // Qt has no GIF writer, so the convert command makes this file and must be installed where
        // the test runs.
        QVERIFY(QProcess::execute("convert", {"-size", "12x12", "xc:red", "gif:" + path}) == 0);
    } else if (format != "none") {
        // The format is passed to save() explicitly, which overrides the suffix and lets a row put
        // JPEG content under a .png name.
        QImage picture(12, 12, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(path, format.constData()));
    }
    QCOMPARE(recordTypeName(path), typeName);
}

// The tests use QImage but no widgets or pixmaps, so a QCoreApplication is enough and no display
// is needed.
QTEST_GUILESS_MAIN(ImageAndWordInitTest)
#include "tst_imageandwordinit.moc"
