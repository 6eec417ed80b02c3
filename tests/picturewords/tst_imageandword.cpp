/*
 * Drives real ImageAndWord pages against a local service process and checks what a page shows,
 * what lies in its cache folder and which requests the service logged. The usual path is to add
 * records under a uid, make a page with makePage(), click or start a load, let waitForIdle() run
 * the event loop until the page's threads are done, and then compare. One fixture serves the whole
 * run and its records outlast a test, so the test functions work under different uids. init()
 * clears the service's log and staged behaviour and restores the key pair before each test, and
 * tests also reset the service midway to count only the requests that follow.
 */
#include "fixtures.h"
#include "formshots.h"
#include "imageandword.h"
#include "imageandwordbutton.h"
#include "imageandwordinit.h"
#include "imageandwordthread.h"
#include "noticewindows.h"
#include "openconnections.h"
#include "picturewordsfixture.h"
#include "pngchunks.h"
#include "programfolder.h"
#include "recordcachename.h"
#include "secondstamps.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTextDocument>
#include <QtTest>

#include <memory>

namespace {
const QString kUploadPath = QStringLiteral("/index.php/api/Pelvarin/addImages");
const QString kListPath = QStringLiteral("/index.php/api/Pelvarin/getImageCaption");
const QString kDeletePath = QStringLiteral("/index.php/api/Pelvarin/delImageCaption");
// Both leading slashes belong to the path: the fixture posts its records to the same one, and the
// page's saves are looked up in the log under it.
const QString kSavePath = QStringLiteral("//index.php/api/Pelvarin/addImageCaption");
const QString kVisionPath = QStringLiteral("/");
// Longest time that destroying a page may take while its request hangs. It is far below the stalls
// of 10000 and 20000 it is used with, so a destructor that sat out the request would exceed it.
const qint64 kClosingBoundMs = 3000;

// Pads a file with zero bytes up to size (readers stop at the picture's end).
bool padTo(const QString &path, qint64 size)
{
    QFile file(path);
    // A file already larger than size gives false instead of being cut, since cutting would damage
    // the picture in it.
    return file.open(QIODevice::ReadWrite) && file.size() <= size && file.resize(size);
}
} // namespace

// Qt Test runs the private slots in the order they are declared, initTestCase() once at the start,
// and init() and cleanup() around each test function and each row of its _data slot.
class ImageAndWordTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void constructionMakesFoldersAndCards();
    void pictureCheck_data();
    void pictureCheck();
    void sendShowsTheAnswerAndANewCard();
    void sendWithAHostileFileName();
    void sendNeedsAPictureAndALogin();
    void answerWithoutTextEndsTheWait_data();
    void answerWithoutTextEndsTheWait();
    void secondSendWhileOneRuns();
    void twoSendsOfOneFileNameInOneSecondKeepBoth();
    void sendWithNoFreeRecordNameSaysItFailed();
    void paging_data();
    void paging();
    void newRecordsGrowThePageCount();
    void replacedLoaderIsIgnored();
    void recordClickShowsItAndSendsItsPicture();
    void cardWithoutItsPictureSendsNothing();
    void deleteReloadsAndRemovesTheCachedFile();
    void doubleClickOnACardsCloseButtonDeletesOneRecord();
    void doubleClickAfterACachedRefillDeletesOneRecord();
    void destructionWaitsForLoadersAndRemovesTheTempFolder();
    void doubleClickDuringTheHandOver_data();
    void doubleClickDuringTheHandOver();
    void deletingThePageDuringAStalledRecordQuery();
    void sendDuringASlowFirstPageLoad();
    void refusedRecordLeavesTheCount();
    void hostileLists_data();
    void hostileLists();
    void longNamesKeepTheirOwnCacheFiles();
    void markupInTheAnswerIsShownAsText();
    void screenshots();

private:
    std::unique_ptr<ImageAndWord> makePage(int uid);
    void addRecords(int uid, int count, bool withPictures, const QString &prefix = QStringLiteral("rec"));
    int visibleCards(ImageAndWord &page) const;
    bool waitForIdle(ImageAndWord &page, int ms = 30000);
    // Reads the label whether or not the notice is on screen, so a test that needs the notice to
    // be up checks isVisible() as well.
    QString noticeText() const { return m_lastNotice ? m_lastNotice->ui.label_3->text() : QString(); }

    PictureWordsFixture m_fixture;
    // Notice window of the page under test, set by makePage() or by the test itself. It must not
    // be used once that page is gone, which is why cleanup() clears it.
    ErrorImage *m_lastNotice = nullptr;
};

// When this check fails, Qt Test runs none of the test functions, so they can count on a running
// service.
void ImageAndWordTest::initTestCase()
{
    QVERIFY2(m_fixture.start(), qPrintable(m_fixture.error()));
}

void ImageAndWordTest::init()
{
    // Empties the request log and ends faults and fixed answers an earlier test set up. Saved
    // records stay: tests reset the service and then still load their records.
    m_fixture.services().reset();
    // answerWithoutTextEndsTheWait() overwrites the secret, so the pair the service knows is put
    // back here.
    QVERIFY(m_fixture.writeKeys(PictureWordsFixture::kAccessKeyId, PictureWordsFixture::kSecretAccessKey));
}

void ImageAndWordTest::cleanup()
{
    // Some tests freeze the clock at one moment. Left in place, it would decide the record names
    // of the tests that follow.
    SecondStamps::setClock(nullptr);
    m_lastNotice = nullptr;
}

std::unique_ptr<ImageAndWord> ImageAndWordTest::makePage(int uid)
{
    auto page = std::make_unique<ImageAndWord>();
    // The vision host is a bare host and port, while the image service takes a base URL. Both are
    // set before the page can start a request, so its traffic goes to the local service.
    page->m_visionHost = m_fixture.visionHost();
    page->m_imageServiceBase = m_fixture.services().base();
    m_lastNotice = page->m_notice;
    // What the main window's login hand-over does for a logged-in user.
    ImageAndWord *raw = page.get();
    // A send drops the old token, emits ImageShengCheng and goes on only if a slot has filled the
    // token in again. The plain pointer is captured because the unique_ptr is moved to the caller,
    // and with raw as the context object the connection ends with the page.
    connect(raw, &ImageAndWord::ImageShengCheng, raw, [raw, uid](int) {
        raw->m_token = "token-of-the-test";
        raw->m_uid = uid;
    });
    // Set here too, because loading records needs a login without a send coming first.
    page->m_token = "token-of-the-test";
    page->m_uid = uid;
    return page;
}

// Record 0 is posted first and is therefore the oldest; the highest number is the newest and
// stands on the top card. A failed check returns from this helper only, so the calling test goes
// on, marked as failed.
void ImageAndWordTest::addRecords(int uid, int count, bool withPictures, const QString &prefix)
{
    for (int i = 0; i < count; ++i) {
        QString picture;
        // Width and hue follow i, so the pictures of one call differ in their bytes: i = 2 gives
        // 32 by 20 pixels and hue 100. Tests can then tell which picture a card holds, and the
        // service, which names a picture by its content, keeps them apart.
        if (withPictures)
            picture = Fixtures::makeImage(m_fixture.workPath(QStringLiteral("%1%2-%3.png").arg(prefix).arg(uid).arg(i)),
                                          30 + i, 20, QColor::fromHsv((i * 50) % 360, 180, 230));
        // The time stamp is the same for all records, so only prefix and number tell the names
        // apart. An underscore in the answer stands for a line end: record 0 shows as two lines.
        QVERIFY(m_fixture.addRecord(uid, QStringLiteral("%1%2_20260101120000").arg(prefix).arg(i), "png",
                                    QStringLiteral("第%1行_第二行_").arg(i), picture)
                > 0);
    }
}

int ImageAndWordTest::visibleCards(ImageAndWord &page) const
{
    int visible = 0;
    // Asks isHidden() and not isVisible(), because a child of a page that was never shown is not
    // visible even when its card is in use. The page has five card places.
    for (int i = 0; i < 5; ++i)
        visible += page.cardAt(i)->isHidden() ? 0 : 1;
    return visible;
}

