// The main window's start-up, file list, imports, drops and teardown, in process.
#include "draw.h"
#include "ui_draw.h"

#include "addfilethread.h"
#include "allpush.h"
#include "dialogseam.h"
#include "droppabledraw.h"
#include "fakeconverter.h"
#include "jobwindows.h"
#include "fixtures.h"
#include "imagefiletexts.h"
#include "modefolders.h"
#include "noticewindows.h"
#include "userfolders.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QLineEdit>
#include <QFile>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>
#include <QtTest>

// Most tests drive a real window in process through its own buttons, handlers and members. Single
// files are listed synchronously by addImageFile or a one-file drop. Folders go through
// m_importThread, whose reports arrive through the event loop, so such tests wait with QTRY macros
// or stop the thread themselves.
class DrawFileListTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void startUpShowsEmptyListWithFolders();
    void dropOfOneFileAndImportOfTwoGiveThreeRows();
    void refusedFilesShowTheirNotice_data();
    void refusedFilesShowTheirNotice();
    void sameFileTwiceGivesOneRow();
    void removeOneThenClearAll();
    void dropOnAChildGoesToTheList_data();
    void dropOnAChildGoesToTheList();
    void clearingShowsWhatTheNextJobDoes();
    void fiftyFirstFileIsRefusedAndScanStops();
    void reportArrivingWhileFiftiethIsListedIsRefused();
    void busyImportRefusesAnotherDrop();
    void teardownWithImportRunningDoesNotAbort();
    void closingWithJobRunningStopsItQuietly();
    void closeInsideANoticeShowsNothingMore();
    void closedWindowStaysClosedWithItsJobStateEnded();
    void twoWindowsKeepTheirOwnPreviewFolders();
    void closeGuardKeepsWindowWhileImporting();
    void dragStartsOnlyInTopFiftyPixels();

private:
    // The window's shown, paths are listed and a batch on the size page has started.
    static void startSlowBatch(draw &window, const QStringList &paths, FakeConverter &fake);
    // One folder serves the whole run, so the tests use file names and subfolders of their own.
    // Folder imports point at a subfolder, since the root also holds files of earlier tests.
    QTemporaryDir m_files;
};

void DrawFileListTest::init()
{
    QVERIFY(m_files.isValid());
}

// Fills the list and starts an export that stays busy for as long as the caller's FakeConverter
// delays its runs, so the caller sets the delay first. A failing QVERIFY leaves this helper but
// not the calling test.
void DrawFileListTest::startSlowBatch(draw &window, const QStringList &paths, FakeConverter &fake)
{
    window.show();
    for (const QString &path : paths)
        QVERIFY(window.addImageFile(path, true));
    window.ui->pushButton_3->click(); // size page: every image is a converter run
    // Listing files and changing pages may run the converter too. Clearing here makes the counted
    // runs those of the export.
    fake.clearRuns();
    window.ui->pushButton_9->click();
}

