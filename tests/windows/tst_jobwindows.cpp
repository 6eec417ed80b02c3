// The job progress window and the result window.
#include "formshots.h"
#include "jobwindows.h"

#include <QDesktopServices>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

// Drives the two windows directly, with the test making the button connections itself. For the
// result window, prepare connects the buttons and sets the start look, setResult is fed a job's
// outcome, and verdictOf reads back which labels show and what they say. openedUrls records the
// file URLs that would otherwise go to the desktop; it is shared by the slots, so it is cleared
// before each use.
class JobWindowsTest : public QObject
{
    Q_OBJECT

    QList<QUrl> openedUrls;

    // A copy of what the result window shows at one moment, so it stays comparable after the
    // window changes. label_3 is the picture, label_4 the success message and label_5 the failure
    // text.
    struct Verdict
    {
        bool picture;
        bool message;
        QString messageText;
        bool failure;
        QString failureText;
    };
    static Verdict verdictOf(const Finished &finished)
    {
        // isHidden tells whether the label itself was hidden. isVisible would be false for every
        // label of a window that is not shown, as in resultOfOneJob.
        return {!finished.ui.label_3->isHidden(), !finished.ui.label_4->isHidden(), finished.ui.label_4->text(),
                !finished.ui.label_5->isHidden(), finished.ui.label_5->text()};
    }
    // The main window's set-up of a fresh result window.
    static void prepare(Finished &finished)
    {
        // Call prepare once for each window: a second call would connect the buttons again and run
        // their slots twice for one click.
        QObject::connect(finished.ui.pushButton_2, &QPushButton::clicked, &finished, &Finished::dealPosition);
        QObject::connect(finished.ui.pushButton, &QPushButton::clicked, &finished, &Finished::resetAndClose,
                         Qt::DirectConnection);
        // The start look is that of success, which closingRestoresTheSuccessLook expects to find
        // again after a failure.
        finished.ui.label_5->hide();
        finished.ui.label_3->show();
        finished.ui.label_4->show();
    }

public slots:
    // Has to be a slot, because QDesktopServices calls it by name through the meta-object system.
    void openUrl(const QUrl &url) { openedUrls << url; }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void progressFormAtStart();
    void batchProgress_data();
    void batchProgress();
    void cancelAsksToStop();

    void resultOfOneJob_data();
    void resultOfOneJob();
    void verdictsOfSuccessiveJobsInAnOpenWindow();
    void closingRestoresTheSuccessLook();
    void openFolderShowsTheOutputFolder();

    void screenshots();
};

void JobWindowsTest::initTestCase()
{
    // From here on, file URLs opened through QDesktopServices reach this object, so no file
    // manager starts during the tests.
    QDesktopServices::setUrlHandler("file", this, "openUrl");
}

// The handler has to be taken out while this object still exists, as QDesktopServices keeps only a
// pointer to it.
void JobWindowsTest::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler("file");
}

// The form opens on page 1 with no total set; batchProgress starts from page 0 instead, to show
// that the page is switched back.
void JobWindowsTest::progressFormAtStart()
{
    ExportInterface progress;
    QCOMPARE(progress.windowTitle(), QStringLiteral("ExportInterface"));
    QCOMPARE(progress.size(), QSize(500, 200));
    QCOMPARE(progress.maximumSize(), QSize(500, 200));
    QCOMPARE(progress.total, 0);
    QCOMPARE(progress.ui.stackedWidget->currentIndex(), 1);
    QCOMPARE(progress.ui.label_2->text(), QStringLiteral("图片处理进度"));
    QCOMPARE(progress.ui.label_3->text(), QStringLiteral("正在导出..."));
    QCOMPARE(progress.ui.label_4->text(), QStringLiteral("1%"));
    QCOMPARE(progress.ui.pushButton_2->text(), QStringLiteral("取消"));
    QVERIFY(!progress.ui.progressBar->isTextVisible());
}

// Covers both ends: num 0 is valid and leaves the bar empty, and num equal to total fills it.
void JobWindowsTest::batchProgress_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("num");
    QTest::addColumn<QString>("text");

    QTest::newRow("first of ten") << 10 << 0 << QStringLiteral("正在导出第0/10张图片，请稍等...");
    QTest::newRow("third of ten") << 10 << 3 << QStringLiteral("正在导出第3/10张图片，请稍等...");
    QTest::newRow("last of one") << 1 << 1 << QStringLiteral("正在导出第1/1张图片，请稍等...");
}

