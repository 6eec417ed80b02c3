// Exports from the real main window: batch, row and busy starts, cancel, and the pixels
// the real converter leaves in each mode's folder.
#include "draw.h"
#include "ui_draw.h"

#include "allpush.h"
#include "dialogseam.h"
#include "fakeconverter.h"
#include "filebytes.h"
#include "fixtures.h"
#include "jobwindows.h"
#include "modefolders.h"
#include "userfolders.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// An upper limit only: the waits that use it return as soon as their condition holds.
const int kJobTimeoutMs = 60000;

// Sorted by name, so outputs of a and b come in the order of their sources and can be matched by
// index. Hidden files are left out.
QFileInfoList filesIn(const QString &folder)
{
    return QDir(folder).entryInfoList(QDir::Files, QDir::Name);
}

// Pixels that are clearly not white.
int inkIn(const QImage &image, const QRect &area)
{
    int ink = 0;
    // bottom() and right() of a QRect are its last row and column, hence the <=. The area must lie
    // inside the image, because pixelColor() gives an invalid colour outside it.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // One channel below 160 is enough: pure blue counts although its blue channel is 255,
            // while a light edge pixel of 200, 200, 200 does not.
            if (c.red() < 160 || c.green() < 160 || c.blue() < 160)
                ++ink;
        }
    }
    return ink;
}
}

class ExportJobsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void batchOfEachModeLeavesTheEffect_data();
    void batchOfEachModeLeavesTheEffect();
    void rowExportSelectsRowAndExportsOnlyItsFile();
    void unreadableFileCountsAsFailure();
    void batchVerdict_data();
    void batchVerdict();
    void emptyBatchShowsFailure();
    void cancelStopsAfterCurrentImageAndResetsProgress();
    void secondStartWhileRunningIsIgnored();

private:
    static void waitForFinished(draw &window);
    static QString outputFolder(const QString &modeFolder);
    // Owned by this class: made in init() and deleted in cleanup(), once for each test or data
    // row.
    QTemporaryDir *m_files = nullptr;
};

void ExportJobsTest::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Varotesk"));
    // A skip in initTestCase() skips the whole test class, including the tests that run on the
    // fake converter.
    if (!RealConverter::available())
        QSKIP("ImageMagick's convert is not installed");
}

void ExportJobsTest::init()
{
    m_files = new QTemporaryDir;
    QVERIFY(m_files->isValid());
}

// Runs after a failed test as well, so the outputs of one row cannot be counted in the next.
void ExportJobsTest::cleanup()
{
    delete m_files;
    m_files = nullptr;
    // Each test starts with empty mode folders.
    QDir(Platform::downloadsFolder() + QStringLiteral("/Zorvane")).removeRecursively();
}

// Keeps the event loop going until the finished window shows. By then the job must already be
// marked idle and its thread pointer cleared, so a new start is possible from that moment. A
// failing check returns from this helper but not from the test that called it, which goes on with
// the failure recorded.
void ExportJobsTest::waitForFinished(draw &window)
{
    QTRY_VERIFY_WITH_TIMEOUT(window.m_finished->isVisible(), kJobTimeoutMs);
    QVERIFY(window.m_jobIdle);
    QVERIFY(!window.m_jobThread);
}

QString ExportJobsTest::outputFolder(const QString &modeFolder)
{
    // The mode folder must begin with a slash, as it is joined on without one.
    return Platform::downloadsFolder() + modeFolder;
}

void ExportJobsTest::batchOfEachModeLeavesTheEffect_data()
{
    QTest::addColumn<QString>("mode");
    for (const char *mode : {"format", "compress", "size", "beautify", "text", "picture"})
        QTest::newRow(mode) << QString::fromLatin1(mode);
}