void DrawFileListTest::startUpShowsEmptyListWithFolders()
{
    // The folder has to be missing before the window is constructed, because the constructor is
    // what should create it.
    QDir(Platform::downloadsFolder()).removeRecursively();
    draw window;
    QVERIFY2(QDir(window.m_outputRoot).exists(), "a missing Downloads folder is created");
    // Page 1 of this stack is the empty-list page and page 0 the work area; later tests rely on
    // the same numbers.
    QCOMPARE(window.ui->stackedWidget_3->currentIndex(), 1);
    QCOMPARE(window.ui->stackedWidget->currentIndex(), 0);
    QCOMPARE(window.m_fileCount, 0);
    // Column 5 holds the full path, which the tests read to identify a row. Column 3 is for the
    // compression page's expected sizes, so it is hidden on the format page.
    QVERIFY(window.ui->tableWidget->isColumnHidden(3));
    QVERIFY(window.ui->tableWidget->isColumnHidden(5));
    QVERIFY(!window.ui->tableWidget->isColumnHidden(0));
    QCOMPARE(window.m_outputRoot, Platform::downloadsFolder());
    for (const QString &folder : {ModeFolders::format(), ModeFolders::compress(), ModeFolders::size(),
                                  ModeFolders::beautify(), ModeFolders::watermark()})
        QVERIFY2(QDir(window.m_outputRoot + folder).exists(), qPrintable(folder));
    QCOMPARE(window.ui->label_8->text(), window.m_outputRoot);
    QCOMPARE(window.ui->label_8->toolTip(), window.m_outputRoot);
    // Preview folders are private and carry the expected prefixes.
    QVERIFY(QFileInfo(window.m_tempDir).fileName().startsWith(QLatin1String("drawTime")));
    QVERIFY(QFileInfo(window.m_tempIcoDir).fileName().startsWith(QLatin1String("drawTimeIco")));
    QVERIFY(QDir(window.m_tempDir).exists());
    // Masks out the two read bits and compares with an empty set: neither the group nor others may
    // read the preview folder.
    QCOMPARE(QFile(window.m_tempDir).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

void DrawFileListTest::dropOfOneFileAndImportOfTwoGiveThreeRows()
{
    const QString a = Fixtures::makeImage(m_files.filePath(QStringLiteral("a.png")), 40, 30);
    QDir(m_files.path()).mkpath(QStringLiteral("more"));
    const QString b = Fixtures::makeImage(m_files.filePath(QStringLiteral("more/b.jpg")), 64, 48);
    const QString c = Fixtures::makeImage(m_files.filePath(QStringLiteral("more/c.bmp")), 10, 20);

    DroppableDraw window;
    // A single file is listed before the drop returns, so the count needs no wait. The folder
    // dropped below is scanned by a thread instead.
    window.dropPaths({a});
    QCOMPARE(window.m_fileCount, 1);
    QCOMPARE(window.ui->stackedWidget_3->currentIndex(), 0);

    window.dropPaths({m_files.filePath(QStringLiteral("more"))});
    QVERIFY(window.m_importThread);
    QTRY_COMPARE_WITH_TIMEOUT(window.m_fileCount, 3, 10000);
    // The count can reach three before the thread has ended; the pointer is cleared once the
    // import is over.
    QTRY_VERIFY(!window.m_importThread);

    QTableWidget *table = window.ui->tableWidget;
    QCOMPARE(table->rowCount(), 3);
    // Keyed by file name, so the checks do not depend on the order in which the scan finds the
    // files. In each value, index 0 is the pixel size, 1 the file size and 2 the path.
    QMap<QString, QStringList> rows;
    for (int row = 0; row < 3; ++row)
        rows[table->item(row, 0)->text()] = QStringList{table->item(row, 1)->text(), table->item(row, 2)->text(),
                                                        table->item(row, 5)->text()};
    QCOMPARE(rows.value(QStringLiteral("a.png")).value(0), QStringLiteral("40*30"));
    QCOMPARE(rows.value(QStringLiteral("b.jpg")).value(0), QStringLiteral("64*48"));
    QCOMPARE(rows.value(QStringLiteral("c.bmp")).value(0), QStringLiteral("10*20"));
    QCOMPARE(rows.value(QStringLiteral("c.bmp")).value(2), c);
    QCOMPARE(rows.value(QStringLiteral("a.png")).value(1), fileSizeText(a));
    // The JPEG's length depends on the encoder, so either unit is accepted.
    QVERIFY(rows.value(QStringLiteral("b.jpg")).value(1).endsWith(QLatin1String("KB"))
            || rows.value(QStringLiteral("b.jpg")).value(1).endsWith(QLatin1String(" B")));
    QCOMPARE(window.ui->label_3->text(), QStringLiteral("源图片文件：3"));
    // The count, the records and the row entries are kept separately and must agree after each
    // change to the list.
    QCOMPARE(window.m_fileRecords.size(), 3);
    QCOMPARE(window.m_rowEntries.size(), 3);
}

// The suffix is judged first and with regard to case, so a real JPEG named .JPG is refused for its
// format. The PDF row has no picture content either, yet gets the format notice, which shows that
// the suffix decides before the content is read. Only fake.png gets as far as a failed import.
void DrawFileListTest::refusedFilesShowTheirNotice_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("realImage");
    QTest::addColumn<QString>("notice");
    QTest::newRow("upper-case suffix") << "UPPER.JPG" << true << "格式错误!";
    QTest::newRow("pdf is a target only") << "doc.pdf" << false << "格式错误!";
    QTest::newRow("not a picture") << "fake.png" << false << "导入失败!";
}

void DrawFileListTest::refusedFilesShowTheirNotice()
{
    QFETCH(QString, fileName);
    QFETCH(bool, realImage);
    QFETCH(QString, notice);
    const QString path = m_files.filePath(fileName);
    if (realImage)
        QImage(8, 8, QImage::Format_RGB32).save(path, "JPG");
    else
        Fixtures::makeBogusImage(path);

    draw window;
    // Stands in for the user's choice in the file dialog, so it has to be set before dealAddFile
    // asks for one.
    DialogSeam::presetAnswer(path);
    window.dealAddFile();
    QCOMPARE(window.m_fileCount, 0);
    QCOMPARE(window.ui->tableWidget->rowCount(), 0);
    QVERIFY(window.m_errorImage->isVisible());
    QCOMPARE(window.m_errorImage->ui.label_3->text(), notice);
    // Any attempt switches to the work area, even a refused one.
    QCOMPARE(window.ui->stackedWidget_3->currentIndex(), 0);
}

// A duplicate is turned away silently: addImageFile returns false, but no error notice appears.
void DrawFileListTest::sameFileTwiceGivesOneRow()
{
    const QString a = Fixtures::makeImage(m_files.filePath(QStringLiteral("same.png")), 20, 20);
    draw window;
    QVERIFY(window.addImageFile(a, true));
    QVERIFY(!window.addImageFile(a, true));
    QCOMPARE(window.m_fileCount, 1);
    QCOMPARE(window.ui->tableWidget->rowCount(), 1);
    QVERIFY(!window.m_errorImage->isVisible());
}

void DrawFileListTest::removeOneThenClearAll()
{
    draw window;
    QStringList paths;
    for (int i = 0; i < 3; ++i)
        paths << Fixtures::makeImage(m_files.filePath(QStringLiteral("r%1.png").arg(i)), 16 + i, 16);
    for (const QString &path : paths)
        QVERIFY(window.addImageFile(path, true));

    // The delete button of the middle row.
    QPushButton *middleDelete = window.m_rowEntries.at(1).deleteButton;
    middleDelete->click();
    QCOMPARE(window.m_fileCount, 2);
    QCOMPARE(window.ui->tableWidget->rowCount(), 2);
    QCOMPARE(window.m_fileRecords.size(), 2);
    QCOMPARE(window.m_rowEntries.size(), 2);
    // Counts alone would not show which row went, so the path column is checked for the deleted
    // file.
    for (int row = 0; row < 2; ++row)
        QVERIFY(window.ui->tableWidget->item(row, 5)->text() != paths.at(1));
    QCOMPARE(window.ui->label_3->text(), QStringLiteral("源图片文件：2"));

    // Set by hand to a page other than 0, so that the reset done by the clear button can be seen.
    window.m_pageIndex = 2;
    window.ui->pushButton_8->click();
    QCOMPARE(window.m_fileCount, 0);
    QCOMPARE(window.ui->tableWidget->rowCount(), 0);
    QVERIFY(window.m_fileRecords.isEmpty());
    QVERIFY(window.m_rowEntries.isEmpty());
    QCOMPARE(window.ui->stackedWidget_3->currentIndex(), 1);
    QCOMPARE(window.m_pageIndex, 0);
    QCOMPARE(window.m_targetSuffix, QStringLiteral(".jpg"));
    QCOMPARE(window.ui->label_3->text(), QStringLiteral("源图片文件：0"));

    // Deleting the only file through its row shows the empty-list page again.
    QVERIFY(window.addImageFile(paths.at(0), true));
    window.m_rowEntries.at(0).deleteButton->click();
    QCOMPARE(window.ui->stackedWidget_3->currentIndex(), 1);
    QCOMPARE(window.ui->label_3->text(), QStringLiteral("源图片文件：0"));
}

// Line edits, the editor inside a spin box and item views can take drops themselves. Each target
// therefore checks that the file reaches the list instead of ending up in the child.
void DrawFileListTest::dropOnAChildGoesToTheList_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("text watermark field") << "lineEdit";
    QTest::newRow("picture watermark field") << "lineEdit_2";
    QTest::newRow("font size box") << "spinBox_9";
    QTest::newRow("file table") << "tableWidget";
}

