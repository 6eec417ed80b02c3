// The compressed-size estimate of the main window: the slider's debounce, what the
// cells show, level 0, and closing while estimates run.
#include "draw.h"
#include "ui_draw.h"

#include "convertrunner.h"
#include "fakeconverter.h"
#include "fixtures.h"
#include "imagefiletexts.h"
#include "mythread.h"
#include "noticewindows.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Drives the size estimate from the slider or by direct calls and checks the threads behind it and
// the texts it leaves in the table. A new estimate supersedes the current one, m_estimateThread,
// but the older thread stays in m_estimateThreads until it has ended, so tests wait on the list
// when they need all work finished. Reports enter through GetExpectSize(), which finds its file by
// path. Most tests use a fake converter that records its runs and can delay them, which keeps an
// estimate busy long enough to be observed.
const QString kCalculating = QStringLiteral("计算中..");

// Column 3 holds the expected size; the texts come in row order.
QStringList expectedColumn(const draw &window)
{
    QStringList texts;
    for (int row = 0; row < window.ui->tableWidget->rowCount(); ++row)
        texts << window.ui->tableWidget->item(row, 3)->text();
    return texts;
}

// The "-quality" values of the runs so far.
QStringList qualities(const FakeConverter &fake)
{
    // Each value is kept once, in the order of its first appearance, since an estimate runs the
    // converter for several files with the same quality. A run without the option adds nothing.
    QStringList result;
    for (const QStringList &run : fake.runs()) {
        const int at = run.indexOf(QStringLiteral("-quality"));
        if (at >= 0 && !result.contains(run.value(at + 1)))
            result << run.value(at + 1);
    }
    return result;
}

// A slider move counted as the first in a long while.
void moveAfterAPause(draw &window, int value)
{
    // With the last change five seconds back, the move starts its estimate at once instead of
    // waiting for the timer.
    window.m_lastSliderChange = QDateTime::currentDateTime().addSecs(-5);
    window.ui->horizontalSlider->setValue(value);
}
} // namespace

// Each test builds its own window. The picture files p0.jpg, p1.jpg and so on are shared by name
// and written again by each test that adds files.
class SizeEstimateTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void quickMovesAreGatheredIntoOneEstimate();
    void sameValueChangesNothing();
    void cellsShow_data();
    void cellsShow();
    void failedEstimateOfARealRunShowsNoSize();
    void levelZeroGivesOwnSizesWithoutConverter();
    void closeIsRefusedWhileTheCurrentEstimateRuns();
    void closingWhileEstimatesRunDoesNotAbort();

private:
    QStringList addFiles(draw &window, int count);
    QTemporaryDir m_files;
    QTemporaryDir m_noFonts;
};

void SizeEstimateTest::initTestCase()
{
    QVERIFY(m_files.isValid());
    draw::setFontFoldersForTesting({m_noFonts.path()});
}

QStringList SizeEstimateTest::addFiles(draw &window, int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = Fixtures::makePhotoLike(m_files.filePath(QStringLiteral("p%1.jpg").arg(i)), 320, 240, i + 1);
        // The test macros return without a value and cannot be used here. The empty list makes the
        // size check in the calling test fail instead.
        if (!window.addImageFile(path, true))
            return {};
        paths << path;
    }
    return paths;
}