void ExportJobsTest::batchOfEachModeLeavesTheEffect()
{
    QFETCH(QString, mode);
    // Made before the window, so it is destroyed after it and outlives whatever the window still
    // runs.
    RealConverter converter;
    draw window;

    QStringList sources;
    QString folder;
    if (mode == QLatin1String("format")) {
        for (const char *name : {"a.jpg", "b.jpg"})
            sources << Fixtures::makePhotoLike(m_files->filePath(name), 120, 80);
        window.ui->pushButton->click();
        window.ui->comboBox_2->setCurrentIndex(4); // png
        folder = ModeFolders::format();
    } else if (mode == QLatin1String("compress")) {
        for (const char *name : {"a.jpg", "b.jpg"})
            sources << Fixtures::makePhotoLike(m_files->filePath(name), 400, 300, sources.size() + 1, 95);
        window.ui->pushButton_2->click();
        folder = ModeFolders::compress();
    } else if (mode == QLatin1String("size")) {
        for (const char *name : {"a.png", "b.png"})
            sources << Fixtures::makeImage(m_files->filePath(name), 200, 100);
        window.ui->pushButton_3->click();
        window.ui->comboBox_12->setCurrentIndex(1); // 50%
        window.ui->comboBox_6->setCurrentIndex(0);  // 90°
        folder = ModeFolders::size();
    } else if (mode == QLatin1String("beautify")) {
        for (const char *name : {"a.png", "b.png"})
            sources << Fixtures::makePhotoLike(m_files->filePath(name), 120, 80);
        window.ui->pushButton_4->click();
        window.ui->comboBox_7->setCurrentIndex(2); // 灰度1
        folder = ModeFolders::beautify();
    } else if (mode == QLatin1String("text")) {
        for (const char *name : {"a.png", "b.png"})
            sources << Fixtures::makeImage(m_files->filePath(name), 400, 200, Qt::white);
        window.ui->pushButton_5->click();
        window.ui->comboBox_10->setCurrentIndex(10); // black
        window.ui->spinBox_9->setValue(48);
        window.ui->lineEdit->setText(QStringLiteral("水印 Mark"));
        folder = ModeFolders::watermark();
    } else {
        for (const char *name : {"a.png", "b.png"})
            sources << Fixtures::makeImage(m_files->filePath(name), 200, 200, Qt::white);
        const QString picture = Fixtures::makeImage(m_files->filePath(QStringLiteral("logo.png")), 40, 40, Qt::blue);
        window.ui->pushButton_5->click();
        window.ui->comboBox_8->setCurrentIndex(1); // picture kind
        // Must come before the click: the button asks for a file at once, and the preset answer
        // takes the place of the user's choice.
        DialogSeam::presetAnswer(picture);
        window.ui->pushButton_12->click();
        QCOMPARE(window.ui->lineEdit_2->text(), picture);
        window.ui->radioButton_12->setChecked(true); // centre
        folder = ModeFolders::watermark();
    }
    // qAsConst keeps the loop from detaching the shared list.
    for (const QString &source : qAsConst(sources)) {
        QVERIFY(!source.isEmpty());
        QVERIFY(window.addImageFile(source, true));
    }
    if (mode == QLatin1String("compress"))
        window.m_compressLevel = 50; // the slider's value

    window.ui->pushButton_9->click();
    // Looked at straight after the click, before waiting: the start itself must mark the window
    // busy, show the progress window and set its total.
    QVERIFY(!window.m_jobIdle);
    QVERIFY(window.m_exportInterface->isVisible());
    QCOMPARE(window.m_exportInterface->total, 2);
    waitForFinished(window);
    // The text counts successes first and failures second.
    QCOMPARE(window.m_finished->ui.label_4->text(), QStringLiteral("成功:2 失败:0"));
    QVERIFY(!window.m_exportInterface->isVisible());

    const QFileInfoList outputs = filesIn(outputFolder(folder));
    QCOMPARE(outputs.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QString out = outputs.at(i).absoluteFilePath();
        const QString source = sources.at(i);
        // Confirms that output i came from source i, which the pixel checks below rely on: an
        // output is named after its source's base name and an underscore.
        QVERIFY2(outputs.at(i).fileName().startsWith(QFileInfo(source).completeBaseName() + QLatin1Char('_')),
                 qPrintable(out));
        const QImage image(out);
        QVERIFY2(!image.isNull(), qPrintable(out));
        if (mode == QLatin1String("format")) {
            QCOMPARE(outputs.at(i).suffix(), QStringLiteral("png"));
            // The suffix alone says nothing about the content, so the format is taken from the
            // file as well.
            QCOMPARE(Fixtures::identifyFormat(out), QStringLiteral("PNG"));
            QCOMPARE(image.size(), QSize(120, 80));
        } else if (mode == QLatin1String("compress")) {
            QCOMPARE(Fixtures::identifyFormat(out), QStringLiteral("JPEG"));
            // At least a quarter must be saved: a source of 40000 bytes needs an output under
            // 30000.
            QVERIFY2(outputs.at(i).size() < QFileInfo(source).size() * 3 / 4,
                     qPrintable(QStringLiteral("%1 vs %2").arg(outputs.at(i).size()).arg(QFileInfo(source).size())));
        } else if (mode == QLatin1String("size")) {
            // 200x100 at 50% is 100x50, and the quarter turn swaps the sides to 50x100. Either
            // step left out gives another size.
            QCOMPARE(image.size(), QSize(50, 100));
        } else if (mode == QLatin1String("beautify")) {
            // A source that was grey from the start would pass the next check without any effect.
            QVERIFY(!Fixtures::isGrey(QImage(source)));
            QVERIFY(Fixtures::isGrey(image));
        } else if (mode == QLatin1String("text")) {
            QCOMPARE(image.size(), QSize(400, 200));
            // The text starts in the top left part, where more than 100 pixels must be dark. The
            // bottom right part must stay white, which shows that the ink is the text and not a
            // changed background.
            QVERIFY(inkIn(image, QRect(0, 0, 200, 80)) > 100);
            QCOMPARE(inkIn(image, QRect(250, 120, 150, 80)), 0);
        } else {
            QCOMPARE(image.size(), QSize(200, 200));
            // The 40x40 logo in the middle of 200x200 covers 80 to 119 both ways, so (100, 100) is
            // inside it, while (100, 70) lies ten rows above its top edge.
            const QColor centre = image.pixelColor(100, 100);
            QVERIFY2(centre.blue() > 200 && centre.red() < 60 && centre.green() < 60, qPrintable(centre.name()));
            QCOMPARE(image.pixelColor(10, 10), QColor(Qt::white));
            QCOMPARE(image.pixelColor(100, 70), QColor(Qt::white));
        }
    }
}