void DrawFileListTest::dropOnAChildGoesToTheList()
{
    QFETCH(QString, target);
    const QString first = Fixtures::makeImage(m_files.filePath(QStringLiteral("first.png")), 20, 20);
    const QString dropped = Fixtures::makeImage(m_files.filePath(QStringLiteral("dropped.png")), 30, 20);
    draw window;
    QVERIFY(window.addImageFile(first, true));
    window.ui->pushButton_5->click();
    window.ui->lineEdit->setText(QStringLiteral("版"));

    // The widget Qt would hand the drop to: the child under the mouse that takes drops.
    QWidget *child = window.findChild<QWidget *>(target);
    QVERIFY(child);
    // A spin box and a scroll area are not the widgets under the mouse: the inner line edit and
    // the viewport are. Events sent to the outer widget would miss the case a real drag produces.
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(child))
        child = spin->findChild<QLineEdit *>();
    else if (auto *view = qobject_cast<QAbstractScrollArea *>(child))
        child = view->viewport();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(dropped)});
    // File managers may offer the address as text along with the URL. The text is what a line edit
    // would insert if the drop were not diverted from it.
    mime.setText(QUrl::fromLocalFile(dropped).toString());
    const QPoint at = child->rect().center();
    // Sent in the order of a real drag: enter, move, drop. The first and the last must be accepted
    // for the file to count as taken.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(child, &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(child, &move);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(child, &drop);
    QVERIFY(drop.isAccepted());

    QCOMPARE(window.m_fileCount, 2);
    QVERIFY(window.isListed(dropped));
    // The dropped file also becomes the current one, while the checks below show that the fields
    // kept their contents.
    QCOMPARE(window.m_currentFile, dropped);
    QCOMPARE(window.ui->lineEdit->text(), QStringLiteral("版"));
    QCOMPARE(window.m_text, QStringLiteral("版"));
    QCOMPARE(window.ui->lineEdit_2->text(), QString());
    QCOMPARE(window.ui->spinBox_9->value(), 20);
}