void JobWindowsTest::batchProgress()
{
    QFETCH(int, total);
    QFETCH(int, num);
    QFETCH(QString, text);

    ExportInterface progress;
    // As after an earlier job: page 0 and the bar on its start values.
    progress.ui.stackedWidget->setCurrentIndex(0);
    progress.ui.progressBar->setRange(0, 100);
    progress.ui.progressBar->setValue(5);
    // Must be set before GetShowSize, which takes only the current number: both the bar's maximum
    // and the text need the total. For 3 of 10 the bar has to run from 0 to 10 and stand at 3;
    // with the old range left in place it would show 3 of 100.
    progress.total = total;

    progress.GetShowSize(num);
    QCOMPARE(progress.ui.stackedWidget->currentIndex(), 1);
    QCOMPARE(progress.ui.progressBar->minimum(), 0);
    QCOMPARE(progress.ui.progressBar->maximum(), total);
    QCOMPARE(progress.ui.progressBar->value(), num);
    QCOMPARE(progress.ui.label_5->text(), text);
}

void JobWindowsTest::cancelAsksToStop()
{
    ExportInterface progress;
    connect(progress.ui.pushButton_2, &QPushButton::clicked, &progress, &ExportInterface::dealCancel);
    // The spy must exist before the click, since it records only signals sent after it was made.
    QSignalSpy cancel(&progress, &ExportInterface::SendCancel);
    QTest::mouseClick(progress.ui.pushButton_2, Qt::LeftButton);
    QCOMPARE(cancel.count(), 1);
    // The argument is false, so a receiver must read false as the wish to stop.
    QCOMPARE(cancel.at(0).at(0).toBool(), false);
}

// With num above 0 the counts decide and the content is ignored: 10 images with 4 failures give 6
// successes even though the content is an error. With num 0 the content decides: yes is success, a
// text containing the missing-file phrase gets its own message, and the rest, the empty text
// included, is a plain failure.
void JobWindowsTest::resultOfOneJob_data()
{
    QTest::addColumn<int>("num");
    QTest::addColumn<int>("falsenum");
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("succeeded");
    QTest::addColumn<QString>("text");

    QTest::newRow("batch with failures") << 3 << 1 << "yes" << true << QStringLiteral("成功:2 失败:1");
    QTest::newRow("batch, last image failed") << 10 << 4 << "convert: unable" << true << QStringLiteral("成功:6 失败:4");
    QTest::newRow("single success") << 0 << 0 << "yes" << true << QStringLiteral("成功导出");
    QTest::newRow("unreadable source") << 0 << 0 << "no" << false << QStringLiteral("导出失败！");
    QTest::newRow("missing source") << 0 << 0
        << "convert: unable to open image `/in/a.png': No such file or directory @ error/blob.c/OpenBlob/2924."
        << false << QStringLiteral("源文件丢失");
    // The phrase is matched with its case, so this spelling falls back to the general failure
    // text.
    QTest::newRow("phrase in other case") << 0 << 0 << "no such file or directory" << false
                                          << QStringLiteral("导出失败！");
    QTest::newRow("batch over an empty list") << 0 << 0 << "" << false << QStringLiteral("导出失败！");
}

void JobWindowsTest::resultOfOneJob()
{
    QFETCH(int, num);
    QFETCH(int, falsenum);
    QFETCH(QString, content);
    QFETCH(bool, succeeded);
    QFETCH(QString, text);

    Finished finished;
    prepare(finished);
    finished.setResult("/out/dir/a_2025-03-01_10-20-30.jpg", num, falsenum, content);
    QCOMPARE(finished.lastname, QStringLiteral("/out/dir/a_2025-03-01_10-20-30.jpg"));
    const Verdict verdict = verdictOf(finished);
    QCOMPARE(verdict.picture, succeeded);
    QCOMPARE(verdict.message, succeeded);
    QCOMPARE(verdict.failure, !succeeded);
    // Only the label on show is compared; the text of the hidden one does not matter.
    QCOMPARE(succeeded ? verdict.messageText : verdict.failureText, text);
}

