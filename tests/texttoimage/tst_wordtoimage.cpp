/*
 * Runs the picture generation page against a local HTTP service, from the press of pushButton_54
 * to the finished tile, and also covers its options, export, deletion and history reload. A test
 * points a page at the service, presses, waits until m_thread is null, and then compares the
 * tiles, the files in the work folder, the user's JSON history and the service's request log. The
 * time stamp after the # in a file name is also the history key, which ties these together.
 * Service and login are set up once, while log, history, clock and converter start afresh for each
 * test.
 */
#include "aifinished.h"
#include "aiturn.h"
#include "debuglines.h"
#include "filebytes.h"
#include "fakeconverter.h"
#include "fixtures.h"
#include "formshots.h"
#include "generationhistory.h"
#include "generationstandin.h"
#include "noticewindows.h"
#include "openconnections.h"
#include "programfolder.h"
#include "resultpicture.h"
#include "secondstamps.h"
#include "showimage.h"
#include "standinlogin.h"
#include "wordtoimage.h"
#include "wordtoimageinit.h"
#include "wordtoimagethread.h"
#include "workfolder.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/inotify.h>
#include <unistd.h>

namespace {
const QString kGenerations = QStringLiteral("/api/v3/images/generations");
// Asked for before the generation itself: a test that stalls this path finds no request logged
// under kGenerations.
const QString kAiToken = QStringLiteral("/index.php/api/User/ai_token");
// Upper limit for deleting a page while its request hangs. It lies far below the 20000 ms stall
// used there, so merely waiting out the stall would fail.
const qint64 kClosingBoundMs = 3000;

// Counts files at any depth, hidden ones included, so leftovers of earlier loads in subfolders
// show up in the total.
int filesUnder(const QString &folder)
{
    int count = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // The comparison is a bool added as 0 or 1, so the lock file adds nothing.
        count += it.fileName() != QLatin1String(Platform::workFolderLockName); // the run's lock is no work file
    }
    return count;
}

// The object maps time stamp keys to picture addresses. Content that does not parse as a JSON
// object comes back as an empty object.
QJsonObject readHistory(int uid)
{
    return QJsonDocument::fromJson(readFile(GenerationHistory::pathForUser(uid))).object();
}

// Replaces the user's whole history. QJsonObject keeps its keys sorted, and for these stamps that
// is also the order in time, oldest first.
bool writeHistory(int uid, const QJsonObject &entries)
{
    return writeFile(GenerationHistory::pathForUser(uid), QJsonDocument(entries).toJson());
}

// Counts the opens of one file from now on, as the kernel reports them.
class OpenCount
{
public:
    // The file must exist already, because inotify watches the file behind the path and not the
    // name. Opens made before construction are not counted. Non-blocking mode matters for opens():
    // its read loop ends when the queue is empty instead of hanging.
    explicit OpenCount(const QString &path)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0 && inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_CLOSE) < 0) {
            ::close(m_fd);
            // Marks the failed watch, so that isWatching() reports it and the destructor does not
            // close the descriptor a second time.
            m_fd = -1;
        }
    }
    ~OpenCount()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would own the same descriptor, and both destructors would close it.
    OpenCount(const OpenCount &) = delete;
    OpenCount &operator=(const OpenCount &) = delete;

    // To be asked before opens() is relied on: without a descriptor the reads fail and the count
    // stays 0.
    bool isWatching() const { return m_fd >= 0; }

    // The kernel queues the event within open itself, so every open made before this
    // call is counted. The closes are watched too: the kernel folds an event into an
    // identical one still unread, so back-to-back opens would count once.
    int opens()
    {
        // The bytes are read in place as inotify_event records, so the buffer needs that type's
        // alignment.
        alignas(inotify_event) char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                // Close events are there to separate the opens and add nothing: open, close, open
                // counts 2.
                m_opens += (event->mask & IN_OPEN) ? 1 : 0;
                // Records vary in length, a fixed header followed by len bytes of name. A step by
                // the header alone would land inside a name wherever one is present.
                at += ssize_t(sizeof(inotify_event)) + event->len;
            }
        }
        // The count is a running total since construction, not the number since the previous call.
        return m_opens;
    }

private:
    int m_fd = -1;
    int m_opens = 0;
};

// Calls back for every event the watched object receives, before the object itself.
class EventWatch : public QObject
{
public:
    // The callback usually refers to locals of the test, so the watch must not outlive them. Qt
    // drops the filter by itself when this object is destroyed.
    EventWatch(QObject *watched, std::function<void(QEvent *)> seen)
        : m_seen(std::move(seen))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        m_seen(event);
        // Returning false passes the event on, so the watched object behaves as it would without
        // the watch.
        return false;
    }

private:
    std::function<void(QEvent *)> m_seen;
};

// Gives the cell as x = column, y = row, the reverse of the grid's own argument order. In a grid
// of three columns the fifth widget is at QPoint(1, 1). A widget outside the grid gives (-1, -1).
QPoint cellOf(QGridLayout *grid, QWidget *widget)
{
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    const int index = grid->indexOf(widget);
    if (index < 0)
        return QPoint(-1, -1);
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    return QPoint(column, row);
}
} // namespace

// Qt Test runs the private slots in the order declared, with init and cleanup around each of them.
// Slots ending in _data supply the rows for the test of the same name.
class WordToImageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tileNames_data();
    void tileNames();
    void promptLimitKeepsTheCursor();
    void ratiosWeightAndSeed();
    void presetsCycleAndFillThePrompt();
    void exportFolderChoice();
    void exportNamesFromTheCleanCopy();
    void deleteRelaysTheGridAndForgetsTheEntry();
    void doubleClickOnATilesDeleteRemovesOneTile();
    void workFolderIsPrivateAndRemoved();
    void generationAddsATileAndRemembersIt();
    void twoGenerationsInOneSecondKeepBoth();
    void pressTakesTheFirstFreeSecondWithinReach_data();
    void pressTakesTheFirstFreeSecondWithinReach();
    void pressWhileGeneratingStartsNothing();
    void refusalsBeforeAThread_data();
    void refusalsBeforeAThread();
    void failedGenerationEndsTheWaitingLook_data();
    void failedGenerationEndsTheWaitingLook();
    void reloadAfterReEntryShowsEachPictureOnce();
    void closingDuringAGenerationIsClean();
    void doubleClickDuringTheHandOver_data();
    void doubleClickDuringTheHandOver();
    void tileDeletedDuringThePauseStaysDeleted();
    void reloadsKeepOneHistorysWorth();
    void pressesDuringALoadStartOneLoadAfterIt();
    void withoutAWorkFolderNothingIsWritten_data();
    void withoutAWorkFolderNothingIsWritten();
    void tileInThePageLooksAsAlone();
    void screenshots();

private:
    WordToImage *makePage(const QString &token = QString());
    void waitForIdle(WordToImage *page);

    GenerationStandIn m_standIn;
    QTemporaryDir m_program;
    // Holds files that must lie outside a page's work folder: the chosen export folder, the file
    // used as TMPDIR and the picture for the style comparison.
    QTemporaryDir m_files;
    QString m_token;
    const int m_uid = 11;
    // Rebuilt for each test, so a failure mode set in one does not carry over to the next.
    std::unique_ptr<FakeConverter> m_converter;
};