// Clearing has to reset what is shown and what is stored together. If only one of them went back,
// the page could show jpg while the next job wrote png.
void DrawFileListTest::clearingShowsWhatTheNextJobDoes()
{
    const QString first = Fixtures::makeImage(m_files.filePath(QStringLiteral("c1.png")), 20, 20);
    const QString next = Fixtures::makeImage(m_files.filePath(QStringLiteral("c2.png")), 20, 20);
    draw window;
    QVERIFY(window.addImageFile(first, true));
    // Moves the target away from the default of jpg, so that the reset has something to undo.
    window.ui->comboBox_2->setCurrentIndex(window.ui->comboBox_2->findText(QStringLiteral("png")));
    QCOMPARE(window.m_targetSuffix, QStringLiteral(".png"));
    window.ui->pushButton_2->click(); // the compression page shows the expected sizes
    window.ui->pushButton_5->click();
    QVERIFY(window.ui->pushButton_5->isChecked());

    window.ui->pushButton_8->click();
    QVERIFY(window.ui->pushButton->isChecked());
    QVERIFY(!window.ui->pushButton_5->isChecked());
    QCOMPARE(window.ui->comboBox_2->currentText(), QStringLiteral("jpg"));
    QCOMPARE(window.ui->label_56->text(), draw::pageHint(QStringLiteral("转换")));

    QVERIFY(window.addImageFile(next, true));
    QCOMPARE(window.ui->stackedWidget->currentIndex(), 0);
    QVERIFY(window.ui->tableWidget->isColumnHidden(3));
    // Asks for the parameters that a job would really get and compares them with the controls. The
    // stored suffix carries a dot and the box does not, so mid(1) turns ".jpg" into "jpg" for the
    // comparison.
    const ImageJobParameters job = window.jobParameters(next, false);
    QCOMPARE(job.mode, 0);
    QCOMPARE(job.targetSuffix, QStringLiteral(".jpg"));
    QCOMPARE(job.targetSuffix.mid(1), window.ui->comboBox_2->currentText());
}