// True once no loader and no vision request of the page runs and their reports arrived.
bool ImageAndWordTest::waitForIdle(ImageAndWord &page, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // A replaced loader is no longer in m_recordLoader but stays a child of the page until it
        // ends, so the children are searched as well. Without that, a late report could arrive
        // after the test has made its checks.
        if (!page.m_recordLoader && !page.m_visionThread && page.findChildren<ImageAndWordInit *>().isEmpty()) {
            // One more stretch of event handling delivers reports that the threads had queued just
            // before they ended.
            QTest::qWait(50);
            return true;
        }
        QTest::qWait(20);
    }
    return false;
}

void ImageAndWordTest::constructionMakesFoldersAndCards()
{
    // Earlier pages may have left this folder, so it is removed first; its presence below then
    // shows that the constructor made it.
    QDir(m_fixture.programFolder() + "/linshi").removeRecursively();
    auto page = makePage(1);
    QVERIFY(QFileInfo(m_fixture.programFolder() + "/Shengcheng").isDir());
    QVERIFY(QFileInfo(m_fixture.programFolder() + "/linshi").isDir());
    QCOMPARE(page->m_cacheFolder, m_fixture.programFolder() + "/Shengcheng");
    QCOMPARE(page->ui.label_5->text(), QStringLiteral("1"));
    QCOMPARE(page->ui.label_7->text(), QStringLiteral("1"));
    // All five card places exist before any record is loaded. Loading fills and shows them and
    // does not create new ones.
    QCOMPARE(page->m_cardLayout->count(), 5);
    // Cards stand in the order of their "data" 4, 3, 2, 1, 0 from the top.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(page->cardAt(i)->property("data").toInt(), 4 - i);
    QVERIFY(page->ui.label_2->isHidden());
    QCOMPARE(page->windowTitle(), QStringLiteral("ImageAndWord"));
    QSignalSpy login(page.get(), &ImageAndWord::SendDenglu);
    QTest::mouseClick(page->ui.pushButton_5, Qt::LeftButton);
    QCOMPARE(login.count(), 1);
}

void ImageAndWordTest::pictureCheck_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("notice"); // empty: passes

    // Together the rows fix the limits: sides from 10 to 6000 pixels, at most 5,242,880 bytes, and
    // PNG or JPEG judged by content and not by the file's extension. A file that is no picture at
    // all is expected to be reported as too small, not as a wrong format.
    QTest::newRow("PNG named .jpg passes") << "png as jpg" << "";
    QTest::newRow("JPEG named .png passes") << "jpeg as png" << "";
    QTest::newRow("GIF named .jpg") << "gif as jpg" << "格式错误!";
    QTest::newRow("WebP") << "webp" << "格式错误!";
    QTest::newRow("text named .jpg") << "text as jpg" << "文件过小!";
    QTest::newRow("6000 by 10 and exactly 5,242,880 bytes passes") << "6000x10 5MiB" << "";
    QTest::newRow("one byte more") << "6000x10 5MiB+1" << "文件过大!";
    QTest::newRow("6001 wide") << "6001x10" << "文件过大!";
    QTest::newRow("header claims 20000 a side") << "huge header" << "文件过大!";
    QTest::newRow("9 high") << "20x9" << "文件过小!";
    QTest::newRow("hostile name passes") << "hostile" << "";
}

void ImageAndWordTest::pictureCheck()
{
    QFETCH(QString, kind);
    QFETCH(QString, notice);

    const QString folder = m_fixture.workPath("check");
    // Rows share file names such as x.jpg, so each starts with an empty folder and cannot pick up
    // the file of the row before.
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    QString path;
    if (kind == "png as jpg") {
        path = folder + "/x.jpg";
        QVERIFY(QImage(40, 30, QImage::Format_RGB32).save(path, "PNG"));
    } else if (kind == "jpeg as png") {
        path = folder + "/x.png";
        QVERIFY(QImage(40, 30, QImage::Format_RGB32).save(path, "JPEG"));
    } else if (kind == "gif as jpg") {
        path = folder + "/x.jpg";
        // Qt reads GIF but does not write it, so the external program convert makes this file and
        // has to be installed where the tests run. The gif: prefix sets the format against the
        // .jpg name.
        QVERIFY(QProcess::execute("convert", {"-size", "40x30", "xc:red", "gif:" + path}) == 0);
    } else if (kind == "webp") {
        path = folder + "/x.webp";
        QVERIFY(QImage(40, 30, QImage::Format_RGB32).save(path, "WEBP"));
    } else if (kind == "text as jpg") {
        path = folder + "/x.jpg";
        QVERIFY(writeFile(path, "not a picture"));
    } else if (kind.startsWith("6000x10 5MiB")) {
        path = Fixtures::makeImage(folder + "/wide.png", 6000, 10);
        // 5242880 is 5 * 1024 * 1024, the largest size that passes; the other row pads to 5242881.
        // The picture itself is small, so the file size alone decides.
        QVERIFY(padTo(path, 5242880 + (kind.endsWith("+1") ? 1 : 0)));
    } else if (kind == "6001x10") {
        path = Fixtures::makeImage(folder + "/wider.png", 6001, 10);
    } else if (kind == "huge header") {
        // A real PNG header that claims 20000 x 20000, with no pixels behind it.
        QByteArray patched = readFile(Fixtures::makeImage(folder + "/small.png", 10, 10));
        // 0x4e20 is 20000, stored high byte first as PNG requires. Width starts at byte 16 and
        // height at byte 20, after the 8-byte signature and the chunk's length and type of 4 bytes
        // each.
        const QByteArray side = QByteArray::fromHex("00004e20");
        patched.replace(16, 4, side);
        patched.replace(20, 4, side);
        // The IHDR chunk's CRC covers its type and data (bytes 12 to 28).
        const quint32 crc = PngChunks::crc32(patched.mid(12, 17));
        // The checksum is stored high byte first too: i = 0 shifts by 24 and writes the top byte
        // at 29, i = 3 shifts by 0 and writes the lowest at 32. With a stale checksum the header
        // would count as damaged and its size would not be what the test measures.
        for (int i = 0; i < 4; ++i)
            patched[29 + i] = char((crc >> (24 - 8 * i)) & 0xff);
        path = folder + "/huge.png";
        QVERIFY(writeFile(path, patched));
    } else if (kind == "20x9") {
        path = Fixtures::makeImage(folder + "/low.png", 20, 9);
    } else if (kind == "hostile") {
        path = Fixtures::makeImage(folder + "/-[a]*?%@~\nb.png", 40, 30);
    }
    QVERIFY(!path.isEmpty());

    auto page = makePage(2);
    // A marker: a refused picture must leave the earlier choice as it was, and an accepted one
    // must replace it.
    page->m_chosenPath = "before";
    page->setChosenImage(path);
    if (notice.isEmpty()) {
        QVERIFY(!m_lastNotice->isVisible());
        QCOMPARE(page->m_chosenPath, path);
        // The path is compared in its escaped form, because a tooltip can be taken for rich text
        // and a file name may hold markup characters.
        QCOMPARE(page->ui.label_4->toolTip(), Qt::convertFromPlainText(path));
        QVERIFY(page->ui.label_8->isHidden());
        QVERIFY(!page->ui.label->pixmap(Qt::ReturnByValue).isNull());
    } else {
        QVERIFY(m_lastNotice->isVisible());
        QCOMPARE(noticeText(), notice);
        QCOMPARE(page->m_chosenPath, QStringLiteral("before"));
        QVERIFY(page->ui.label_4->text().isEmpty());
        m_lastNotice->hide();
    }
}