void WordToImageTest::initTestCase()
{
    // A failure in initTestCase keeps the test functions from running, so a service that does not
    // start is reported once with its own error text.
    QVERIFY2(m_standIn.start(), qPrintable(m_standIn.error()));
    m_token = loginOnStandIn(m_standIn.services(), m_uid);
    QVERIFY(!m_token.isEmpty());
    // Set before the first page is built, together with the image folder inside it.
    Platform::setProgramFolder(m_program.path());
    QVERIFY(QDir(m_program.path()).mkpath("image"));
}

void WordToImageTest::init()
{
    // The tests compare absolute request counts, so the log must start empty. The login from
    // initTestCase has to survive this, because m_token is used afterwards.
    m_standIn.services().reset();
    QFile::remove(GenerationHistory::pathForUser(m_uid));
    m_converter = std::make_unique<FakeConverter>();
}

void WordToImageTest::cleanup()
{
    // cleanup also runs after a failed test, so a clock that stands still cannot reach the
    // following one.
    SecondStamps::setClock(nullptr);
    m_converter.reset();
}

// A page whose main-window hand-over gives it this token (none: nobody logs in).
WordToImage *WordToImageTest::makePage(const QString &token)
{
    // The page has no parent, so the caller deletes it. Tests that start threads do so explicitly,
    // since the checks after the deletion depend on when it happens.
    auto *page = new WordToImage();
    page->m_userServiceBase = m_standIn.base();
    page->m_imageGenerationBase = m_standIn.base();
    page->m_uid = m_uid;
    page->m_token = token.toStdString();
    // Emitting the signal is how the page asks for a login, and it looks at m_token once the emit
    // returns. The direct connection ensures that the token is in place by then.
    connect(page, &WordToImage::ImageShengCheng, page, [page, token](int num) {
        QCOMPARE(num, 1);
        page->m_token = token.toStdString();
    }, Qt::DirectConnection);
    return page;
}

void WordToImageTest::waitForIdle(WordToImage *page)
{
    // The event loop runs while waiting, so the thread's queued reports are delivered and the tile
    // exists once m_thread is null. On a timeout the macro leaves this helper only, and the caller
    // carries on in a test already marked as failed.
    QTRY_VERIFY_WITH_TIMEOUT(page->m_thread == nullptr, 30000);
}

void WordToImageTest::tileNames_data()
{
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("name");
    // A prompt that is cut keeps four characters here, but two when a CJK character is among the
    // first four: "abc猫" shortens to "ab".
    QTest::newRow("wide Latin") << "a cat sitting on the moon" << "a ca...";
    QTest::newRow("CJK") << "一只坐在月亮上的猫" << "一只...";
    QTest::newRow("Latin then CJK in the first four") << "abc猫咪在月亮上坐着" << "ab...";
    QTest::newRow("short") << "猫" << "猫";
    // The name becomes part of a file path, so a slash turns into an underscore and "../x" cannot
    // climb out of the work folder.
    QTest::newRow("short climbing path") << "../x" << ".._x";
    QTest::newRow("short with a slash") << "a/b" << "a_b";
    // Line breaks vanish while a carriage return becomes an underscore, so a name can end up
    // empty. The path then starts with the #.
    QTest::newRow("only line breaks") << "\n\n" << "";
    QTest::newRow("dots only") << ".." << "__";
    QTest::newRow("forbidden characters") << "a?*" << "a__";
    // The three characters are kept in full, yet the dots follow: whether they are added depends
    // on the measured width, not on the character count.
    QTest::newRow("control character, wide") << "a\tb" << "a_b...";
    QTest::newRow("carriage return") << "a\rb" << "a_b";
}

void WordToImageTest::tileNames()
{
    QFETCH(QString, prompt);
    QFETCH(QString, name);
    WordToImage *page = makePage();
    // Applies the style sheet's font first. Metrics taken before that could belong to the default
    // font and move the limit between short and wide.
    page->ui.textEdit->ensurePolished();
    const QFontMetrics metrics(page->ui.textEdit->font());
    QCOMPARE(tileNameFromPrompt(prompt, metrics), name);
    delete page;
}

void WordToImageTest::promptLimitKeepsTheCursor()
{
    WordToImage page;
    QCOMPARE(page.ui.label_10->text(), QStringLiteral(" 0/800"));
    page.ui.textEdit->insertPlainText(QString(1000, QLatin1Char('a')));
    QCOMPARE(page.ui.textEdit->toPlainText().size(), 800);
    // The counter tells two paths apart. Text within the limit is shown with a leading space, as
    // in " 800/800" for exactly 800 characters, while text that had to be cut gives "800/800"
    // without one.
    QCOMPARE(page.ui.label_10->text(), QStringLiteral("800/800"));

    // An 801st character typed in the middle goes again, and the cursor stays put.
    page.ui.textEdit->setPlainText(QString(400, QLatin1Char('a')) + QString(400, QLatin1Char('b')));
    QCOMPARE(page.ui.label_10->text(), QStringLiteral(" 800/800"));
    QTextCursor cursor = page.ui.textEdit->textCursor();
    // Position 400 is the seam between the two letters. Trimming the end instead of removing the
    // typed character would leave an x in the middle and one b too few, which the text comparison
    // would catch.
    cursor.setPosition(400);
    page.ui.textEdit->setTextCursor(cursor);
    page.ui.textEdit->show();
    QTest::keyClick(page.ui.textEdit, Qt::Key_X);
    QCOMPARE(page.ui.textEdit->toPlainText(), QString(400, QLatin1Char('a')) + QString(400, QLatin1Char('b')));
    QCOMPARE(page.ui.textEdit->textCursor().position(), 400);
    QCOMPARE(page.ui.label_10->text(), QStringLiteral("800/800"));

    page.ui.textEdit->setPlainText(QStringLiteral("猫"));
    QCOMPARE(page.ui.label_10->text(), QStringLiteral(" 1/800"));
}