void SizeEstimateTest::quickMovesAreGatheredIntoOneEstimate()
{
    FakeConverter fake;
    draw window;
    QCOMPARE(addFiles(window, 2).size(), 2);
    window.dealCompress();
    fake.delayRuns(150); // the estimate for 10 is still busy when it is superseded
    // Adding files already ran the converter; those runs must not mix with the ones counted below.
    fake.clearRuns();

    moveAfterAPause(window, 10);
    QCOMPARE(window.ui->label_35->text(), QStringLiteral("10"));
    QVERIFY(window.m_estimateThread);
    QVERIFY(!window.m_estimatePending);
    // Kept only to compare addresses. It is not followed later, as the thread may have ended by
    // then.
    MyThread *forTen = window.m_estimateThread;
    QCOMPARE(expectedColumn(window), (QStringList{kCalculating, kCalculating}));

    // Both moves come right after the first, so they only leave a pending change and a running
    // timer; when it fires, the last value counts.
    window.ui->horizontalSlider->setValue(20);
    window.ui->horizontalSlider->setValue(30);
    QVERIFY(window.m_estimatePending);
    QVERIFY(window.m_estimateTimer.isActive());
    QCOMPARE(window.m_estimateThread, forTen); // nothing new yet
    QElapsedTimer sinceThirty;
    sinceThirty.start();

    // Reports of the estimate for 10 are dropped while the change waits.
    window.GetExpectSize(QStringLiteral("1.0 KB"), window.m_fileRecords.first().path);
    QCOMPARE(expectedColumn(window), (QStringList{kCalculating, kCalculating}));

    QTRY_VERIFY_WITH_TIMEOUT(window.m_estimateThread != forTen, 3000);
    // The lower bound shows that the estimate really waited after the last move; the timeout above
    // is the upper bound.
    QVERIFY2(sinceThirty.elapsed() >= 900, qPrintable(QString::number(sinceThirty.elapsed())));
    QVERIFY(!window.m_estimatePending);
    QVERIFY(!window.m_estimateTimer.isActive());
    QTRY_VERIFY_WITH_TIMEOUT(!window.m_estimateThread, 15000);
    // The current estimate may end before a superseded one, so both are awaited before the runs
    // are read.
    QTRY_VERIFY_WITH_TIMEOUT(window.m_estimateThreads.isEmpty(), 15000);

    // One estimate for 10 and one for 30 ("50 - level * 0.49"); none for 20.
    QCOMPARE(qualities(fake), (QStringList{"45.1", "35.3"}));
    for (const QString &text : expectedColumn(window))
        QVERIFY2(text != kCalculating && !text.isEmpty(), qPrintable(text));
}

void SizeEstimateTest::sameValueChangesNothing()
{
    FakeConverter fake;
    draw window;
    QCOMPARE(addFiles(window, 1).size(), 1);
    fake.clearRuns();
    // Qt emits no valueChanged for a value the slider already has, so the window never hears of
    // this move.
    moveAfterAPause(window, 0);
    QVERIFY(!window.m_estimateThread);
    QVERIFY(!window.m_estimateTimer.isActive());
    QCOMPARE(fake.runs().size(), 0);
}

void SizeEstimateTest::cellsShow_data()
{
    QTest::addColumn<QString>("present");
    QTest::addColumn<QString>("estimate");
    QTest::addColumn<QString>("shown");
    QTest::newRow("larger estimate shows the present size") << "1.2 MB" << "1.5 MB" << "1.2 MB";
    // The units must count: as bare numbers 900.0 is larger than 2.0, but 900 KB is less than 2
    // MB.
    QTest::newRow("smaller estimate as it is") << "2.0 MB" << "900.0 KB" << "900.0 KB";
    // 1.2 KB is more than 800 bytes, so the present size is shown, and its two blanks become one.
    QTest::newRow("byte count with one blank") << "800.0  B" << "1.2 KB" << "800.0 B";
    // "1" and "2" are no sizes but failure codes, which leave the cell blank.
    QTest::newRow("missing file: no size") << "1.2 MB" << "1" << "";
    QTest::newRow("no regular file: no size") << "1.2 MB" << "2" << "";
}

void SizeEstimateTest::cellsShow()
{
    QFETCH(QString, present);
    QFETCH(QString, estimate);
    QFETCH(QString, shown);
    draw window;
    const QString path = QStringLiteral("/pictures/a.jpg");
    // The record and the table row are made by hand for a path that need not exist. Both must
    // carry the same path, because the report is matched by it, and both must end with the same
    // text.
    window.m_fileRecords << FileRecord{path, QStringLiteral("a.jpg"), QStringLiteral("1*1"), present, present};
    window.addTableRow(window.ui->tableWidget, QStringLiteral("a.jpg"), QStringLiteral("1*1"), present, path, present);
    window.GetExpectSize(estimate, path);
    QCOMPARE(window.ui->tableWidget->item(0, 3)->text(), shown);
    QCOMPARE(window.m_fileRecords.first().expectedSize, shown);
}