void ImageAndWordTest::sendShowsTheAnswerAndANewCard()
{
    const int uid = 301;
    auto page = makePage(uid);
    const QString picture = Fixtures::makeImage(m_fixture.workPath("send.png"), 80, 40);
    page->setChosenImage(picture);
    QSignalSpy asked(page.get(), &ImageAndWord::ImageShengCheng);
    // The click returns as soon as the thread is started. The page learns of the thread's results
    // through the event loop, so the checks up to waitForIdle() see the waiting state.
    QTest::mouseClick(page->ui.pushButton_2, Qt::LeftButton);
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.first().at(0).toInt(), 2);
    QVERIFY(page->m_visionThread);
    QVERIFY(!page->ui.label_2->isHidden());
    QCOMPARE(page->m_visionThread->objectName(), QStringLiteral("WorkerThread-imageandwordthread"));
    QVERIFY(waitForIdle(*page));

    QVERIFY(page->ui.label_2->isHidden());
    // These are the lines the service gives unless a test sets others. The card below keeps the
    // same text with an underscore after each line.
    QCOMPARE(page->ui.textBrowser->toPlainText().trimmed(), QStringLiteral("春风拂面百花开\n碧水青山映日来"));
    QVERIFY(!m_lastNotice->isVisible());
    // The new record stands on top with the page's own copy of the picture.
    ImageAndWordButton *top = page->cardAt(0);
    QVERIFY(!top->isHidden());
    // The cached copy is named after the picture's base name, an underscore and the time of the
    // send, followed by the picture's type.
    QVERIFY(top->m_path.startsWith(page->m_cacheFolder + "/send_"));
    QVERIFY(top->m_path.endsWith(".png"));
    QCOMPARE(readFile(top->m_path), readFile(picture));
    QCOMPARE(top->m_answer, QStringLiteral("春风拂面百花开_碧水青山映日来_"));
    QVERIFY(top->m_id > 0);
    QCOMPARE(page->ui.label_5->text(), QStringLiteral("1"));

    // The loader later finds that copy under the same name and fetches nothing.
    m_fixture.services().reset();
    page->startRecordLoad();
    QVERIFY(waitForIdle(*page));
    QCOMPARE(page->cardAt(0)->m_path, top->m_path);
    // The log was emptied before the load, so a request below /images/ could only come from
    // fetching a picture that is already in the cache.
    for (const QJsonValue &entry : m_fixture.services().log())
        QVERIFY(!entry.toObject().value("path").toString().startsWith("/images/"));
}

void ImageAndWordTest::sendWithAHostileFileName()
{
    // The ask keeps the name as it is; the cached copy is one plain name in the cache.
    const QString folder = m_fixture.workPath("-odd [dir]");
    QVERIFY(QDir().mkpath(folder));
    const QString picture = Fixtures::makeImage(folder + "/-..[a]*?%@~\nb.c.png", 40, 40);
    QVERIFY(!picture.isEmpty());
    auto page = makePage(305);
    page->setChosenImage(picture);
    QCOMPARE(page->m_chosenPath, picture);
    QTest::mouseClick(page->ui.pushButton_2, Qt::LeftButton);
    QVERIFY(waitForIdle(*page));
    ImageAndWordButton *top = page->cardAt(0);
    QVERIFY(!top->isHidden());
    // A card put in by the send itself carries no question; a load fills it from the list, as
    // sendDuringASlowFirstPageLoad() shows.
    QVERIFY2(top->m_question.isEmpty(), qPrintable(top->m_question));
    QCOMPARE(QFileInfo(top->m_path).absolutePath(), page->m_cacheFolder);
    // In the cached name the line break has become an underscore, while the other characters stay.
    // Only the last extension is split off, so "b.c" remains whole.
    QVERIFY2(QFileInfo(top->m_path).fileName().startsWith("-..[a]*?%@~_b.c_"), qPrintable(top->m_path));
    QCOMPARE(readFile(top->m_path), readFile(picture));
    const QJsonArray records = m_fixture.services().log("//index.php/api/Pelvarin/addImageCaption");
    QCOMPARE(records.size(), 1);
    // The log holds the request body as JSON text, where the line break of the name is written as
    // a backslash and an n.
    const QString askField = QStringLiteral("\"ask\":\"-..[a]*?%@~\\nb.c_");
    QVERIFY(records.at(0).toObject().value("body").toString().contains(askField));
}

void ImageAndWordTest::sendNeedsAPictureAndALogin()
{
    auto page = makePage(302);
    // The page has a login but no picture, so the picture is what the notice is about.
    QTest::mouseClick(page->ui.pushButton_2, Qt::LeftButton);
    QVERIFY(m_lastNotice->isVisible());
    QCOMPARE(noticeText(), QStringLiteral("图片不能为空!"));
    m_lastNotice->hide();

    // Nobody logs in: the hand-over leaves the token empty and nothing starts.
    auto loggedOut = std::make_unique<ImageAndWord>();
    loggedOut->m_visionHost = m_fixture.visionHost();
    // The old token must not be reused. This page was made without makePage(), so nothing is
    // connected to ImageShengCheng, the token stays empty and the send ends silently.
    loggedOut->m_token = "stale";
    loggedOut->setChosenImage(Fixtures::makeImage(m_fixture.workPath("nobody.png"), 40, 40));
    QTest::mouseClick(loggedOut->ui.pushButton_2, Qt::LeftButton);
    QVERIFY(loggedOut->m_token.empty());
    QVERIFY(!loggedOut->m_visionThread);
    QVERIFY(loggedOut->ui.label_2->isHidden());
    QVERIFY(!loggedOut->m_notice->isVisible());
    // A request sent by mistake would come from another thread, so it gets a moment to reach the
    // log before the log is counted.
    QTest::qWait(100);
    QCOMPARE(m_fixture.services().log("/").size(), 0);
}

void ImageAndWordTest::answerWithoutTextEndsTheWait_data()
{
    // Number of uploads expected in the log. It also tells whether a record is saved, since the
    // page uploads the picture on the way to saving one.
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("uploads");

    // The answer holds no lines; the record is saved all the same.
    QTest::newRow("refused signature") << "refused" << 1;
    QTest::newRow("no poems") << "no poems" << 1;
    // No answer at all: nothing is uploaded or saved.
    QTest::newRow("answer not JSON") << "not json" << 0;
}

void ImageAndWordTest::answerWithoutTextEndsTheWait()
{
    QFETCH(QString, scenario);
    QFETCH(int, uploads);
    // Only the program's side of the key pair changes, so its signature no longer matches what the
    // service works out. The wrong secret has the usual 60 characters, which leaves its value as
    // the only difference.
    if (scenario == "refused")
        QVERIFY(m_fixture.writeKeys(PictureWordsFixture::kAccessKeyId, QString(60, QLatin1Char('Q'))));
    else if (scenario == "no poems")
        QVERIFY(m_fixture.services().setPoems({}));
    else
        QVERIFY(m_fixture.services().answer("/", 200, "not json at all", "text/plain"));

    auto page = makePage(303);
    page->setChosenImage(Fixtures::makeImage(m_fixture.workPath("refused.png"), 40, 40));
    // Kept to show that a send without a saved record does not touch the cards.
    const QString before = page->cardAt(0)->m_path;
    QTest::mouseClick(page->ui.pushButton_2, Qt::LeftButton);
    QVERIFY(!page->ui.label_2->isHidden());
    QVERIFY(waitForIdle(*page));
    // The waiting sign has to go on failure as well, or the page would look busy for good.
    QVERIFY(page->ui.label_2->isHidden());
    QVERIFY(m_lastNotice->isVisible());
    QCOMPARE(noticeText(), QStringLiteral("生成失败，请重试"));
    QVERIFY(page->ui.textBrowser->toPlainText().isEmpty());
    QCOMPARE(m_fixture.services().log(kUploadPath).size(), uploads);
    // A saved record still gets its card; without one the cards stay as they were.
    if (uploads > 0)
        QVERIFY(!page->cardAt(0)->isHidden());
    else
        QCOMPARE(page->cardAt(0)->m_path, before);
    m_lastNotice->hide();
}