void WordToImageTest::ratiosWeightAndSeed()
{
    WordToImage page;
    QCOMPARE(page.m_size, QStringLiteral("1024x1024"));
    QVERIFY(page.ui.pushButton_60->isChecked());
    // pushButton_60 comes last so that it has been unchecked by the others before it is pressed
    // again. pushButton_64 yields the same 1024x1024, so these two differ in the checked state and
    // not in m_size.
    const QList<QPair<QPushButton *, QString>> ratios{
        {page.ui.pushButton_57, "864x1152"}, {page.ui.pushButton_58, "1152x864"}, {page.ui.pushButton_56, "1280x720"},
        {page.ui.pushButton_62, "720x1280"}, {page.ui.pushButton_59, "832x1248"}, {page.ui.pushButton_61, "1248x832"},
        {page.ui.pushButton_63, "1512x648"}, {page.ui.pushButton_64, "1024x1024"}, {page.ui.pushButton_60, "1024x1024"}};
    for (const auto &ratio : ratios) {
        ratio.first->click();
        QCOMPARE(page.m_size, ratio.second);
        QCOMPARE(page.ui.pushButton_60->isChecked(), ratio.first == page.ui.pushButton_60); // exclusive
    }

    // The weight shown and sent agree from the start; the slider reports on release.
    QCOMPARE(page.m_guidanceScale, 2.5);
    QCOMPARE(page.ui.label_72->text(), QStringLiteral("2.5"));
    // Without tracking, a drag reports its value on release. setValue from code still reports at
    // once, so the next lines need no mouse.
    QVERIFY(!page.ui.horizontalSlider_3->hasTracking());
    // The slider counts in halves: 7 gives 3.5 and 2 gives 1.0. The label keeps one decimal even
    // for whole numbers.
    page.ui.horizontalSlider_3->setValue(7);
    QCOMPARE(page.m_guidanceScale, 3.5);
    QCOMPARE(page.ui.label_72->text(), QStringLiteral("3.5"));
    page.ui.horizontalSlider_3->setValue(2);
    QCOMPARE(page.ui.label_72->text(), QStringLiteral("1.0"));

    QCOMPARE(page.m_seed, -1.0);
    // The page is not shown in this test, so isVisible would be false for everything. isHidden
    // reflects the explicit hide and show calls instead.
    QVERIFY(page.ui.doubleSpinBox->isHidden());
    page.ui.pushButton_67->click();
    QVERIFY(!page.ui.doubleSpinBox->isHidden());
    page.ui.doubleSpinBox->setValue(42);
    QCOMPARE(page.m_seed, 42.0);
    // Going back hides the box and resets both the box and m_seed to -1, so the 42 typed earlier
    // does not linger in the next request.
    page.ui.pushButton_66->click();
    QVERIFY(page.ui.doubleSpinBox->isHidden());
    QCOMPARE(page.m_seed, -1.0);
    QCOMPARE(page.ui.doubleSpinBox->value(), -1.0);

    QVERIFY(page.ui.widget_71->isHidden());
    page.ui.pushButton_65->click();
    QVERIFY(!page.ui.widget_71->isHidden());
    // The scrolled area grows and shrinks with the panel, 850 open and 400 closed.
    QCOMPARE(page.ui.scrollAreaWidgetContents_2->minimumHeight(), 850);
    page.ui.pushButton_65->click();
    QVERIFY(page.ui.widget_71->isHidden());
    QCOMPARE(page.ui.scrollAreaWidgetContents_2->minimumHeight(), 400);
}

void WordToImageTest::presetsCycleAndFillThePrompt()
{
    WordToImage page;
    // Reads the texts from the labels' content property, which is also what a click puts into the
    // prompt.
    const auto contents = [&page] {
        QStringList texts;
        for (QLabel *label : {page.ui.label_2, page.ui.label_3, page.ui.label_4, page.ui.label_5})
            texts << label->property("content").toString();
        return texts;
    };
    QCOMPARE(contents(), (QStringList{"可爱男孩1", "可爱男孩2", "可爱男孩3", "可爱男孩4"}));
    QVERIFY(!page.ui.label_2->pixmap(Qt::ReturnByValue).isNull());
    page.ui.pushButton_40->click();
    QCOMPARE(contents(), (QStringList{"可爱男孩5", "可爱男孩6", "可爱男孩7", "可爱男孩8"}));
    // There are two sets of four, so the second press returns to the first set and the third press
    // shows 5 to 8 again.
    page.ui.pushButton_40->click();
    QCOMPARE(contents().first(), QStringLiteral("可爱男孩1"));
    page.ui.pushButton_40->click();
    QCOMPARE(contents().first(), QStringLiteral("可爱男孩5"));

    page.ui.textEdit->setPlainText(QStringLiteral("old text"));
    // The third press left 5 to 8 on display, so label_3 carries number 6. Its text replaces the
    // old prompt and is not appended.
    QTest::mouseClick(page.ui.label_3, Qt::LeftButton);
    QCOMPARE(page.ui.textEdit->toPlainText(), QStringLiteral("可爱男孩6"));
}

void WordToImageTest::exportFolderChoice()
{
    WordToImage page;
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    QCOMPARE(page.ui.label->text(), desktop + "/ZorvaneAI图片格式转换");
    // Replaces the folder dialog, which would otherwise wait for a user. An empty result stands
    // for a cancelled choice.
    page.m_chooseFolder = [this] { return m_files.path(); };
    page.ui.pushButton->click();
    QCOMPARE(page.ui.label->text(), m_files.path() + "/ZorvaneAI图片格式转换");
    page.m_chooseFolder = [] { return QString(); };
    page.ui.pushButton->click();
    // Cancelling goes back to the desktop default and does not keep the folder chosen before.
    QCOMPARE(page.ui.label->text(), desktop + "/ZorvaneAI图片格式转换");
}

void WordToImageTest::exportNamesFromTheCleanCopy()
{
    WordToImage page;
    // The tile is red and its clean copy blue, so the colour of the exported file shows which was
    // taken. The copy's name has a 2 before the extension: ..._09.jpeg goes with ..._092.jpeg.
    const QString tile = page.m_workDir + "/一只...#2025-01-31_14_05_09.jpeg";
    QVERIFY(!Fixtures::makeImage(tile, 40, 30, Qt::red).isEmpty());
    QVERIFY(!Fixtures::makeImage(page.m_workDir + "/一只...#2025-01-31_14_05_092.jpeg", 40, 30, Qt::blue).isEmpty());
    QTemporaryDir out;
    // The percent sign, brackets and space would change the path if it were ever treated as a
    // format or wildcard pattern. The folder does not exist yet, so the export has to create it.
    const QString folder = out.filePath("a%d [x]") + "/ZorvaneAI图片格式转换";
    page.ui.label->setText(folder);

    // Two exports in the same second: the second one gets a free name.
    QDateTime before;
    QStringList names;
    // The _1 suffix appears only when both exports fall in the same second. If the second changed
    // in between, the folder is emptied and the pair is tried again, at most three times.
    for (int attempt = 0; attempt < 3; ++attempt) {
        before = QDateTime::currentDateTime();
        page.dealDaoChu(tile);
        page.dealDaoChu(tile);
        if (QDateTime::currentDateTime().toSecsSinceEpoch() == before.toSecsSinceEpoch())
            break;
        QDir(folder).removeRecursively();
    }
    const QString stamp = before.toString("yyyy-MM-dd_hh_mm_ss");
    names = QDir(folder).entryList(QDir::Files, QDir::Name);
    QCOMPARE(names, (QStringList{"一只...#" + stamp + ".jpeg", "一只...#" + stamp + "_1.jpeg"}));
    const QImage exported(folder + "/" + names.first());
    // JPEG is lossy, so the test asks for a strong blue at the picture's centre instead of an
    // exact colour.
    QCOMPARE(QColor(exported.pixel(20, 15)).blue() > 200, true); // the clean copy, not the tile
    QVERIFY(page.m_aiFinished->isVisible());
    QCOMPARE(page.m_aiFinished->m_path, folder + "/" + names.last());

    // A picture without its clean copy exports nothing and shows no notice.
    page.m_aiFinished->hide();
    // The notice was hidden just before, so finding it visible would mean that this export had
    // shown it again. The file count stays at the 2 from the earlier exports.
    page.dealDaoChu(page.m_workDir + "/gone#2025-01-31_14_05_09.jpeg");
    QVERIFY(!page.m_aiFinished->isVisible());
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
}