// One window takes five results in a row, so each setResult must undo the look and the text that
// the one before it left.
void JobWindowsTest::verdictsOfSuccessiveJobsInAnOpenWindow()
{
    Finished finished;
    prepare(finished);
    finished.show();

    finished.setResult("/out/a.jpg", 0, 0, "no");
    QVERIFY(verdictOf(finished).failure);

    // The window stays open; the next job succeeds.
    finished.setResult("/out/b.jpg", 0, 0, "yes");
    Verdict verdict = verdictOf(finished);
    QVERIFY(!verdict.failure);
    QVERIFY(verdict.picture && verdict.message);
    QCOMPARE(verdict.messageText, QStringLiteral("成功导出"));

    finished.setResult("/out/c.jpg", 5, 0, "yes");
    QCOMPARE(verdictOf(finished).messageText, QStringLiteral("成功:5 失败:0"));

    // A single success after a batch shows no stale counts.
    finished.setResult("/out/d.jpg", 0, 0, "yes");
    QCOMPARE(verdictOf(finished).messageText, QStringLiteral("成功导出"));

    finished.setResult("/out/e.jpg", 0, 0, "No such file or directory");
    verdict = verdictOf(finished);
    QVERIFY(verdict.failure && !verdict.picture && !verdict.message);
    QCOMPARE(verdict.failureText, QStringLiteral("源文件丢失"));
    QCOMPARE(finished.lastname, QStringLiteral("/out/e.jpg"));
}

void JobWindowsTest::closingRestoresTheSuccessLook()
{
    Finished finished;
    prepare(finished);
    finished.show();
    finished.setResult("/out/a.jpg", 0, 0, "no");
    // The click runs resetAndClose directly, so the window is already closed and reset when
    // mouseClick returns.
    QTest::mouseClick(finished.ui.pushButton, Qt::LeftButton);
    QVERIFY(!finished.isVisible());
    const Verdict verdict = verdictOf(finished);
    QVERIFY(verdict.picture && verdict.message && !verdict.failure);
    QCOMPARE(verdict.messageText, QStringLiteral("成功导出"));
}

void JobWindowsTest::openFolderShowsTheOutputFolder()
{
    Finished finished;
    prepare(finished);
    finished.show();
    finished.setResult("/out/dir/a.jpg", 4, 1, "yes");
    openedUrls.clear();
    QTest::mouseClick(finished.ui.pushButton_2, Qt::LeftButton);
    // The file name is cut off: /out/dir/a.jpg opens /out/dir.
    QCOMPARE(openedUrls, QList<QUrl>{QUrl::fromLocalFile("/out/dir")});
    QVERIFY(!finished.isVisible());
    // The batch counts, 3 successes and 1 failure, must have given way to the single-success text.
    QCOMPARE(verdictOf(finished).messageText, QStringLiteral("成功导出"));

    // Nothing to open when no output was named.
    finished.setResult("", 0, 0, "no");
    openedUrls.clear();
    // Called directly, because the click above has closed the window and its button can no longer
    // be clicked by a user.
    finished.dealPosition();
    QVERIFY(openedUrls.isEmpty());
}

void JobWindowsTest::screenshots()
{
    // Dressed as the main window dresses them.
    const Qt::WindowFlags flags = Qt::FramelessWindowHint | Qt::SubWindow | Qt::WindowStaysOnTopHint;
    ExportInterface progress;
    progress.setWindowFlags(progress.windowFlags() | flags);
    progress.setAttribute(Qt::WA_TranslucentBackground);
    progress.ui.label_5->setText(QStringLiteral("正在导出图片，请稍等..."));
    progress.ui.progressBar->setRange(0, 100);
    progress.ui.progressBar->setValue(5);
    saveFormShot(&progress, "exportinterface");
    // Set before GetShowSize, which also replaces the range of 0 to 100 and the text used for the
    // first picture.
    progress.total = 10;
    progress.GetShowSize(3);
    saveFormShot(&progress, "exportinterface-batch");

    Finished finished;
    finished.setWindowFlags(finished.windowFlags() | flags);
    finished.setAttribute(Qt::WA_TranslucentBackground);
    prepare(finished);
    finished.setResult("/out/a.jpg", 0, 0, "yes");
    saveFormShot(&finished, "finished");
    // Shows 9 successes and 1 failure. The same window serves all three pictures, as setResult
    // replaces the former look.
    finished.setResult("/out/a.jpg", 10, 1, "yes");
    saveFormShot(&finished, "finished-batch");
    finished.setResult("/out/a.jpg", 0, 0, "no");
    saveFormShot(&finished, "finished-failed");
}

QTEST_MAIN(JobWindowsTest)
#include "tst_jobwindows.moc"