void ImageAndWordTest::secondSendWhileOneRuns()
{
    auto page = makePage(304);
    page->setChosenImage(Fixtures::makeImage(m_fixture.workPath("twice.png"), 40, 40));
    // The slowed answer keeps the first request at work while the second click arrives.
    QVERIFY(m_fixture.services().fault("/", 0, 1, 800));
    QTest::mouseClick(page->ui.pushButton_2, Qt::LeftButton);
    ImageAndWordThread *running = page->m_visionThread;
    QVERIFY(running);
    QTest::mouseClick(page->ui.pushButton_2, Qt::LeftButton);
    QCOMPARE(page->m_visionThread, running);
    // A click that finds a thread at work leaves the signals of pushButton blocked until that
    // request ends. A press during the hand-over, before a thread exists, does not;
    // doubleClickDuringTheHandOver() checks that.
    QVERIFY(page->ui.pushButton->signalsBlocked());
    QVERIFY(waitForIdle(*page));
    QVERIFY(!page->ui.pushButton->signalsBlocked());
    QCOMPARE(m_fixture.services().log("/").size(), 1);
    QCOMPARE(m_fixture.services().log(kUploadPath).size(), 1);
}

// A/photo.png, then B/photo.png, with the clock standing still: two records with names
// and cached pictures of their own, before and after a reload, and one delete leaves the
// other's picture.
void ImageAndWordTest::twoSendsOfOneFileNameInOneSecondKeepBoth()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The lambda holds its own copy of now, so each reading gives the same second and the two
    // sends compete for one name.
    SecondStamps::setClock([now] { return now; });
    const int uid = 306;
    auto page = makePage(uid);
    page->startRecordLoad(); // no records yet
    QVERIFY(waitForIdle(*page));
    QStringList pictures;
    for (const QString folder : {"A", "B"}) {
        QVERIFY(QDir().mkpath(m_fixture.workPath(folder)));
        // The two files share their name but differ in width and colour, so comparing bytes shows
        // which picture a card really has.
        pictures << Fixtures::makeImage(m_fixture.workPath(folder + "/photo.png"), folder == "A" ? 40 : 60, 30,
                                        folder == "A" ? Qt::red : Qt::blue);
        page->setChosenImage(pictures.last());
        QTest::mouseClick(page->ui.pushButton_2, Qt::LeftButton);
        QVERIFY(waitForIdle(*page));
    }
    // The first send takes the current second. The second finds that name taken and moves on by
    // one: after photo_20310501080000 comes photo_20310501080001.
    const QStringList asks{"photo_" + now.toString("yyyyMMddHHmmss"), "photo_" + now.addSecs(1).toString("yyyyMMddHHmmss")};
    const QJsonArray saved = m_fixture.services().log(kSavePath);
    QCOMPARE(saved.size(), 2);
    for (int i = 0; i < 2; ++i)
        QVERIFY(saved.at(i).toObject().value("body").toString().contains("\"ask\":\"" + asks.at(i) + "\""));

    // Newest on top, each card with its own picture.
    const auto checkCards = [&] {
        QCOMPARE(visibleCards(*page), 2);
        for (int i = 0; i < 2; ++i) {
            // i counts the sends from the oldest, the cards count from the newest: send 0 is on
            // card 1, send 1 on card 0.
            ImageAndWordButton *card = page->cardAt(1 - i);
            QCOMPARE(card->m_path, recordCachePathIn(page->m_cacheFolder, asks.at(i), "png"));
            QCOMPARE(readFile(card->m_path), readFile(pictures.at(i)));
        }
    };
    checkCards();
    QVERIFY(page->cardAt(0)->m_id != page->cardAt(1)->m_id);
    // Until now the cards came from the sends. After this load they come from the service's list
    // and must lead to the same cached files.
    page->startRecordLoad();
    QVERIFY(waitForIdle(*page));
    checkCards();

    // Card 1 is the older record. Its path is copied because the reload after the delete moves
    // that record up to card 0.
    const QString kept = page->cardAt(1)->m_path;
    QTest::mouseClick(page->cardAt(0)->ui.pushButton, Qt::LeftButton);
    QVERIFY(waitForIdle(*page));
    QCOMPARE(visibleCards(*page), 1);
    QVERIFY(QFileInfo::exists(kept));
    QCOMPARE(page->cardAt(0)->m_path, kept);
}

// Every second within reach names a cached picture of this file name: the send saves no
// record and says it failed, instead of searching on.
void ImageAndWordTest::sendWithNoFreeRecordNameSaysItFailed()
{
    const QDateTime now = QDateTime(QDate(2031, 5, 1), QTime(8, 0));
    SecondStamps::setClock([now] { return now; });
    const int uid = 307;
    auto page = makePage(uid);
    page->startRecordLoad(); // no records yet
    QVERIFY(waitForIdle(*page));
    // Takes each name the send could choose, from full_20310501080000 onward one second at a time.
    // The names go through recordCachePathIn(), so the files lie exactly where the page looks for
    // its own.
    for (int i = 0; i < SecondStamps::kMostSecondsAhead; ++i) {
        const QString ask = "full_" + now.addSecs(i).toString("yyyyMMddHHmmss");
        QVERIFY(writeFile(recordCachePathIn(page->m_cacheFolder, ask, "png"), "earlier"));
    }
    page->setChosenImage(Fixtures::makeImage(m_fixture.workPath("full.png"), 40, 40));
    QTest::mouseClick(page->ui.pushButton_2, Qt::LeftButton);
    // The send is not turned down at the click: a thread starts, and the failure shows only once
    // it is at work.
    QVERIFY(page->m_visionThread);
    QVERIFY(waitForIdle(*page));

    QCOMPARE(m_fixture.services().log(kSavePath).size(), 0);
    QVERIFY(m_lastNotice->isVisible());
    QCOMPARE(noticeText(), QStringLiteral("生成失败，请重试"));
    QVERIFY(page->ui.label_2->isHidden());
    QCOMPARE(visibleCards(*page), 0);
    m_lastNotice->hide();
}

void ImageAndWordTest::paging_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("pages");

    // The page count is the record count divided by 5 and rounded up: 5 gives 1, 6 gives 2 and 11
    // gives 3.
    QTest::newRow("5 records: one page") << 5 << 1;
    QTest::newRow("6 records: two pages") << 6 << 2;
    QTest::newRow("11 records: three pages") << 11 << 3;
}

void ImageAndWordTest::paging()
{
    QFETCH(int, count);
    QFETCH(int, pages);
    // Each row needs a uid of its own (405, 406 and 411), since records of the earlier rows are
    // still on the service.
    const int uid = 400 + count;
    addRecords(uid, count, false);

    auto page = makePage(uid);
    page->startRecordLoad();
    // Read before any events are handled, while the loader is sure to be there. A load started by
    // startRecordLoad() has another thread name than one started by turning the page.
    QCOMPARE(page->m_recordLoader->objectName(), QStringLiteral("WorkerThread-jiu"));
    QVERIFY(waitForIdle(*page));
    QCOMPARE(page->ui.label_7->text(), QString::number(pages));
    QCOMPARE(visibleCards(*page), qMin(5, count));

    // This button goes towards the newer records. On page 1 it only raises a notice.
    QTest::mouseClick(page->ui.pushButton_3, Qt::LeftButton);
    QCOMPARE(noticeText(), QStringLiteral("已经是最新的一页!"));
    m_lastNotice->hide();

    for (int p = 2; p <= pages; ++p) {
        QTest::mouseClick(page->ui.pushButton_4, Qt::LeftButton);
        QCOMPARE(page->m_recordLoader->objectName(), QStringLiteral("WorkerThread-xin"));
        QVERIFY(waitForIdle(*page));
        QCOMPARE(page->ui.label_5->text(), QString::number(p));
        // Records left after the earlier pages, at most five: with 11 records, page 2 shows 5 and
        // page 3 shows 11 - 10 = 1.
        QCOMPARE(visibleCards(*page), qMin(5, count - 5 * (p - 1)));
        QVERIFY(!m_lastNotice->isVisible());
    }
    // The oldest record closes the last page.
    QCOMPARE(page->cardAt(visibleCards(*page) - 1)->m_question, QStringLiteral("rec0_20260101120000"));
    QTest::mouseClick(page->ui.pushButton_4, Qt::LeftButton);
    QCOMPARE(noticeText(), QStringLiteral("已经是最后的一页!"));
    QCOMPARE(page->ui.label_5->text(), QString::number(pages));
    m_lastNotice->hide();

    // One page back from the last is a full page in each row that gets here.
    if (pages > 1) {
        QTest::mouseClick(page->ui.pushButton_3, Qt::LeftButton);
        QVERIFY(waitForIdle(*page));
        QCOMPARE(page->ui.label_5->text(), QString::number(pages - 1));
        QCOMPARE(visibleCards(*page), 5);
    }
}