void WordToImageTest::deleteRelaysTheGridAndForgetsTheEntry()
{
    WordToImage page;
    page.m_uid = m_uid;
    QStringList paths;
    QJsonObject history;
    for (int i = 0; i < 5; ++i) {
        // The same key goes into the file name and the history, which is how deleting a tile finds
        // its entry.
        const QString key = QStringLiteral("2025-01-31_14_05_0%1").arg(i);
        paths << Fixtures::makeImage(page.m_workDir + "/p" + QString::number(i) + "#" + key + ".jpeg", 60, 40);
        history.insert(key, "https://example.invalid/" + QString::number(i));
        page.dealInit(paths.last(), 0);
    }
    QVERIFY(writeHistory(m_uid, history));
    QCOMPARE(page.m_tileCount, 5);
    // The grid has three columns, so index 4 lands in row 1, column 1.
    QCOMPARE(cellOf(page.m_resultGrid, page.m_tiles.at(4)->tile), QPoint(1, 1));

    QSignalSpy opened(page.m_tiles.at(1)->tile, &AITurn::SendPath);
    page.m_tiles.at(1)->tile->ui.pushButton_4->click();
    QCOMPARE(page.m_tiles.size(), 4);
    QCOMPARE(page.m_tileCount, 4);
    // The expected cells close the gap: after the second of five tiles goes, the old third one
    // takes its place at (1, 0) and the last moves to (0, 1).
    const QList<QPoint> cells{{0, 0}, {1, 0}, {2, 0}, {0, 1}};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(cellOf(page.m_resultGrid, page.m_tiles.at(i)->tile), cells.at(i));
    QCOMPARE(page.m_tiles.at(1)->path, paths.at(2));
    QVERIFY(!readHistory(m_uid).contains("2025-01-31_14_05_01"));
    QCOMPARE(readHistory(m_uid).size(), 4);

    // The view window deletes the same way.
    page.m_showImage->Information(paths.at(4), 0);
    // The delete button reports the path shown in the view, and the page removes the matching tile
    // and entry just as for the tile's own button.
    page.m_showImage->ui.pushButton_2->click();
    QCOMPARE(page.m_tiles.size(), 3);
    QVERIFY(!readHistory(m_uid).contains("2025-01-31_14_05_04"));

    page.clearResultTiles();
    QCOMPARE(page.m_tileCount, 0);
    QCOMPARE(page.m_resultGrid->count(), 0);
}

// A double click on a tile's close button. Between its two presses the events of the
// first are handled (the tile goes, the grid is relaid, the next tile moves under the
// pointer) and the hand moves a pixel, so the next tile shows its close button there.
// Qt hands the second press to that button as a double-click event: it deletes nothing.
void WordToImageTest::doubleClickOnATilesDeleteRemovesOneTile()
{
    WordToImage page;
    page.m_uid = m_uid;
    QJsonObject history;
    QStringList paths;
    for (int i = 0; i < 4; ++i) {
        const QString key = QStringLiteral("2025-01-31_14_05_0%1").arg(i);
        history.insert(key, "https://example.invalid/" + QString::number(i));
        paths << Fixtures::makeImage(page.m_workDir + "/p" + QString::number(i) + "#" + key + ".jpeg", 60, 40);
        page.dealInit(paths.last(), 0);
    }
    QVERIFY(writeHistory(m_uid, history));
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // The guarded pointer turns null when the tile is destroyed, which the test waits for after
    // the first press. A plain pointer would dangle.
    QPointer<AITurn> second = page.m_tiles.at(1)->tile;
    QTRY_VERIFY(second->isVisible());
    QWindow *window = page.windowHandle();
    // Entering the tile near its corner brings up the page with the close button. The button is
    // located only after that, once its page is the current one.
    QTest::mouseMove(&page, second->ui.stackedWidget->mapTo(&page, QPoint(1, 1)));
    QTRY_COMPARE(second->ui.stackedWidget->currentWidget(), second->ui.page_3);
    const QPoint at = second->ui.pushButton_4->mapTo(&page, second->ui.pushButton_4->rect().center());
    QTest::mouseMove(&page, at);
    QCOMPARE(page.childAt(at), second->ui.pushButton_4);

    // Timestamps of our own, 40 ms apart: close enough for Qt to see a double click,
    // however long the machine takes to handle the first press.
    int time = QTest::lastMouseTimestamp + QTest::mouseDoubleClickInterval;
    const auto send = [window, &time](QEvent::Type type, const QPoint &point) {
        // Qt expects the buttons held after the event: the left one for a press and none for a
        // release. The button that caused the event is passed separately and is the same in both.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        qt_handleMouseEvent(window, point, window->mapToGlobal(point), buttons, Qt::LeftButton, type, Qt::NoModifier,
                            time += 40);
    };
    send(QEvent::MouseButtonPress, at);
    send(QEvent::MouseButtonRelease, at);
    QTRY_VERIFY(second.isNull());
    // Qt compares distance as well as time. One pixel is near enough for a double click and still
    // counts as a movement for the tile that has just arrived under the pointer.
    const QPoint pointer = at + QPoint(1, 0);
    QTest::mouseMove(&page, pointer);
    AITurn *next = page.m_tiles.at(1)->tile;
    QTRY_COMPARE(next->ui.stackedWidget->currentWidget(), next->ui.page_3);
    QCOMPARE(page.childAt(pointer), next->ui.pushButton_4);
    int presses = 0;
    int doubleClicks = 0;
    // Installed after the first click, so the counts belong to the second click on the
    // neighbouring button alone.
    EventWatch watch(next->ui.pushButton_4, [&](QEvent *event) {
        presses += event->type() == QEvent::MouseButtonPress ? 1 : 0;
        doubleClicks += event->type() == QEvent::MouseButtonDblClick ? 1 : 0;
    });
    send(QEvent::MouseButtonPress, pointer);
    send(QEvent::MouseButtonRelease, pointer);
    // Moves Qt Test's own clock past the events sent by hand, so a later simulated click is not
    // paired with them.
    QTest::lastMouseTimestamp = time + QTest::mouseDoubleClickInterval;
    // Qt made the second press a double click, and it came to the close button.
    QCOMPARE(doubleClicks, 1);
    QCOMPARE(presses, 0);

    QCOMPARE(page.m_tiles.size(), 3);
    // Index 1 is gone, so positions 0, 1 and 2 now hold pictures 0, 2 and 3.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(page.m_tiles.at(i)->path, paths.at(i == 0 ? 0 : i + 1));
    const QJsonObject left = readHistory(m_uid);
    QCOMPARE(left.keys(), QStringList({"2025-01-31_14_05_00", "2025-01-31_14_05_02", "2025-01-31_14_05_03"}));
}