void ExportJobsTest::rowExportSelectsRowAndExportsOnlyItsFile()
{
    RealConverter converter;
    draw window;
    window.ui->pushButton->click();
    window.ui->comboBox_2->setCurrentIndex(3); // bmp
    const QString first = Fixtures::makeImage(m_files->filePath(QStringLiteral("first.png")), 30, 20);
    const QString second = Fixtures::makeImage(m_files->filePath(QStringLiteral("second.png")), 30, 20);
    QVERIFY(window.addImageFile(first, true));
    QVERIFY(window.addImageFile(second, true));
    // The row added last is the current one, so the click on row 0 below has to move the selection
    // to pass.
    QCOMPARE(window.ui->tableWidget->currentRow(), 1);
    QCOMPARE(window.m_rowEntries.size(), 2);

    window.m_rowEntries.at(0).exportButton->click();
    QCOMPARE(window.ui->tableWidget->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(window.ui->tableWidget->selectionModel()->selectedRows().first().row(), 0);
    QCOMPARE(window.m_exportInterface->total, 0); // a single export has no count
    waitForFinished(window);
    QCOMPARE(window.m_finished->ui.label_4->text(), QStringLiteral("成功导出"));
    QVERIFY(window.m_finished->ui.label_4->isVisible());
    // label_5 carries the failure text, label_4 the success text.
    QVERIFY(!window.m_finished->ui.label_5->isVisible());

    const QFileInfoList outputs = filesIn(outputFolder(ModeFolders::format()));
    QCOMPARE(outputs.size(), 1);
    QVERIFY(outputs.first().fileName().startsWith(QLatin1String("first_")));
    // Just the beginning is compared, since ImageMagick names variants of the format, such as
    // BMP3.
    QVERIFY(Fixtures::identifyFormat(outputs.first().absoluteFilePath()).startsWith(QLatin1String("BMP")));
    // The finished window must hold the full path of the file that was written.
    QCOMPARE(window.m_finished->lastname, outputs.first().absoluteFilePath());
}

void ExportJobsTest::unreadableFileCountsAsFailure()
{
    RealConverter converter;
    draw window;
    window.ui->pushButton_4->click();
    window.ui->comboBox_7->setCurrentIndex(3); // 灰度2
    const QString good = Fixtures::makePhotoLike(m_files->filePath(QStringLiteral("good.png")), 60, 40);
    const QString spoilt = Fixtures::makePhotoLike(m_files->filePath(QStringLiteral("spoilt.png")), 60, 40);
    QVERIFY(window.addImageFile(good, true));
    QVERIFY(window.addImageFile(spoilt, true));
    // The file goes bad after it was listed.
    QVERIFY(!Fixtures::makeBogusImage(spoilt).isEmpty());

    window.ui->pushButton_9->click();
    waitForFinished(window);
    QCOMPARE(window.m_finished->ui.label_4->text(), QStringLiteral("成功:1 失败:1"));
    const QFileInfoList outputs = filesIn(outputFolder(ModeFolders::beautify()));
    QVERIFY(!outputs.isEmpty());
    // "good_" sorts before "spoilt_", so the first entry is the good file's output whatever the
    // other one left.
    QVERIFY(outputs.first().fileName().startsWith(QLatin1String("good_")));
    QVERIFY(Fixtures::isGrey(QImage(outputs.first().absoluteFilePath())));
}

void ExportJobsTest::batchVerdict_data()
{
    QTest::addColumn<bool>("folderTaken"); // a file stands where the mode folder goes
    QTest::addColumn<bool>("spoilOne");
    QTest::addColumn<bool>("successLook");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("written");
    // With no image written the window shows the failure text; with two of three written it keeps
    // the success look and gives the counts.
    QTest::newRow("nothing can be written") << true << false << false << QStringLiteral("导出失败！") << 0;
    QTest::newRow("one bad source of three") << false << true << true << QStringLiteral("成功:2 失败:1") << 2;
}

void ExportJobsTest::batchVerdict()
{
    QFETCH(bool, folderTaken);
    QFETCH(bool, spoilOne);
    QFETCH(bool, successLook);
    QFETCH(QString, message);
    QFETCH(int, written);
    RealConverter converter;
    draw window;
    window.ui->pushButton->click();
    window.ui->comboBox_2->setCurrentIndex(0); // jpg
    QStringList sources;
    for (const char *name : {"a.png", "b.png", "c.png"}) {
        sources << Fixtures::makePhotoLike(m_files->filePath(name), 60, 40);
        QVERIFY(window.addImageFile(sources.last(), true));
    }
    // The middle one of three is spoilt, so the batch has to carry on past a failure to reach
    // c.png.
    if (spoilOne)
        QVERIFY(!Fixtures::makeBogusImage(sources.at(1)).isEmpty());
    // The mode folder's name ends in a slash, which is cut off so that the same path can name a
    // file.
    const QString modeFolder = outputFolder(ModeFolders::format()).chopped(1);
    if (folderTaken) {
        // The path must be free before a file can take it. removeRecursively() is also true when
        // there is no such folder.
        QVERIFY(QDir(modeFolder).removeRecursively());
        QVERIFY(writeFile(modeFolder, "not a folder"));
    }
    // Read before the export, so that the comparison at the end shows whether the export touched
    // the file.
    const QByteArray taken = folderTaken ? readFile(modeFolder) : QByteArray();

    window.ui->pushButton_9->click();
    waitForFinished(window);
    const Ui::FinishedClass &ui = window.m_finished->ui;
    QCOMPARE(ui.label_3->isVisible(), successLook);
    QCOMPARE(ui.label_4->isVisible(), successLook);
    QCOMPARE(ui.label_5->isVisible(), !successLook);
    // The message stands in a different label for each look, so the one that is visible is read.
    QCOMPARE(successLook ? ui.label_4->text() : ui.label_5->text(), message);

    if (folderTaken) {
        // Nothing was written anywhere, and the file in the way is untouched.
        QStringList files;
        // Goes through subfolders and hidden files as well, so a half-written or staged file
        // anywhere under the root would be found. The file in the way must be the only one.
        QDirIterator walk(outputFolder(QStringLiteral("/Zorvane")), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (walk.hasNext())
            files << walk.next();
        QCOMPARE(files, QStringList{modeFolder});
        QCOMPARE(readFile(modeFolder), taken);
    } else {
        const QFileInfoList outputs = filesIn(modeFolder);
        QCOMPARE(outputs.size(), written);
        // The spoilt source must leave no output, not even a broken one.
        for (const QFileInfo &output : outputs)
            QVERIFY2(!output.fileName().startsWith(QLatin1String("b_")), qPrintable(output.fileName()));
    }
}

// No image is listed and no converter is set up, yet the start must still end in the finished
// window with the failure text, idle and without a thread, instead of leaving the window busy.
void ExportJobsTest::emptyBatchShowsFailure()
{
    draw window;
    window.ui->pushButton_9->click();
    waitForFinished(window);
    QVERIFY(window.m_finished->ui.label_5->isVisible());
    QCOMPARE(window.m_finished->ui.label_5->text(), QStringLiteral("导出失败！"));
}

void ExportJobsTest::cancelStopsAfterCurrentImageAndResetsProgress()
{
    FakeConverter fake;
    draw window;
    window.ui->pushButton_3->click();
    for (const char *name : {"a.png", "b.png", "c.png"})
        QVERIFY(window.addImageFile(Fixtures::makeImage(m_files->filePath(name), 40, 30), true));
    // Cleared after the images are listed, so that the counts below hold the export's runs alone.
    fake.clearRuns();
    // Holds each run for 1.5 seconds, which leaves time to cancel while the first image is being
    // converted.
    fake.delayRuns(1500);

    window.ui->pushButton_9->click();
    QCOMPARE(window.m_exportInterface->total, 3);
    QVERIFY(window.m_exportInterface->isVisible());
    // Cancelling before the first run was recorded could end the batch with no image at all, and
    // the counts below would not hold.
    QTRY_COMPARE_WITH_TIMEOUT(fake.runs().size(), 1, kJobTimeoutMs); // the first image is under way
    window.m_exportInterface->ui.pushButton_2->click();
    waitForFinished(window);

    // The image under way is finished and counted as a success. The two that were not begun count
    // neither as successes nor as failures.
    QCOMPARE(window.m_finished->ui.label_4->text(), QStringLiteral("成功:1 失败:0"));
    QCOMPARE(fake.runs().size(), 1);
    QCOMPARE(filesIn(outputFolder(ModeFolders::size())).size(), 1);

    // The progress window is ready for the next job.
    ExportInterface *progress = window.m_exportInterface;
    QVERIFY(!progress->isVisible());
    QCOMPARE(progress->total, 0);
    QCOMPARE(progress->ui.stackedWidget->currentIndex(), 0);
    QCOMPARE(progress->ui.label_5->text(), QStringLiteral("正在导出图片，请稍等..."));
    // The label starts at 1% and the bar at 5, two start values that do not follow from each
    // other, so the reset must restore both.
    QCOMPARE(progress->ui.label_4->text(), QStringLiteral("1%"));
    QCOMPARE(progress->ui.progressBar->maximum(), 100);
    QCOMPARE(progress->ui.progressBar->value(), 5);

    // The cancel button reaches no finished worker: the next batch runs whole.
    fake.delayRuns(0);
    fake.clearRuns();
    // waitForFinished() waits for this window to be visible. Left open from the cancelled batch,
    // it would end the wait at once, with the new batch still running.
    window.m_finished->hide();
    window.ui->pushButton_9->click();
    waitForFinished(window);
    QCOMPARE(window.m_finished->ui.label_4->text(), QStringLiteral("成功:3 失败:0"));
    // One run for each of the three images: the earlier cancel must not cut this batch short.
    QCOMPARE(fake.runs().size(), 3);
}

void ExportJobsTest::secondStartWhileRunningIsIgnored()
{
    FakeConverter fake;
    draw window;
    window.ui->pushButton_3->click();
    QStringList paths;
    for (const char *name : {"a.png", "b.png"}) {
        paths << Fixtures::makeImage(m_files->filePath(name), 40, 30);
        QVERIFY(window.addImageFile(paths.last(), true));
    }
    fake.clearRuns();
    // Keeps the first job busy for at least 800 ms a run while the further starts below are tried.
    fake.delayRuns(800);

    window.ui->pushButton_9->click();
    // Kept to compare afterwards: a second start that got through would put another worker in its
    // place.
    AllPush *const worker = window.m_jobThread;
    QVERIFY(worker);
    // Three ways to start an export are tried while the job runs: the batch button again, a row's
    // own button and a direct call of dealIconPush().
    window.ui->pushButton_9->click();
    window.m_rowEntries.at(0).exportButton->click();
    window.dealIconPush(paths.first(), QStringLiteral("a.png"));
    QCOMPARE(window.m_jobThread, worker);
    // A single export sets the total to 0, so 2 shows that the ignored starts did not touch the
    // progress window either.
    QCOMPARE(window.m_exportInterface->total, 2);

    waitForFinished(window);
    QCOMPARE(window.m_finished->ui.label_4->text(), QStringLiteral("成功:2 失败:0"));
    QCOMPARE(fake.runs().size(), 2);
    QCOMPARE(filesIn(outputFolder(ModeFolders::size())).size(), 2);
    // No late job follows the ignored starts.
    QTest::qWait(300);
    // qWait() keeps handling events, so a start that had merely been queued would have run by now
    // and shown up as a busy window or a third run.
    QVERIFY(window.m_jobIdle);
    QCOMPARE(fake.runs().size(), 2);
}

// The main window is made of widgets, so this test needs a full QApplication.
QTEST_MAIN(ExportJobsTest)
#include "tst_exports_jobs.moc"