// The list holds 50 files at most. With 48 records prepared and one file added there are 49, so of
// the four pictures in the scan folder one fits, and the next one must bring up the full notice.
void DrawFileListTest::fiftyFirstFileIsRefusedAndScanStops()
{
    const QString one = Fixtures::makeImage(m_files.filePath(QStringLiteral("one.png")), 4, 4);
    QDir(m_files.path()).mkpath(QStringLiteral("scan"));
    for (int i = 0; i < 4; ++i)
        Fixtures::makeImage(m_files.filePath(QStringLiteral("scan/s%1.png").arg(i)), 4, 4);

    draw window;
    // The records are put in directly, which skips the listing work of addImageFile. These entries
    // have no table rows, so this test checks the count and not the table.
    for (int i = 0; i < 48; ++i) {
        const QString path = Fixtures::makeImage(m_files.filePath(QStringLiteral("f%1.png").arg(i)), 4, 4);
        window.m_fileRecords.append(FileRecord{path, QStringLiteral("f"), QStringLiteral("4*4"), QString(), QString()});
        ++window.m_fileCount;
    }
    QVERIFY(window.addImageFile(one, true));
    QCOMPARE(window.m_fileCount, 49);

    // The scan fills the fiftieth place, then stops.
    DialogSeam::presetAnswer(m_files.filePath(QStringLiteral("scan")));
    window.dealFolder();
    QVERIFY(window.m_importThread);
    QTRY_COMPARE_WITH_TIMEOUT(window.m_fileCount, 50, 10000);
    // The count is compared again once the thread has ended, since a further report could still
    // have pushed it past 50 after the first match.
    QTRY_VERIFY_WITH_TIMEOUT(!window.m_importThread, 10000);
    QCOMPARE(window.m_fileCount, 50);
    QVERIFY(window.m_isFull->isVisible());

    // Hidden so that the notice seen at the end can only come from the single file added next.
    window.m_isFull->hide();
    const QString late = Fixtures::makeImage(m_files.filePath(QStringLiteral("late.png")), 4, 4);
    QVERIFY(!window.addImageFile(late, true));
    QCOMPARE(window.m_fileCount, 50);
    QVERIFY(window.m_isFull->isVisible());
}

// Listing can process events, so a queued report may be handled while another file is still being
// listed. If both saw the count at 49, both would pass the limit and the list would end at 51.
void DrawFileListTest::reportArrivingWhileFiftiethIsListedIsRefused()
{
    draw window;
    for (int i = 0; i < 49; ++i) {
        const QString path = Fixtures::makeImage(m_files.filePath(QStringLiteral("n%1.png").arg(i)), 4, 4);
        window.m_fileRecords.append(FileRecord{path, QStringLiteral("n"), QStringLiteral("4*4"), QString(), QString()});
        ++window.m_fileCount;
    }
    const QString fiftieth = Fixtures::makeImage(m_files.filePath(QStringLiteral("fiftieth.png")), 4, 4);
    const QString extra = Fixtures::makeImage(m_files.filePath(QStringLiteral("extra.png")), 4, 4);

    // Listing a file takes converter runs; the import's next report is queued meanwhile.
    bool queued = false;
    // The table's itemClicked signal serves as a hook into the middle of the listing. The flag
    // keeps later signals from queuing the same report again.
    connect(window.ui->tableWidget, &QTableWidget::itemClicked, &window, [&] {
        if (queued)
            return;
        queued = true;
        // Queued, as a report from the import thread would be, so it runs when events are next
        // processed and not inside this signal.
        QMetaObject::invokeMethod(&window, "dealAddFileSize", Qt::QueuedConnection, Q_ARG(QString, extra),
                                  Q_ARG(bool, false), Q_ARG(QString, QStringLiteral("extra.png")),
                                  Q_ARG(QString, QStringLiteral("4*4")), Q_ARG(QString, fileSizeText(extra)),
                                  Q_ARG(bool, true));
    });
    QVERIFY(window.dealAddFileSize(fiftieth, false, QStringLiteral("fiftieth.png"), QStringLiteral("4*4"),
                                   fileSizeText(fiftieth), true));
    // Delivers the report in case the listing did not already do so.
    QCoreApplication::processEvents();
    // Without this check the test would pass even if the hook had not fired and no second report
    // existed.
    QVERIFY(queued);
    QCOMPARE(window.m_fileCount, 50);
    QCOMPARE(window.m_fileRecords.size(), 50);
    QVERIFY(!window.isListed(extra));
    QVERIFY(window.m_isFull->isVisible());
}