void WordToImageTest::workFolderIsPrivateAndRemoved()
{
    auto *page = new WordToImage();
    const QString folder = page->m_workDir;
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(QFileInfo(folder).fileName().startsWith("MY" + QDate::currentDate().toString("yyyy-MM-dd")));
    QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
             QFileDevice::Permissions());
    // With a file inside, the folder cannot be removed as an empty one, so the destructor has to
    // delete its contents too.
    QVERIFY(writeFile(folder + "/x.jpeg", "x"));
    delete page;
    QVERIFY(!QFileInfo::exists(folder));
}

void WordToImageTest::generationAddsATileAndRemembersIt()
{
    WordToImage *page = makePage(m_token);
    page->ui.textEdit->setPlainText(QStringLiteral("一只坐在月亮上的猫"));
    QSignalSpy asked(page, &WordToImage::ImageShengCheng);
    page->ui.pushButton_54->click();
    QCOMPARE(asked.size(), 1);
    // The press returns with the thread already created, so its inputs can be read here. After
    // waitForIdle m_thread is null and they are out of reach.
    QVERIFY(page->m_thread);
    QCOMPARE(page->m_showImage->ui.label_2->text(), QStringLiteral("请稍后..."));
    QCOMPARE(page->m_thread->m_prompt, QStringLiteral("一只坐在月亮上的猫"));
    QCOMPARE(page->m_thread->m_size, QStringLiteral("1024x1024"));
    QCOMPARE(page->m_thread->m_seed, -1.0);
    QCOMPARE(page->m_thread->m_guidanceScale, 2.5);
    QCOMPARE(page->m_thread->m_model, QStringLiteral("doubao-seedream-3-0-t2i-250415"));
    const QString tile = page->m_thread->m_filePath;
    QVERIFY(tile.startsWith(page->m_workDir + "/一只...#"));
    waitForIdle(page);

    QCOMPARE(page->m_tiles.size(), 1);
    QCOMPARE(page->m_tiles.at(0)->path, tile);
    QVERIFY(page->m_showImage->isVisible());
    QVERIFY(page->m_showImage->ui.label_2->text().startsWith(QStringLiteral("名字:") + QFileInfo(tile).fileName()));
    QVERIFY(!page->m_errorImage->isVisible());
    // Takes the part after the last # and drops the five characters of ".jpeg":
    // "...#2025-01-31_14_05_09.jpeg" gives "2025-01-31_14_05_09".
    const QString key = tile.mid(tile.lastIndexOf('#') + 1).chopped(5);
    QVERIFY(readHistory(m_uid).value(key).toString().startsWith(m_standIn.base()));
    delete page;
}

// The clock stands still: both presses fall in one second. The second picture gets the
// next free second, so neither replaces the first's files or history entry.
void WordToImageTest::twoGenerationsInOneSecondKeepBoth()
{
    // An hour ahead: no second this run has named yet.
    const QDateTime press = QDateTime::currentDateTime().addSecs(3600);
    // The lambda holds its own copy of the time, because it stays installed until cleanup, when
    // this function's locals are gone.
    SecondStamps::setClock([press] { return press; });
    WordToImage *page = makePage(m_token);
    page->ui.textEdit->setPlainText(QStringLiteral("cat"));
    page->ui.pushButton_54->click();
    waitForIdle(page);
    page->ui.pushButton_56->click(); // 16:9: another picture under the same name
    page->ui.pushButton_54->click();
    waitForIdle(page);

    QVERIFY(!page->m_errorImage->isVisible());
    QCOMPARE(page->m_tiles.size(), 2);
    const QStringList keys{press.toString("yyyy-MM-dd_hh_mm_ss"), press.addSecs(1).toString("yyyy-MM-dd_hh_mm_ss")};
    // The two pictures differ in size, so a file overwritten or swapped between the generations
    // would show in the comparison below.
    const QList<QSize> sizes{{1024, 1024}, {1280, 720}};
    for (int i = 0; i < 2; ++i) {
        const QString tile = page->m_tiles.at(i)->path;
        QCOMPARE(tile, page->m_workDir + "/cat#" + keys.at(i) + ".jpeg");
        QCOMPARE(QImage(tile).size(), sizes.at(i));
        QCOMPARE(QImage(ResultPicture::cleanCopyPath(tile)).size(), sizes.at(i));
    }
    const QJsonObject history = readHistory(m_uid);
    QCOMPARE(history.keys(), keys);
    // Different addresses show that the second entry was added beside the first and does not
    // merely repeat it.
    QVERIFY(history.value(keys.at(0)).toString() != history.value(keys.at(1)).toString());
    delete page;
}

void WordToImageTest::pressTakesTheFirstFreeSecondWithinReach_data()
{
    QTest::addColumn<int>("taken");
    QTest::newRow("three seconds taken") << 3;
    // The offsets 0 to kMostSecondsAhead - 1 are tried. With one fewer taken, just the last offset
    // is free; with that many taken, none is.
    QTest::newRow("all but the last second within reach") << SecondStamps::kMostSecondsAhead - 1;
    QTest::newRow("every second within reach: no name, no generation") << SecondStamps::kMostSecondsAhead;
}

// The seconds from the press on are taken in turn by a history entry, a tile and a clean
// copy. The press names its picture after the first free one, reading the history once
// for it; with none free within reach it says the generation failed and starts none.
void WordToImageTest::pressTakesTheFirstFreeSecondWithinReach()
{
    QFETCH(int, taken);
    // A day per row, far from now: no second this run has named before.
    const QDateTime press = QDateTime(QDate(2031, 3, 1), QTime(10, 0)).addDays(taken);
    SecondStamps::setClock([press] { return press; });
    // The stamp includes the # for use in file names. History keys go without it, hence the mid(1)
    // further down.
    const auto stampAt = [&press](int second) { return press.addSecs(second).toString("#yyyy-MM-dd_hh_mm_ss"); };
    WordToImage *page = makePage(m_token);
    QJsonObject history;
    for (int i = 0; i < taken; ++i) {
        const QString tile = page->m_workDir + "/cat" + stampAt(i) + ".jpeg";
        // Remainder 0 takes the second through a history entry, 1 through a tile and 2 through a
        // clean copy. Three taken seconds already cover each kind once, so a search that skips one
        // kind picks a wrong name.
        if (i % 3 == 0)
            history.insert(stampAt(i).mid(1), "https://example.invalid/" + QString::number(i));
        else
            QVERIFY(writeFile(i % 3 == 1 ? tile : ResultPicture::cleanCopyPath(tile), "taken"));
    }
    QVERIFY(writeHistory(m_uid, history));
    // Created after the history is written: the file must exist to be watched, and the test's own
    // write must not be counted.
    OpenCount historyOpens(GenerationHistory::pathForUser(m_uid));
    QVERIFY(historyOpens.isWatching());
    // The generation thread reads the history only after its stalled request.
    QVERIFY(m_standIn.services().stall(kGenerations, 3000));
    page->ui.textEdit->setPlainText(QStringLiteral("cat"));
    page->ui.pushButton_54->click();
    // One open even when nearly every second is taken, so the history is not read again for each
    // candidate.
    QCOMPARE(historyOpens.opens(), 1);

    if (taken == SecondStamps::kMostSecondsAhead) {
        // The press gives up before a thread exists. Hence the view shows no waiting look, the
        // history keeps its size and the service is not even asked for a token.
        QVERIFY(!page->m_thread);
        QVERIFY(!page->m_showImage->isVisible());
        QVERIFY(page->m_errorImage->isVisible());
        QCOMPARE(page->m_errorImage->ui.label_3->text(), QStringLiteral("生成失败，请重试"));
        QCOMPARE(readHistory(m_uid).size(), history.size());
        QCOMPARE(m_standIn.services().log(kAiToken).size(), 0);
        delete page;
        return;
    }
    QVERIFY(page->m_thread);
    const QString tile = page->m_workDir + "/cat" + stampAt(taken) + ".jpeg";
    QCOMPARE(page->m_thread->m_filePath, tile);
    waitForIdle(page);
    QCOMPARE(page->m_tiles.size(), 1);
    QCOMPARE(page->m_tiles.at(0)->path, tile);
    // The tile must be a decodable picture of the requested size, unlike the five-byte files that
    // mark the taken seconds.
    QVERIFY(QImage(tile).size() == QSize(1024, 1024));
    QVERIFY(readHistory(m_uid).contains(stampAt(taken).mid(1)));
    QCOMPARE(readHistory(m_uid).size(), history.size() + 1);
    delete page;
}