void ImageAndWordTest::newRecordsGrowThePageCount()
{
    // Four records, then two sends: the second send opens a second page. The clock
    // stands still, so each send's record takes the next second's name.
    const QDateTime now = QDateTime(QDate(2031, 6, 1), QTime(8, 0));
    SecondStamps::setClock([now] { return now; });
    const int uid = 420;
    addRecords(uid, 4, false);
    auto page = makePage(uid);
    page->startRecordLoad();
    QVERIFY(waitForIdle(*page));
    QCOMPARE(visibleCards(*page), 4);
    page->setChosenImage(Fixtures::makeImage(m_fixture.workPath("grow.png"), 40, 40));
    // The fifth record still fits on page 1. The sixth, from the next send of the same picture,
    // makes a second page, and the count has to follow without a reload.
    QTest::mouseClick(page->ui.pushButton_2, Qt::LeftButton);
    QVERIFY(waitForIdle(*page));
    QCOMPARE(visibleCards(*page), 5);
    QCOMPARE(page->ui.label_7->text(), QStringLiteral("1"));
    QTest::mouseClick(page->ui.pushButton_2, Qt::LeftButton);
    QVERIFY(waitForIdle(*page));
    QCOMPARE(page->ui.label_7->text(), QStringLiteral("2"));

    // The second page is reachable without a reload and holds the oldest record.
    QTest::mouseClick(page->ui.pushButton_4, Qt::LeftButton);
    QVERIFY(waitForIdle(*page));
    QCOMPARE(page->ui.label_5->text(), QStringLiteral("2"));
    QCOMPARE(visibleCards(*page), 1);
    QCOMPARE(page->cardAt(0)->m_question, QStringLiteral("rec0_20260101120000"));

    // A send while page 2 is shown reloads page 2 instead of inserting a card.
    m_fixture.services().reset();
    QTest::mouseClick(page->ui.pushButton_2, Qt::LeftButton);
    QVERIFY(waitForIdle(*page));
    QCOMPARE(page->ui.label_5->text(), QStringLiteral("2"));
    // The one list query is the sign of a reload. With seven records by now, page 2 holds the two
    // oldest.
    QCOMPARE(m_fixture.services().log(kListPath).size(), 1);
    QCOMPARE(visibleCards(*page), 2);
    QCOMPARE(page->ui.label_7->text(), QStringLiteral("2"));
    const QJsonArray saved = m_fixture.services().log(kSavePath);
    QCOMPARE(saved.size(), 1);
    // The first two sends took seconds 0 and 1, and their pictures are still cached, so the third
    // is named grow_20310601080002.
    QVERIFY(saved.at(0).toObject().value("body").toString().contains(
        "\"ask\":\"grow_" + now.addSecs(2).toString("yyyyMMddHHmmss") + "\""));
}

void ImageAndWordTest::replacedLoaderIsIgnored()
{
    const int uid = 430;
    addRecords(uid, 11, false);
    auto page = makePage(uid);
    page->startRecordLoad();
    QVERIFY(waitForIdle(*page));

    // Page 2's query stalls; page 3 answers first. Page 2's late reports are dropped.
    QVERIFY(m_fixture.services().fault(kListPath, 0, 1, 1200));
    QTest::mouseClick(page->ui.pushButton_4, Qt::LeftButton);
    ImageAndWordInit *first = page->m_recordLoader;
    QTest::mouseClick(page->ui.pushButton_4, Qt::LeftButton);
    // The second click replaces the loader and moves the page number at once, without waiting for
    // an answer.
    QVERIFY(page->m_recordLoader != first);
    QCOMPARE(page->ui.label_5->text(), QStringLiteral("3"));
    // Also waits for the replaced loader, which is still a child of the page. Its late reports
    // have thus had their chance to arrive before the cards are checked.
    QVERIFY(waitForIdle(*page));
    // Page 3 of 11 records holds one. Had page 2's late answer been accepted, five cards would
    // show here.
    QCOMPARE(visibleCards(*page), 1);
    QCOMPARE(page->cardAt(0)->m_question, QStringLiteral("rec0_20260101120000"));
    QCOMPARE(page->ui.label_7->text(), QStringLiteral("3"));
}

void ImageAndWordTest::recordClickShowsItAndSendsItsPicture()
{
    const int uid = 440;
    addRecords(uid, 2, true, "click");
    auto page = makePage(uid);
    page->startRecordLoad();
    QVERIFY(waitForIdle(*page));
    // With two records, card 1 is record 0, so the text shown below is that of number 0.
    ImageAndWordButton *card = page->cardAt(1);
    QVERIFY(!card->isHidden());
    page->show();
    QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, QPoint(120, 50));
    QCOMPARE(page->m_chosenPath, card->m_path);
    QCOMPARE(page->ui.label_4->toolTip(), Qt::convertFromPlainText(card->m_path));
    QCOMPARE(page->ui.textBrowser->toPlainText(), QStringLiteral("第0行\n第二行\n"));
    QVERIFY(page->ui.label_8->isHidden());

    m_fixture.services().reset();
    QTest::mouseClick(page->ui.pushButton_2, Qt::LeftButton);
    QVERIFY(waitForIdle(*page));
    const QJsonArray uploads = m_fixture.services().log(kUploadPath);
    QCOMPARE(uploads.size(), 1);
    // The hash in the log shows that the bytes sent are those of the clicked card's cached file,
    // not just that something was uploaded.
    QCOMPARE(uploads.at(0).toObject().value("files").toArray().at(0).toObject().value("sha256").toString(),
             QString::fromLatin1(QCryptographicHash::hash(readFile(card->m_path), QCryptographicHash::Sha256).toHex()));
}

void ImageAndWordTest::cardWithoutItsPictureSendsNothing()
{
    const int uid = 445;
    addRecords(uid, 1, false, "nopic"); // its link leads nowhere
    auto page = makePage(uid);
    page->show();
    page->startRecordLoad();
    QVERIFY(waitForIdle(*page));
    ImageAndWordButton *card = page->cardAt(0);
    // A record whose picture could not be fetched still gets its card, with a path at which no
    // file exists.
    QVERIFY(!card->isHidden());
    QVERIFY(!QFileInfo::exists(card->m_path));

    // A picture on show before: the click leaves none of it.
    page->setChosenImage(Fixtures::makeImage(m_fixture.workPath("before.png"), 40, 40));
    QVERIFY(page->ui.label_8->isHidden());
    QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, QPoint(120, 50));
    // The click drops the picture chosen before along with its preview. Otherwise the next send
    // would pair an old picture with this record's text; instead it reports that there is none.
    QVERIFY(page->ui.label->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(!page->ui.label_8->isHidden());
    QCOMPARE(page->ui.label_4->text(), QString());
    QCOMPARE(page->ui.textBrowser->toPlainText(), QStringLiteral("第0行\n第二行\n"));

    m_fixture.services().reset();
    QTest::mouseClick(page->ui.pushButton_2, Qt::LeftButton);
    QVERIFY(m_lastNotice->isVisible());
    QCOMPARE(noticeText(), QStringLiteral("图片不能为空!"));
    QVERIFY(!page->m_visionThread);
    QCOMPARE(m_fixture.services().log().size(), 0);
}