// The second drop comes while m_importThread is still set, so it gets a notice instead of starting
// another import beside the first.
void DrawFileListTest::busyImportRefusesAnotherDrop()
{
    QDir(m_files.path()).mkpath(QStringLiteral("busy"));
    for (int i = 0; i < 6; ++i)
        Fixtures::makeImage(m_files.filePath(QStringLiteral("busy/b%1.png").arg(i)), 4, 4);
    const QString single = Fixtures::makeImage(m_files.filePath(QStringLiteral("single.png")), 4, 4);

    DroppableDraw window;
    window.dropPaths({m_files.filePath(QStringLiteral("busy"))});
    QVERIFY(window.m_importThread);
    window.dropPaths({single});
    QVERIFY(window.m_errorImage->isVisible());
    QCOMPARE(window.m_errorImage->ui.label_3->text(), QStringLiteral("正在添加图片，请勿多次操作!"));
    window.stopAllThreads();
    // stopAllThreads must have ended the import by the time it returns; there is no wait here.
    QVERIFY(!window.m_importThread);
}

// Destroying a QThread that is still running aborts the program, so the window's destructor must
// end the import first.
void DrawFileListTest::teardownWithImportRunningDoesNotAbort()
{
    QDir(m_files.path()).mkpath(QStringLiteral("slow"));
    for (int i = 0; i < 10; ++i)
        Fixtures::makeImage(m_files.filePath(QStringLiteral("slow/s%1.png").arg(i)), 4, 4);
    // QPointer turns null when its object is destroyed, which lets the test see after the window's
    // end that the thread object is gone.
    QPointer<AddFileThread> thread;
    {
        DroppableDraw window;
        window.dropPaths({m_files.filePath(QStringLiteral("slow"))});
        thread = window.m_importThread;
        QVERIFY(thread);
        // Runs the event loop for a while, so that the import is under way and has had time to
        // deliver reports before the window goes.
        QTest::qWait(600);
    }
    QVERIFY(thread.isNull());
}

void DrawFileListTest::closingWithJobRunningStopsItQuietly()
{
    QStringList paths;
    for (int i = 0; i < 4; ++i)
        paths << Fixtures::makeImage(m_files.filePath(QStringLiteral("job%1.png").arg(i)), 8, 8);
    FakeConverter fake;
    // At 400 ms a run, four pictures need at least 1600 ms one after another, so the close about
    // 200 ms into the batch falls in the middle of it.
    fake.delayRuns(400);
    {
        draw window;
        startSlowBatch(window, paths, fake);
        QPointer<AllPush> job = window.m_jobThread;
        QVERIFY(job);
        QTest::qWait(200);
        window.close(); // not the guarded button: the window must still stop the job
        QVERIFY(!window.m_jobThread);
        // The thread object may already be deleted or may still await deletion; what matters is
        // that it no longer runs.
        QVERIFY(job.isNull() || job->isFinished());
        // Gives signals that the stopped job left in the queue time to arrive, as one of them
        // could still open the result window.
        QTest::qWait(300);
        QVERIFY2(!window.m_finished->isVisible(), "no result window pops up behind a closed window");
        // Fewer runs than files shows that the close cut the batch short instead of waiting for
        // its end.
        QVERIFY(fake.runs().size() < paths.size());
    }
}

void DrawFileListTest::closeInsideANoticeShowsNothingMore()
{
    // The close waits in the queue while a refused file is read; the notice's own event
    // processing handles it, and the notice must then stay hidden, or it would keep the
    // program alive without its window.
    const QString bogus = Fixtures::makeBogusImage(m_files.filePath(QStringLiteral("bogus.png")));
    draw window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Queued, so the close cannot happen before addImageFile processes events.
    QMetaObject::invokeMethod(&window, &QWidget::close, Qt::QueuedConnection);
    QVERIFY(!window.addImageFile(bogus, true));
    QVERIFY(!window.isVisible());
    QVERIFY(!window.m_errorImage->isVisible());
    // Looks at the whole program and not just the known notice, so any other window that was left
    // open is found too.
    for (const QWidget *widget : QApplication::topLevelWidgets())
        QVERIFY2(!widget->isVisible(), qPrintable(widget->metaObject()->className()));
}