void WordToImageTest::pressWhileGeneratingStartsNothing()
{
    WordToImage *page = makePage(m_token);
    page->ui.textEdit->setPlainText(QStringLiteral("cat"));
    // Holds the first generation back for 1.5 seconds, so it is still running when the second
    // press comes.
    QVERIFY(m_standIn.services().stall(kGenerations, 1500));
    page->ui.pushButton_54->click();
    WordToImageThread *running = page->m_thread;
    QVERIFY(running);
    page->ui.pushButton_54->click();
    QCOMPARE(page->m_thread, running);
    // The refused press leaves the button's signals blocked while the generation runs, and the end
    // of the generation has to release them or the button would stay dead.
    QVERIFY(page->ui.pushButton_54->signalsBlocked());
    waitForIdle(page);
    QVERIFY(!page->ui.pushButton_54->signalsBlocked());
    QCOMPARE(m_standIn.services().log(kGenerations).size(), 1);
    QCOMPARE(page->m_tiles.size(), 1);
    delete page;
}

void WordToImageTest::refusalsBeforeAThread_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("notice");
    // An empty notice means that no message window may appear. The empty prompt, by contrast, is
    // answered with a text.
    QTest::newRow("nobody logged in") << "" << "cat" << "";
    // The token "t" is unknown to the service, which does not matter because an empty prompt is
    // refused before any request.
    QTest::newRow("empty prompt") << "t" << "" << "请输入内容!";
}

void WordToImageTest::refusalsBeforeAThread()
{
    QFETCH(QString, token);
    QFETCH(QString, prompt);
    QFETCH(QString, notice);
    WordToImage *page = makePage(token);
    page->ui.textEdit->setPlainText(prompt);
    page->ui.pushButton_54->click();
    QVERIFY(!page->m_thread);
    QVERIFY(!page->m_showImage->isVisible());
    QCOMPARE(page->m_errorImage->isVisible(), !notice.isEmpty());
    if (!notice.isEmpty())
        QCOMPARE(page->m_errorImage->ui.label_3->text(), notice);
    delete page;
}

void WordToImageTest::failedGenerationEndsTheWaitingLook_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("token refused") << "token";
    QTest::newRow("address serves an HTML page") << "html";
    QTest::newRow("converter fails") << "convert";
}

void WordToImageTest::failedGenerationEndsTheWaitingLook()
{
    QFETCH(QString, failure);
    QString token = m_token;
    if (failure == "token")
        token = QStringLiteral("a token the service does not know");
    if (failure == "html") {
        const QString avatar = QStringLiteral("/static/avatar.png");
        // The generation request itself succeeds and names an address under the service. What
        // fails is the download, since that address then answers with a not-found page instead of
        // a picture.
        QVERIFY(m_standIn.services().answer(
            kGenerations, 200,
            QJsonDocument(QJsonObject{{"data", QJsonArray{QJsonObject{{"url", m_standIn.base() + avatar}}}}})
                .toJson(QJsonDocument::Compact)));
        QVERIFY(m_standIn.services().notFoundPage(avatar));
    }
    if (failure == "convert")
        m_converter->failMode(QStringLiteral("convert: unable to read font"));
    WordToImage *page = makePage(token);
    page->ui.textEdit->setPlainText(QStringLiteral("cat"));
    page->ui.pushButton_54->click();
    // The waiting view opens with the press, so its absence after the wait shows that the failure
    // closed it.
    QVERIFY(page->m_showImage->isVisible());
    waitForIdle(page);
    QCOMPARE(page->m_tiles.size(), 0);
    QVERIFY(!page->m_showImage->isVisible());
    QVERIFY(page->m_errorImage->isVisible());
    QCOMPARE(page->m_errorImage->ui.label_3->text(), QStringLiteral("生成失败，请重试"));
    QVERIFY(!page->ui.pushButton_54->signalsBlocked());
    delete page;
}

void WordToImageTest::reloadAfterReEntryShowsEachPictureOnce()
{
    const QString picture = m_standIn.base() + "/static/avatar.png";
    const QDateTime now = QDateTime::currentDateTime();
    QJsonObject history;
    // The three entries share one picture address and differ in their keys, ten minutes apart. The
    // tiles are therefore told apart by stamp and not by content.
    for (int i = 1; i <= 3; ++i)
        history.insert(now.addSecs(-600 * i).toString("yyyy-MM-dd_hh_mm_ss"), picture);
    QVERIFY(writeHistory(m_uid, history));

    WordToImage *page = makePage(m_token);
    // Page entry, then a login change at once: two loads, one picture set.
    page->clearResultTiles();
    page->startHistoryLoad();
    // Waits for a first tile so that tiles of the first load exist when the second load replaces
    // them.
    QTRY_VERIFY_WITH_TIMEOUT(page->m_tiles.size() >= 1, 15000);
    page->clearResultTiles();
    page->startHistoryLoad();
    QTRY_COMPARE_WITH_TIMEOUT(page->m_tiles.size(), 3, 15000);
    // Gives late reports of the first load time to arrive. Had they been accepted, the count would
    // now exceed 3.
    QTest::qWait(1500);
    QCOMPARE(page->m_tiles.size(), 3);
    QStringList paths;
    for (ResultTileRecord *record : qAsConst(page->m_tiles))
        paths << record->path;
    // removeDuplicates returns how many entries it removed, so 0 means that the paths are
    // distinct.
    QCOMPARE(paths.removeDuplicates(), 0);
    // Each load writes into a numbered folder of its own, so the surviving tiles come from load2.
    // Their order follows the sorted keys, which puts the oldest picture, thirty minutes back,
    // first.
    QVERIFY(paths.first().startsWith(page->m_workDir + "/load2/image_1#"));
    QVERIFY(paths.first().endsWith(history.keys().first() + ".jpeg"));

    // Without a token nothing loads.
    page->clearResultTiles();
    page->m_token.clear();
    page->startHistoryLoad();
    QTest::qWait(300);
    QCOMPARE(page->m_tiles.size(), 0);
    delete page;
}