void ImageAndWordTest::deleteReloadsAndRemovesTheCachedFile()
{
    const int uid = 450;
    // Six records put exactly one, the oldest, on page 2, so deleting it leaves that page empty.
    addRecords(uid, 6, true, "del");
    auto page = makePage(uid);
    page->startRecordLoad();
    QVERIFY(waitForIdle(*page));
    QTest::mouseClick(page->ui.pushButton_4, Qt::LeftButton);
    QVERIFY(waitForIdle(*page));
    QCOMPARE(visibleCards(*page), 1);

    // The only record of the last page: back to page 1, the file goes.
    ImageAndWordButton *last = page->cardAt(0);
    // Path and id are copied before the click, because the reload reuses the same card objects for
    // other records.
    const QString cached = last->m_path;
    const int lastId = last->m_id;
    QVERIFY(QFileInfo::exists(cached));
    m_fixture.services().reset();
    QTest::mouseClick(last->ui.pushButton, Qt::LeftButton);
    QVERIFY(waitForIdle(*page));
    QVERIFY(!QFileInfo::exists(cached));
    const QJsonArray deletes = m_fixture.services().log(kDeletePath);
    QCOMPARE(deletes.size(), 1);
    // The body is compared as text, so key order, spacing and the id as a bare number are all
    // fixed by this check.
    QCOMPARE(deletes.at(0).toObject().value("body").toString(),
             QStringLiteral(R"({"id":%1,"uid":450})").arg(lastId));
    QCOMPARE(deletes.at(0).toObject().value("status").toInt(), 200);
    QCOMPARE(page->ui.label_5->text(), QStringLiteral("1"));
    QCOMPARE(page->ui.label_7->text(), QStringLiteral("1"));
    QCOMPARE(visibleCards(*page), 5);

    // On page 1 the page is reloaded and the next record moves up.
    const QString topCached = page->cardAt(0)->m_path;
    QTest::mouseClick(page->cardAt(0)->ui.pushButton, Qt::LeftButton);
    QVERIFY(waitForIdle(*page));
    QVERIFY(!QFileInfo::exists(topCached));
    QCOMPARE(visibleCards(*page), 4);
    // del0 went with the last page and del5 with the click above, so four records remain and del4
    // is the newest.
    QCOMPARE(page->cardAt(0)->m_question, QStringLiteral("del4_20260101120000"));

    // A path outside the cache folder is never removed.
    const QString outside = m_fixture.workPath("keep.png");
    QVERIFY(writeFile(outside, "keep"));
    // Called directly, because the cards here hold paths inside the cache folder and a click would
    // not bring an outside path to the delete.
    page->dealShanChu(outside, 999999);
    QVERIFY(waitForIdle(*page));
    QVERIFY(QFileInfo::exists(outside));
}

// The delete blocks the page, and its reload refills the top card from the cache before
// the second click of a double click arrives: that click must not delete the next record.
void ImageAndWordTest::doubleClickOnACardsCloseButtonDeletesOneRecord()
{
    const int uid = 455;
    addRecords(uid, 6, true, "dbl");
    auto page = makePage(uid);
    page->show();
    page->startRecordLoad();
    QVERIFY(waitForIdle(*page));
    ImageAndWordButton *top = page->cardAt(0);
    QCOMPARE(top->m_question, QStringLiteral("dbl5_20260101120000"));
    // The same card object shows the next record after the reload, so the id of the deleted one is
    // kept for the check of the request body.
    const int deletedId = top->m_id;

    // The oldest record moves onto page 1 uncached: its slow picture keeps the reload at
    // work while the top card already shows the next record.
    m_fixture.services().reset();
    const QByteArray oldest = readFile(m_fixture.workPath(QStringLiteral("dbl%1-0.png").arg(uid)));
    // The service names a picture by the first 32 hex digits of its SHA-256. Working the name out
    // here lets the test slow down this one picture.
    const QString oldestPicture = QStringLiteral("/images/%1.png")
        .arg(QString::fromLatin1(QCryptographicHash::hash(oldest, QCryptographicHash::Sha256).toHex().left(32)));
    QVERIFY(m_fixture.services().stall(oldestPicture, 2000));
    QTest::mouseClick(top->ui.pushButton, Qt::LeftButton);
    // Waits for the moment in between: the top card is refilled from the cache while the loader is
    // still busy with the slow picture. The next check makes sure that the loader is indeed
    // running.
    QTRY_VERIFY_WITH_TIMEOUT(!top->isHidden() && top->m_question == QStringLiteral("dbl4_20260101120000"), 15000);
    QVERIFY(page->m_recordLoader);
    QTest::mouseClick(top->ui.pushButton, Qt::LeftButton);
    QVERIFY(waitForIdle(*page));

    const QJsonArray deletes = m_fixture.services().log(kDeletePath);
    QCOMPARE(deletes.size(), 1);
    QCOMPARE(deletes.at(0).toObject().value("body").toString(),
             QStringLiteral(R"({"id":%1,"uid":%2})").arg(deletedId).arg(uid));
    // One request for the oldest picture shows that it was not cached, so the load really was
    // slow.
    QCOMPARE(m_fixture.services().log(oldestPicture).size(), 1);
    QCOMPARE(visibleCards(*page), 5);
    QCOMPARE(page->cardAt(0)->m_question, QStringLiteral("dbl4_20260101120000"));

    // The next record is still on the service; a press after the refill deletes it.
    page->startRecordLoad();
    QVERIFY(waitForIdle(*page));
    QCOMPARE(page->cardAt(0)->m_question, QStringLiteral("dbl4_20260101120000"));
    QCOMPARE(visibleCards(*page), 5);
    // No loader is at work now and this is a plain press, so it counts as a delete of its own.
    QTest::mouseClick(page->cardAt(0)->ui.pushButton, Qt::LeftButton);
    QVERIFY(waitForIdle(*page));
    QCOMPARE(m_fixture.services().log(kDeletePath).size(), 2);
    QCOMPARE(page->cardAt(0)->m_question, QStringLiteral("dbl3_20260101120000"));
}