// The window object outlives its close here, so late calls can still reach it. After the close,
// neither clicks nor notices nor a wake may show a window or start a job.
void DrawFileListTest::closedWindowStaysClosedWithItsJobStateEnded()
{
    QStringList paths;
    for (int i = 0; i < 3; ++i)
        paths << Fixtures::makeImage(m_files.filePath(QStringLiteral("end%1.png").arg(i)), 8, 8);
    FakeConverter fake;
    fake.delayRuns(400);
    draw window;
    startSlowBatch(window, paths, fake);
    QVERIFY(window.m_jobThread);
    // Checked before the close, so that finding the progress window hidden later means something.
    QVERIFY(window.m_exportInterface->isVisible());
    // A notice open at the close goes with the window.
    window.showErrorNotice(QStringLiteral("导入失败!"));
    QVERIFY(window.m_errorImage->isVisible());
    window.close();
    QVERIFY(!window.m_errorImage->isVisible());
    // The stopped job leaves no progress window behind and no job marked as running.
    QVERIFY(!window.m_exportInterface->isVisible());
    QVERIFY(window.m_jobIdle);

    // A second start's wake does not bring the closed window back; an export click on it
    // starts nothing and leaves the job state as it is.
    window.wakeFromSecondInstance();
    QVERIFY(!window.isVisible());
    // Tries both ways to start an export, the button for the whole list and the button of one row.
    window.ui->pushButton_9->click();
    window.m_rowEntries.value(0).exportButton->click();
    QVERIFY(!window.m_jobThread);
    QVERIFY(window.m_jobIdle);
    QVERIFY(!window.m_exportInterface->isVisible());
    // Notices asked for after the close must stay hidden as well.
    window.showIsFull();
    QVERIFY(!window.m_isFull->isVisible());
}

void DrawFileListTest::twoWindowsKeepTheirOwnPreviewFolders()
{
    // On the heap, so that it can be destroyed while the second window lives. Its folder must then
    // go and the second window's folders must stay.
    auto first = std::make_unique<draw>();
    draw second;
    QVERIFY(first->m_tempDir != second.m_tempDir);
    QVERIFY(first->m_tempIcoDir != second.m_tempIcoDir);
    const QString firstFolder = first->m_tempDir;
    first.reset();
    QVERIFY(!QDir(firstFolder).exists());
    QVERIFY(QDir(second.m_tempDir).exists());
    QVERIFY(QDir(second.m_tempIcoDir).exists());
}

void DrawFileListTest::closeGuardKeepsWindowWhileImporting()
{
    QDir(m_files.path()).mkpath(QStringLiteral("guard"));
    for (int i = 0; i < 6; ++i)
        Fixtures::makeImage(m_files.filePath(QStringLiteral("guard/g%1.png").arg(i)), 4, 4);
    DroppableDraw window;
    window.show();
    window.dropPaths({m_files.filePath(QStringLiteral("guard"))});
    // This button asks before it closes and refuses while an import runs. The same click succeeds
    // below once stopAllThreads has ended the import, so only the running thread held the window
    // open.
    window.ui->pushButton_17->click();
    QVERIFY(window.isVisible());
    QCOMPARE(window.m_errorImage->ui.label_3->text(), QStringLiteral("正在添加图片，请勿关闭软件!"));
    window.stopAllThreads();
    window.ui->pushButton_17->click();
    QVERIFY(!window.isVisible());
}

// Covers both sides of the limit: a press at y = 51 starts no drag, one at y = 50 does.
void DrawFileListTest::dragStartsOnlyInTopFiftyPixels()
{
    draw window;
    window.move(100, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QMouseEvent pressLow(QEvent::MouseButtonPress, QPointF(10, 51), window.mapToGlobal(QPoint(10, 51)),
                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &pressLow);
    // A null offset means that no drag is under way. QPoint is null at (0, 0), so the test presses
    // away from the window's corner, where the offset would look like no drag.
    QVERIFY(window.m_dragOffset.isNull());
    QMouseEvent pressHigh(QEvent::MouseButtonPress, QPointF(10, 50), window.mapToGlobal(QPoint(10, 50)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &pressHigh);
    QVERIFY(!window.m_dragOffset.isNull());
    // The release must clear the offset, or later mouse moves would go on dragging the window.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 50), window.mapToGlobal(QPoint(10, 50)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &release);
    QVERIFY(window.m_dragOffset.isNull());
}

QTEST_MAIN(DrawFileListTest)
#include "tst_draw_filelist.moc"