void WordToImageTest::closingDuringAGenerationIsClean()
{
    WordToImage *page = makePage(m_token);
    page->ui.textEdit->setPlainText(QStringLiteral("cat"));
    QVERIFY(m_standIn.services().stall(kGenerations, 800));
    page->ui.pushButton_54->click();
    QVERIFY(page->m_thread);
    page->m_token = m_token.toStdString();
    page->startHistoryLoad();
    // Copied first, because the page is gone when the folder is looked for.
    const QString folder = page->m_workDir;
    delete page; // waits for both threads
    QVERIFY(!QFileInfo::exists(folder));
    QTest::qWait(100); // queued reports of the threads find nobody
}

void WordToImageTest::doubleClickDuringTheHandOver_data()
{
    QTest::addColumn<bool>("closeWhileRunning");
    QTest::newRow("one generation, one tile") << false;
    QTest::newRow("the page goes while the generation stalls") << true;
}

// Both presses of a double click wait in the queue; the main window's hand-over lets
// events run, so the second arrives while the first has no thread yet.
void WordToImageTest::doubleClickDuringTheHandOver()
{
    QFETCH(bool, closeWhileRunning);
    // Built by hand because makePage would connect a hand-over of its own and set the token early.
    // Here the token must stay empty until the hand-over ends.
    auto *page = new WordToImage();
    page->m_userServiceBase = m_standIn.base();
    page->m_imageGenerationBase = m_standIn.base();
    page->m_uid = m_uid;
    int handOvers = 0;
    const std::string token = m_token.toStdString();
    // The hand-over's event processing delivers the second press of the double click.
    connect(page, &WordToImage::ImageShengCheng, page, [page, token, &handOvers](int) {
        // The second press is delivered inside the first one's hand-over, before the token is set.
        // Counting to 1 also keeps the lambda from clicking itself into endless recursion if
        // presses were not held off.
        if (++handOvers == 1)
            QTest::mouseClick(page->ui.pushButton_54, Qt::LeftButton);
        page->m_token = token;
    }, Qt::DirectConnection);
    page->ui.textEdit->setPlainText(QStringLiteral("cat"));
    if (closeWhileRunning)
        QVERIFY(m_standIn.services().stall(kAiToken, 20000));
    QTest::mouseClick(page->ui.pushButton_54, Qt::LeftButton);
    QVERIFY(page->m_thread);
    QCOMPARE(handOvers, 1);
    // The press turned away during the hand-over must not leave the button's signals blocked, as
    // no generation was running yet to release them.
    QVERIFY(!page->ui.pushButton_54->signalsBlocked());

    if (closeWhileRunning) {
        // An established connection shows that the request is under way, so the deletion is timed
        // against a thread that is waiting on the network.
        QTRY_VERIFY_WITH_TIMEOUT(establishedConnectionsTo(m_standIn.services().port()) > 0, 15000);
        QElapsedTimer timer;
        timer.start();
        delete page;
        QVERIFY2(timer.elapsed() < kClosingBoundMs, qPrintable(QString::number(timer.elapsed())));
        // The thread was stopped in its token request and must not have gone on to ask for a
        // picture.
        QCOMPARE(m_standIn.services().log(kGenerations).size(), 0);
        return;
    }
    waitForIdle(page);
    QCOMPARE(m_standIn.services().log(kAiToken).size(), 1);
    QCOMPARE(m_standIn.services().log(kGenerations).size(), 1);
    QCOMPARE(page->m_tiles.size(), 1);
    QVERIFY(!page->m_errorImage->isVisible());
    delete page;
}

void WordToImageTest::tileDeletedDuringThePauseStaysDeleted()
{
    WordToImage *page = makePage(m_token);
    page->ui.textEdit->setPlainText(QStringLiteral("cat"));
    page->ui.pushButton_54->click();
    QVERIFY(page->m_thread);
    // Both path and key are taken while the thread exists. They are still needed after it has
    // ended.
    const QString tile = page->m_thread->m_filePath;
    const QString key = GenerationHistory::keyOfTilePath(tile);
    // The user deletes the new tile as soon as it shows, while the thread pauses
    // before it writes the history entry.
    connect(page->m_thread, &WordToImageThread::SendPath, page, [page](QString path) { page->dealShanChu(path, 0); });
    waitForIdle(page);
    QCOMPARE(page->m_tiles.size(), 0);
    QVERIFY(!readHistory(m_uid).contains(key));

    page->clearResultTiles();
    page->startHistoryLoad();
    // A loader is a child of the page as long as it runs, so an empty list means that the load is
    // over. Only then does a tile count of 0 prove anything.
    QTRY_VERIFY_WITH_TIMEOUT(page->findChildren<WordToImageInit *>().isEmpty(), 15000);
    QCOMPARE(page->m_tiles.size(), 0);
    delete page;
}

void WordToImageTest::reloadsKeepOneHistorysWorth()
{
    const QString picture = m_standIn.base() + "/static/avatar.png";
    const QDateTime now = QDateTime::currentDateTime();
    QJsonObject history;
    for (int i = 1; i <= 2; ++i)
        history.insert(now.addSecs(-600 * i).toString("yyyy-MM-dd_hh_mm_ss"), picture);
    QVERIFY(writeHistory(m_uid, history));

    WordToImage *page = makePage(m_token);
    for (int reload = 0; reload < 4; ++reload) {
        page->clearResultTiles();
        page->startHistoryLoad();
        QTRY_VERIFY_WITH_TIMEOUT(page->findChildren<WordToImageInit *>().isEmpty(), 20000);
        QCOMPARE(page->m_tiles.size(), 2);
    }
    // Each picture and its clean copy, once.
    QCOMPARE(filesUnder(page->m_workDir), 4);

    // The view window's picture outlives its loader's folder: its export needs it.
    page->m_showImage->Information(page->m_tiles.at(0)->path, 0);
    const QString shown = page->m_tiles.at(0)->path;
    page->clearResultTiles();
    page->startHistoryLoad();
    QTRY_VERIFY_WITH_TIMEOUT(page->findChildren<WordToImageInit *>().isEmpty(), 20000);
    page->clearResultTiles();
    // A second reload shows that the displayed picture survives more than the next load.
    page->startHistoryLoad();
    QTRY_VERIFY_WITH_TIMEOUT(page->findChildren<WordToImageInit *>().isEmpty(), 20000);
    QVERIFY(QFileInfo::exists(shown));
    QVERIFY(QFileInfo::exists(ResultPicture::cleanCopyPath(shown)));
    // Four files belong to the current load and two are the displayed picture with its clean copy.
    // The other picture of that older load is gone.
    QCOMPARE(filesUnder(page->m_workDir), 6);
    delete page;
}