void SizeEstimateTest::failedEstimateOfARealRunShowsNoSize()
{
    if (!RealConverter::available())
        QSKIP("ImageMagick's converter is not installed");
    RealConverter real;
    draw window;
    const QStringList paths = addFiles(window, 2);
    QCOMPARE(paths.size(), 2);
    // Removed only after it was added, so its row stays and its estimate has to fail. The other
    // file must still get a size.
    QVERIFY(QFile::remove(paths.at(1)));
    // Starts the estimate directly, without the slider and its wait.
    window.startSizeEstimate(50);
    QTRY_VERIFY_WITH_TIMEOUT(window.m_estimateThreads.isEmpty(), 30000);
    const QStringList cells = expectedColumn(window);
    QCOMPARE(cells.size(), 2);
    QVERIFY2(cells.at(0).endsWith(QLatin1String("KB")), qPrintable(cells.at(0)));
    QCOMPARE(cells.at(1), QString());
}

void SizeEstimateTest::levelZeroGivesOwnSizesWithoutConverter()
{
    FakeConverter fake;
    draw window;
    const QStringList paths = addFiles(window, 2);
    QCOMPARE(paths.size(), 2);
    QCOMPARE(window.m_fileRecords.size(), 2);
    fake.clearRuns(); // the thumbnails'
    // Added at level 0: the file's own size at once.
    QCOMPARE(window.m_fileRecords.at(0).expectedSize, fileSizeText(paths.at(0)));
    QCOMPARE(window.sampleCompressedSize(paths.at(0)), QStringLiteral("0"));

    window.startSizeEstimate(0);
    QTRY_VERIFY_WITH_TIMEOUT(window.m_estimateThreads.isEmpty(), 10000);
    const QStringList cells = expectedColumn(window);
    QCOMPARE(cells.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QString own = fileSizeText(paths.at(i));
        QCOMPARE(cells.at(i), own);
        QCOMPARE(window.m_fileRecords.at(i).expectedSize, own);
    }
    // Counted since clearRuns() above, so neither the sample nor the estimate at level 0 ran the
    // converter.
    QCOMPARE(fake.runs().size(), 0);
}

void SizeEstimateTest::closeIsRefusedWhileTheCurrentEstimateRuns()
{
    FakeConverter fake;
    draw window;
    QCOMPARE(addFiles(window, 2).size(), 2);
    // Set after the files are added, so that only the estimates are slowed.
    fake.delayRuns(400);
    window.startSizeEstimate(10);
    MyThread *first = window.m_estimateThread;
    window.startSizeEstimate(20);
    QVERIFY(window.m_estimateThread != first);
    // The superseded one ends first; the current one still keeps the window open.
    QTRY_VERIFY_WITH_TIMEOUT(!window.m_estimateThreads.contains(first), 10000);
    QVERIFY(window.m_estimateThread);
    window.show();
    window.confirmClose();
    QVERIFY(window.isVisible());
    QCOMPARE(window.m_errorImage->findChild<QLabel *>(QStringLiteral("label_3"))->text(),
             QStringLiteral("正在计算内存，请勿关闭软件!"));
    // Lets the estimate end before the window and the fake converter are destroyed.
    QTRY_VERIFY_WITH_TIMEOUT(!window.m_estimateThread, 15000);
}

void SizeEstimateTest::closingWhileEstimatesRunDoesNotAbort()
{
    FakeConverter fake;
    QElapsedTimer timer;
    {
        draw window;
        QCOMPARE(addFiles(window, 3).size(), 3);
        fake.delayRuns(300);
        window.startSizeEstimate(10);
        window.startSizeEstimate(40);
        window.startSizeEstimate(70);
        QCOMPARE(window.m_estimateThreads.size(), 3);
        // Gives the threads time to get into a run, each of which is delayed by 300 ms.
        QTest::qWait(100);
        window.show();
        window.close(); // not through the guarded button
        // No event loop runs between close() and this check, so closing itself must have stopped
        // and cleared all three.
        QVERIFY(window.m_estimateThreads.isEmpty());
        QVERIFY(!window.m_estimateThread);
        window.startSizeEstimate(80);
        // Started as the last step of the block, so the time measured is that of the window's
        // destruction.
        timer.start();
    } // destroyed with an estimate running: it is stopped and waited for, never left behind
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
}

QTEST_MAIN(SizeEstimateTest)
#include "tst_sizeestimate.moc"