// With every picture of the page cached, the reload refills the cards before a slow
// double click's second press comes: that press is still part of the one double click.
void ImageAndWordTest::doubleClickAfterACachedRefillDeletesOneRecord()
{
    const int uid = 456;
    // Five records fill one page exactly. The delete moves no uncached record onto it, so the
    // reload needs no picture from the service and ends quickly.
    addRecords(uid, 5, true, "dbc");
    auto page = makePage(uid);
    page->show();
    page->startRecordLoad();
    QVERIFY(waitForIdle(*page));
    ImageAndWordButton *top = page->cardAt(0);
    QCOMPARE(top->m_question, QStringLiteral("dbc4_20260101120000"));
    const int deletedId = top->m_id;

    m_fixture.services().reset();
    QTest::mouseClick(top->ui.pushButton, Qt::LeftButton);
    QVERIFY(waitForIdle(*page));
    // The card already holds the next record and nothing is loading, so being busy can no longer
    // be what keeps the second press from deleting.
    QCOMPARE(top->m_question, QStringLiteral("dbc3_20260101120000"));
    QVERIFY(!top->isHidden());
    // Qt hands the second press of a double click to the button as a double-click event.
    const QPoint centre = top->ui.pushButton->rect().center();
    // Built by hand because QTest::mouseClick() sends an ordinary press, which would count as a
    // new click. The event needs the position both within the button and on the screen.
    QMouseEvent second(QEvent::MouseButtonDblClick, centre, top->ui.pushButton->mapToGlobal(centre), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(top->ui.pushButton, &second);
    // A button counts as clicked at the release, so without this the second press could not
    // trigger anything and the test would prove nothing.
    QTest::mouseRelease(top->ui.pushButton, Qt::LeftButton, Qt::NoModifier, centre);
    QVERIFY(waitForIdle(*page));

    const QJsonArray deletes = m_fixture.services().log(kDeletePath);
    QCOMPARE(deletes.size(), 1);
    QCOMPARE(deletes.at(0).toObject().value("body").toString(),
             QStringLiteral(R"({"id":%1,"uid":%2})").arg(deletedId).arg(uid));
    QCOMPARE(visibleCards(*page), 4);
    QCOMPARE(page->cardAt(0)->m_question, QStringLiteral("dbc3_20260101120000"));
}

void ImageAndWordTest::destructionWaitsForLoadersAndRemovesTheTempFolder()
{
    const int uid = 460;
    addRecords(uid, 3, true, "gone");
    // Empties the cache, so the loaders find no pictures of this test there.
    QDir(m_fixture.programFolder() + "/Shengcheng").removeRecursively();
    auto page = makePage(uid);
    // A file inside the folder makes sure that the page's destructor removes the folder together
    // with its contents.
    QVERIFY(writeFile(m_fixture.programFolder() + "/linshi/left.txt", "x"));
    // Two loaders run: one stalled and replaced, one current.
    QVERIFY(m_fixture.services().fault(kListPath, 0, 1, 600));
    page->startRecordLoad();
    page->startRecordLoad();
    // Both loaders are children of the page: the replaced one is not deleted at once but stays
    // until its thread ends.
    QCOMPARE(page->findChildren<ImageAndWordInit *>().size(), 2);
    page.reset();
    QVERIFY(!QFileInfo::exists(m_fixture.programFolder() + "/linshi"));
    QTest::qWait(100); // nothing arrives for a page that is gone
}

void ImageAndWordTest::doubleClickDuringTheHandOver_data()
{
    QTest::addColumn<bool>("closeWhileRunning");
    QTest::newRow("one request, one record") << false;
    QTest::newRow("the page goes while the vision request stalls") << true;
}

// The second press of a double click arrives while the first is in the main window's
// hand-over (whose event processing delivers it), before any thread exists.
void ImageAndWordTest::doubleClickDuringTheHandOver()
{
    QFETCH(bool, closeWhileRunning);
    // Made without makePage(), because this test needs its own slot on ImageShengCheng to press
    // the button from within the hand-over.
    auto page = std::make_unique<ImageAndWord>();
    page->m_visionHost = m_fixture.visionHost();
    page->m_imageServiceBase = m_fixture.services().base();
    m_lastNotice = page->m_notice;
    ImageAndWord *raw = page.get();
    int handOvers = 0;
    connect(raw, &ImageAndWord::ImageShengCheng, raw, [raw, &handOvers](int) {
        // Only the first hand-over presses again, so a page that let the press through would give
        // a count of 2 and not an endless chain. The token is still empty at that point, as it is
        // while a real hand-over is under way.
        if (++handOvers == 1)
            QTest::mouseClick(raw->ui.pushButton_2, Qt::LeftButton);
        raw->m_token = "token-of-the-test";
        raw->m_uid = 311;
    });
    page->setChosenImage(Fixtures::makeImage(m_fixture.workPath("double.png"), 40, 40));
    if (closeWhileRunning)
        QVERIFY(m_fixture.services().stall(kVisionPath, 20000));
    QTest::mouseClick(page->ui.pushButton_2, Qt::LeftButton);
    QCOMPARE(handOvers, 1);
    QVERIFY(page->m_visionThread);
    // The press inside the hand-over came before a thread existed, so it must be dropped without
    // blocking pushButton.
    QVERIFY(!page->ui.pushButton->signalsBlocked());

    if (closeWhileRunning) {
        // Waits until the request has really connected. Closing the page earlier could end the
        // thread before it was on the network, and the time measured would say nothing about a
        // hanging request.
        QTRY_VERIFY_WITH_TIMEOUT(establishedConnectionsTo(m_fixture.services().port()) > 0, 15000);
        QElapsedTimer timer;
        timer.start();
        page.reset();
        QVERIFY2(timer.elapsed() < kClosingBoundMs, qPrintable(QString::number(timer.elapsed())));
        // A page that is gone must not go on to upload its picture or save a record.
        QCOMPARE(m_fixture.services().log(kUploadPath).size(), 0);
        QCOMPARE(m_fixture.services().log(kSavePath).size(), 0);
        return;
    }
    QVERIFY(waitForIdle(*page));
    QCOMPARE(m_fixture.services().log(kVisionPath).size(), 1);
    QCOMPARE(m_fixture.services().log(kUploadPath).size(), 1);
    QCOMPARE(m_fixture.services().log(kSavePath).size(), 1);
    QVERIFY(page->cardAt(0)->m_id > 0);
    // No load has run on this page, so a path on card 1 could only come from a second record.
    QVERIFY(page->cardAt(1)->m_path.isEmpty());
    QVERIFY(!m_lastNotice->isVisible());
}

void ImageAndWordTest::deletingThePageDuringAStalledRecordQuery()
{
    auto page = makePage(312);
    // Page entries and logins while the service stalls: each load replaces the last, and
    // the replaced ones end their queries instead of piling up.
    // (Few enough that the stand-in keeps threads free for the tests after this one.)
    const int loads = 6;
    QVERIFY(m_fixture.services().stall(kListPath, 10000, loads));
    for (int i = 0; i < loads; ++i)
        page->startRecordLoad();
    QVERIFY(page->m_recordLoader);
    // Handles events while it waits, which lets the replaced loaders end and be removed until only
    // the current one is left.
    QTRY_COMPARE_WITH_TIMEOUT(page->findChildren<ImageAndWordInit *>().size(), 1, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(establishedConnectionsTo(m_fixture.services().port()) > 0, 15000);
    QElapsedTimer timer;
    timer.start();
    // From here the destructor has to break off a query that is connected and still without an
    // answer.
    page.reset();
    QVERIFY2(timer.elapsed() < kClosingBoundMs, qPrintable(QString::number(timer.elapsed())));
}

// The main window's hand-over starts a page-1 load at every send; the answer comes
// while that load still waits for the list.
void ImageAndWordTest::sendDuringASlowFirstPageLoad()
{
    const int uid = 313;
    addRecords(uid, 3, true, QStringLiteral("slow"));
    auto page = makePage(uid);
    ImageAndWord *raw = page.get();
    // Qt calls slots in the order they were connected. The slot from makePage() has therefore set
    // token and uid by the time this one starts a load.
    connect(raw, &ImageAndWord::ImageShengCheng, raw, [raw] {
        raw->hideRecordCards();
        raw->startRecordLoad();
    });
    page->startRecordLoad();
    QVERIFY(waitForIdle(*page));
    QCOMPARE(visibleCards(*page), 3);

    // This is the list query of the load that the send's hand-over starts. Its stall stays below
    // the 30000 ms that waitForIdle() allows.
    QVERIFY(m_fixture.services().stall(kListPath, 15000));
    page->setChosenImage(Fixtures::makeImage(m_fixture.workPath("fresh.png"), 50, 30));
    QTest::mouseClick(page->ui.pushButton_2, Qt::LeftButton);
    QVERIFY(waitForIdle(*page));

    QCOMPARE(visibleCards(*page), 4);
    // A filled question shows that this card came from the service's list; one put in by the send
    // would have none. The new record must appear once, not once from each source.
    QVERIFY2(page->cardAt(0)->m_question.startsWith("fresh_"), qPrintable(page->cardAt(0)->m_question));
    QVERIFY(page->cardAt(0)->m_id > 0);
    // The older records follow from newest to oldest: card 1 is slow2, card 3 is slow0.
    for (int i = 1; i < 4; ++i)
        QCOMPARE(page->cardAt(i)->m_question, QStringLiteral("slow%1_20260101120000").arg(3 - i));
    QCOMPARE(page->ui.label_5->text(), QStringLiteral("1"));
    QCOMPARE(page->ui.label_7->text(), QStringLiteral("1"));
}

void ImageAndWordTest::refusedRecordLeavesTheCount()
{
    const int uid = 314;
    // Five records fill page 1 exactly, so counting even one record too many would show up as a
    // second page. They are added before the service changes its ids, since addRecord() reads an
    // id only from a string.
    addRecords(uid, 5, true, QStringLiteral("full"));
    auto page = makePage(uid);
    page->startRecordLoad();
    QVERIFY(waitForIdle(*page));
    QCOMPARE(visibleCards(*page), 5);
    QCOMPARE(page->ui.label_7->text(), QStringLiteral("1"));

    // The service answers the save without a usable id.
    QVERIFY(m_fixture.services().setRecordIdAsNumber(true));
    page->setChosenImage(Fixtures::makeImage(m_fixture.workPath("refused.png"), 40, 40));
    QTest::mouseClick(page->ui.pushButton_2, Qt::LeftButton);
    QVERIFY(waitForIdle(*page));
    // The card is shown all the same, with id 0 for a record that is not known to be saved, and it
    // does not count towards the pages.
    QCOMPARE(page->cardAt(0)->m_id, 0);
    QCOMPARE(page->ui.label_7->text(), QStringLiteral("1"));
    QTest::mouseClick(page->ui.pushButton_4, Qt::LeftButton);
    QCOMPARE(noticeText(), QStringLiteral("已经是最后的一页!"));
}

void ImageAndWordTest::hostileLists_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("cards");
    QTest::addColumn<QString>("pages");
    // 2147483647 / 5 is 429496729.4, rounded up to 429496730. The count is the largest 32-bit int,
    // so adding 4 before dividing would overflow in that type.
    QTest::newRow("count 2147483647") << "count" << 2 << "429496730";
    // The page has five places, so of forty records in one answer the first five are shown, while
    // the count of 40 still gives 8 pages.
    QTest::newRow("forty records in one answer") << "forty" << 5 << "8";
}

void ImageAndWordTest::hostileLists()
{
    QFETCH(QString, list);
    QFETCH(int, cards);
    QFETCH(QString, pages);
    const int uid = list == "count" ? 315 : 316;
    const QString picture = QStringLiteral("/static/avatar.png");
    // Only the reported count is changed here; the list itself still holds the two real records.
    if (list == "count") {
        addRecords(uid, 2, true, QStringLiteral("many"));
        QVERIFY(m_fixture.services().setListCount(2147483647));
    } else {
        QJsonArray records;
        for (int i = 0; i < 40; ++i)
            records.append(QJsonObject{{"id", i + 1},
                                       {"link", m_fixture.services().base() + picture},
                                       {"ask", QStringLiteral("forty%1_20260101120000").arg(i)},
                                       {"answer", "a_"},
                                       {"typename", "png"}});
        const QJsonObject answer{{"code", 200}, {"data", QJsonObject{{"list", records}, {"count", 40}}}};
        // Replaces the service's own answer to the list query, because the service is not asked to
        // hold forty records for this uid.
        QVERIFY(m_fixture.services().answer(kListPath, 200, QJsonDocument(answer).toJson(QJsonDocument::Compact)));
    }
    auto page = makePage(uid);
    page->startRecordLoad();
    QVERIFY(waitForIdle(*page));
    QCOMPARE(visibleCards(*page), cards);
    QCOMPARE(page->ui.label_7->text(), pages);
    // Exactly five fetches show that no picture was loaded for the 35 records without a card. The
    // link is the same for all, yet each card fetches it for a cached file of its own.
    if (list == "forty")
        QCOMPARE(m_fixture.services().log(picture).size(), 5);
}

void ImageAndWordTest::longNamesKeepTheirOwnCacheFiles()
{
    const int uid = 317;
    const QString longBase = QString(230, QLatin1Char('n'));
    QStringList pictures;
    for (int i = 0; i < 2; ++i) {
        pictures << Fixtures::makeImage(m_fixture.workPath(QStringLiteral("long%1.png").arg(i)), 40 + i, 20,
                                        i == 0 ? Qt::red : Qt::blue);
        // The two names differ only in their last digit, so a name simply cut off at the end would
        // put both pictures into one file.
        QVERIFY(m_fixture.addRecord(uid, longBase + QStringLiteral("_2026010112000%1").arg(i), "png", "a_",
                                    pictures.last())
                > 0);
    }
    // Short names stay as they are; long ones keep a tag of their whole name.
    QCOMPARE(recordCacheFileName(QStringLiteral("x_20260101120000"), "png"), QStringLiteral("x_20260101120000.png"));
    const QString first = recordCacheFileName(longBase + "_20260101120000", "png");
    const QString second = recordCacheFileName(longBase + "_20260101120001", "png");
    QVERIFY(first != second);
    // Counted in UTF-8 bytes, because common file systems limit a name to 255 bytes and not to 255
    // characters.
    QVERIFY(first.toUtf8().size() <= 255 && second.toUtf8().size() <= 255);

    auto page = makePage(uid);
    page->startRecordLoad();
    QVERIFY(waitForIdle(*page));
    QCOMPARE(visibleCards(*page), 2);
    ImageAndWordButton *newer = page->cardAt(0);
    ImageAndWordButton *older = page->cardAt(1);
    QVERIFY(newer->m_path != older->m_path);
    QCOMPARE(readFile(newer->m_path), readFile(pictures.at(1)));
    QCOMPARE(readFile(older->m_path), readFile(pictures.at(0)));
    // Copied before the delete, since the reload gives the first card the older record.
    const QString olderPath = older->m_path;
    const QString newerPath = newer->m_path;

    QTest::mouseClick(newer->ui.pushButton, Qt::LeftButton);
    QVERIFY(waitForIdle(*page));
    QVERIFY(!QFileInfo::exists(newerPath));
    // With a shared cache file, deleting the newer record would have taken the older one's picture
    // too.
    QVERIFY(QFileInfo::exists(olderPath));
    QCOMPARE(visibleCards(*page), 1);
    QCOMPARE(page->cardAt(0)->m_path, olderPath);
}

void ImageAndWordTest::markupInTheAnswerIsShownAsText()
{
    const QString markup = QStringLiteral("<h1>BIG</h1><img src=\"/local/file.png\">");
    QVERIFY(m_fixture.services().setPoems({markup}));
    auto page = makePage(318);
    page->setChosenImage(Fixtures::makeImage(m_fixture.workPath("markup.png"), 40, 40));
    QTest::mouseClick(page->ui.pushButton_2, Qt::LeftButton);
    QVERIFY(waitForIdle(*page));
    QCOMPARE(page->ui.textBrowser->toPlainText().trimmed(), markup);
    // Text inserted as plain text has its angle brackets escaped in the HTML form. A literal
    // "<img" would mean that the answer had been read as markup and could have loaded a local
    // file.
    QVERIFY(!page->ui.textBrowser->document()->toHtml().contains("<img"));
    ImageAndWordButton *top = page->cardAt(0);
    // A QLabel guesses the format of its text unless it is told, so the card's labels must be set
    // to plain text.
    QCOMPARE(top->ui.label_3->textFormat(), Qt::PlainText);
    QVERIFY(top->ui.label_3->text().startsWith("<h1>BIG"));
    QCOMPARE(top->ui.label_2->textFormat(), Qt::PlainText);
}

void ImageAndWordTest::screenshots()
{
    const int uid = 470;
    for (int i = 0; i < 5; ++i) {
        // Size and seed change with i, so the five cards show different pictures in the
        // screenshot.
        const QString picture = Fixtures::makePhotoLike(m_fixture.workPath(QStringLiteral("shot%1.jpg").arg(i)),
                                                        160 + 20 * i, 120, i + 1);
        QVERIFY(m_fixture.addRecord(uid, QStringLiteral("风景%1_20260101120000").arg(i), "jpg",
                                    QStringLiteral("春风拂面百花开_碧水青山映日来_一帘幽梦随云去_满纸清辉入画来_"),
                                    picture)
                > 0);
    }
    auto page = makePage(uid);
    page->show();
    page->startRecordLoad();
    QVERIFY(waitForIdle(*page));
    QCOMPARE(visibleCards(*page), 5);
    page->setChosenImage(Fixtures::makePhotoLike(m_fixture.workPath("answer.jpg"), 640, 400, 9));
    // Text and waiting sign are set by hand and nothing is sent, so the two page screenshots do
    // not depend on the timing of a request.
    page->ui.textBrowser->setText(QStringLiteral("春风拂面百花开\n碧水青山映日来\n"));
    saveFormShot(page.get(), "imageandword");
    page->ui.label_2->show();
    saveFormShot(page.get(), "imageandword-waiting");
    saveFormShot(page->cardAt(0), "imageandwordbutton");
}

// Creates the main function with a QApplication, which widgets need. The moc file is included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(ImageAndWordTest)
#include "tst_imageandword.moc"