// Each press of a send reloads the history. Presses while a loader runs start no thread:
// the loader stops at its next step, and one load follows once it has ended.
void WordToImageTest::pressesDuringALoadStartOneLoadAfterIt()
{
    const QString avatar = QStringLiteral("/static/avatar.png");
    const QDateTime now = QDateTime::currentDateTime();
    QJsonObject history;
    for (int i = 1; i <= 2; ++i)
        history.insert(now.addSecs(-600 * i).toString("yyyy-MM-dd_hh_mm_ss"), m_standIn.base() + avatar);
    QVERIFY(writeHistory(m_uid, history));
    QVERIFY(m_standIn.services().stall(avatar, 3000));

    WordToImage *page = makePage(m_token);
    page->clearResultTiles();
    page->startHistoryLoad();
    // The presses have to meet a loader that is held in a download, so the test waits for its
    // connection first.
    QTRY_VERIFY_WITH_TIMEOUT(establishedConnectionsTo(m_standIn.services().port()) > 0, 15000);
    for (int press = 0; press < 5; ++press) {
        page->clearResultTiles();
        page->startHistoryLoad();
        // Checked after each press: the loader at work remains the single one, and the new request
        // is merely remembered.
        QCOMPARE(page->findChildren<WordToImageInit *>().size(), 1);
    }
    // Both conditions are needed. The loader list can be empty for a moment between the end of the
    // stopped load and the start of the next, when no tiles exist yet.
    QTRY_VERIFY_WITH_TIMEOUT(page->findChildren<WordToImageInit *>().isEmpty() && page->m_tiles.size() == 2, 20000);
    // Five presses lead to load2 and not load6, because the folder number counts loads that
    // started.
    for (const ResultTileRecord *record : qAsConst(page->m_tiles))
        QVERIFY2(record->path.startsWith(page->m_workDir + "/load2/"), qPrintable(record->path));
    // The stopped loader gave up its stalled picture (logged once the stall ends); the
    // next load fetched its two.
    QTRY_COMPARE_WITH_TIMEOUT(m_standIn.services().log(avatar).size(), 3, 15000);
    QVERIFY(!QFileInfo::exists(page->m_workDir + "/load1"));
    delete page;
}

void WordToImageTest::withoutAWorkFolderNothingIsWritten_data()
{
    QTest::addColumn<QString>("tmpdir");
    QTest::newRow("TMPDIR is a file") << "file";
    QTest::newRow("TMPDIR under /proc") << "/proc/varotesk-no-such-folder";
}

void WordToImageTest::withoutAWorkFolderNothingIsWritten()
{
    QFETCH(QString, tmpdir);
    if (tmpdir == "file") {
        tmpdir = m_files.filePath("a-file");
        QVERIFY(writeFile(tmpdir, "not a folder"));
    }
    // Without a usable TMPDIR, a relative work-folder name would land in the current folder.
    const QStringList hereBefore = QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // The page picks its work folder while being constructed, so the variable is changed just
    // around that and then put back for the other users of temporary files.
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmpdir));
    WordToImage *page = makePage(m_token);
    qputenv("TMPDIR", saved);
    // Looked at while the page lives: a work folder goes with it.
    QCOMPARE(QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), hereBefore);
    // An empty path is the page's sign that it has no work folder, and both the press and the
    // history load below have to respect it.
    QVERIFY(page->m_workDir.isEmpty());

    page->ui.textEdit->setPlainText(QStringLiteral("cat"));
    page->ui.pushButton_54->click();
    QVERIFY(!page->m_thread);
    QVERIFY(page->m_errorImage->isVisible());
    QCOMPARE(page->m_errorImage->ui.label_3->text(), QStringLiteral("生成失败，请重试"));
    QVERIFY(!page->m_showImage->isVisible());
    QVERIFY(!page->ui.pushButton_54->signalsBlocked());
    page->m_errorImage->hide();

    page->startHistoryLoad();
    // The page holds a token, so it is the absent work folder that keeps the loader from starting.
    QVERIFY(page->findChildren<WordToImageInit *>().isEmpty());
    delete page;
    QCOMPARE(m_standIn.services().log(kAiToken).size(), 0);
}

// The page's own style rules do not reach into its tiles.
void WordToImageTest::tileInThePageLooksAsAlone()
{
    const QString path = Fixtures::makeImage(m_files.filePath("look#2025-01-31_14_05_09.jpeg"), 200, 100);
    // A tile outside any page serves as the reference, with the same picture in both.
    AITurn alone(nullptr);
    alone.setPicture(path, 0);
    alone.show();
    WordToImage page;
    page.show();
    page.dealInit(path, 0);
    QCOMPARE(page.m_tiles.size(), 1);
    AITurn *tile = page.m_tiles.at(0)->tile;
    QTRY_VERIFY(tile->isVisible());
    // Borders or padding inherited from the page's style sheet would shrink the contents below 175
    // x 100. The grabbed images at the end also catch differences in colour that sizes cannot
    // show.
    QCOMPARE(tile->ui.label_3->contentsRect().size(), QSize(175, 100));
    QCOMPARE(tile->ui.label_3->contentsRect(), alone.ui.label_3->contentsRect());
    QCOMPARE(tile->ui.label->contentsRect(), alone.ui.label->contentsRect());
    QCOMPARE(tile->ui.label_4->contentsRect(), alone.ui.label_4->contentsRect());
    QCOMPARE(tile->ui.label_3->grab().toImage(), alone.ui.label_3->grab().toImage());
}

void WordToImageTest::screenshots()
{
    if (qEnvironmentVariableIsEmpty("VAROTESK_FORM_SHOTS"))
        QSKIP("screenshots only on request");
    WordToImage page;
    page.m_uid = m_uid;
    page.loginPrompt->hide();
    for (int i = 0; i < 3; ++i) {
        // The three pictures are square, wide (1280 x 1024) and tall (1024 x 1280), so the shots
        // show how tiles fit each shape.
        const QString path = Fixtures::makePhotoLike(
            page.m_workDir + QStringLiteral("/%1#2025-01-31_14_05_0%2.jpeg")
                                 .arg(QStringList{"一只...", "a ca...", "可爱男孩3"}.at(i)).arg(i),
            i == 1 ? 1280 : 1024, i == 2 ? 1280 : 1024, i + 1);
        page.dealInit(path, 0);
    }
    page.ui.textEdit->setPlainText(QStringLiteral("一只坐在月亮上的猫，水彩风格"));
    saveFormShot(&page, "wordtoimage");
    page.ui.pushButton_65->click();
    saveFormShot(&page, "wordtoimage-advanced");
    // Left untouched, with its login prompt still in place, for the logged-out look.
    WordToImage empty;
    saveFormShot(&empty, "wordtoimage-loggedout");
}

// Supplies main with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(WordToImageTest)
#include "tst_wordtoimage.moc"
