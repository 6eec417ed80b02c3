/*
 * Checks two ways to foretell a compressed size: sampleCompressedSize(), which answers for one
 * picture at once, and MyThread, which goes through a list and sends a size text for each file.
 * EstimateRun drives one MyThread to its end and keeps its signals for the tests to compare. Tests
 * that look at converter arguments or failures use FakeConverter and read back its recorded runs;
 * those that need sizes to shrink use RealConverter. The table tests cover the helpers that turn a
 * level into a quality text and weigh two size texts against each other. Several tests end by
 * checking that the temporary folders are gone.
 */
#include "compressedsize.h"
#include "fakeconverter.h"
#include "fixtures.h"
#include "imagefiletexts.h"
#include "multiimageicon.h"
#include "mythread.h"
#include "sizetexts.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QLoggingCategory>
#include <QtTest>

namespace {
// Resolves links, so that expected paths match the resolved ones of the fake converter. It gives
// an empty string for a path that does not exist, so use it on files that are still there.
QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}
}

namespace {

// Lists the sample folders present in the system's temporary folder. The tests expect none, so a
// folder that another process is using at that moment would show up here as well.
QStringList sampleFolders()
{
    return QDir::temp().entryList({QStringLiteral("varotesk-sample-*")}, QDir::Dirs | QDir::Hidden);
}

struct EstimateRun
{
    // The first text is a size such as "1.5 KB" or, without a size, one of the codes "1" and "2".
    QList<QPair<QString, QString>> reports; // size text, path
    int finished = 0;

    // With stopAfter > 0 the flag is cleared from inside the report that reaches that count, so
    // the worker itself does it between two steps of its loop.
    void run(const QStringList &files, const QString &quality, const QString &workFolder, int stopAfter = 0)
    {
        MyThread thread;
        thread.setParameters(files, quality, workFolder);
        thread.setKeepRunning(true);
        // Direct, because the caller blocks in wait() and would not process queued calls. The
        // lists are therefore filled by the worker and may be read only after run() has returned.
        QObject::connect(&thread, &MyThread::SendSize, &thread, [&](QString num, QString path) {
            reports << qMakePair(num, path);
            if (stopAfter > 0 && reports.size() == stopAfter)
                thread.setKeepRunning(false);
        }, Qt::DirectConnection);
        QObject::connect(&thread, &MyThread::runFinish, &thread, [&] { ++finished; }, Qt::DirectConnection);
        thread.start();
        QVERIFY2(thread.wait(120000), "the estimate never ended");
    }
};

}

// Each test that runs a converter declares the FakeConverter or RealConverter first, so that it is
// destroyed last and covers everything the test does.
class CompressedSizeTest : public QObject
{
    Q_OBJECT
private slots:
    // The job's debug lines are checked here; their category is quiet by default.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("varotesk.jobs.debug=true")); }
    void qualityTexts_data();
    void qualityTexts();
    void expectedSizeTextTable_data();
    void expectedSizeTextTable();

    void sampleWithRealConverterIsSmaller();
    void multiImageIconSamplesFirstImage();
    void sampleRunsInPrivateFolderOfItsOwn();
    void sampleOfUnreadableSourceIsEmpty();
    void levelZeroRunsNoConverter();

    void estimateArgumentsAndWorkFiles();
    void estimateWithFailingConverterReportsOne();
    void estimateWithRealConverter();
    void clearedFlagLeavesOutTheRest();
    void runningEstimateStoppedOrDestroyedEndsCleanly();
};

void CompressedSizeTest::qualityTexts_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("estimate");
    QTest::addColumn<QString>("sample");
    // The estimate column falls in a straight line, 50 - 0.49 * level: level 50 gives 50 - 24.5 =
    // 25.5. The sample column starts higher, at 70.7, and both meet at 1.0 for level 100.
    QTest::newRow("0") << 0 << QStringLiteral("50.0") << QStringLiteral("70.7");
    QTest::newRow("1") << 1 << QStringLiteral("49.5") << QStringLiteral("70.0");
    QTest::newRow("50") << 50 << QStringLiteral("25.5") << QStringLiteral("35.8");
    QTest::newRow("100") << 100 << QStringLiteral("1.0") << QStringLiteral("1.0");
}

void CompressedSizeTest::qualityTexts()
{
    QFETCH(int, level);
    QFETCH(QString, estimate);
    QFETCH(QString, sample);
    QCOMPARE(estimateQualityText(level), estimate);
    QCOMPARE(sampleQualityText(level), sample);
}

void CompressedSizeTest::expectedSizeTextTable_data()
{
    QTest::addColumn<QString>("present");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("result");
    // A larger estimate gives back the present size; an equal or smaller one gives "no".
    QTest::newRow("larger estimate, same unit") << "1.2 MB" << "1.5 MB" << "1.2 MB";
    QTest::newRow("equal estimate") << "1.2 MB" << "1.2 MB" << "no";
    QTest::newRow("smaller estimate, same unit") << "1.5 KB" << "1.0 KB" << "no";
    // Units count before numbers: 900 is more than 2, yet 900.0 KB is the smaller size.
    QTest::newRow("smaller unit") << "2.0 MB" << "900.0 KB" << "no";
    // The present size has two blanks before B and the result only one, so the text is put
    // together anew and not handed through.
    QTest::newRow("bytes against KB") << "800.0  B" << "1.2 KB" << "800.0 B";
    QTest::newRow("bytes against MB") << "800.0  B" << "1.0 MB" << "800.0 B";
    QTest::newRow("KB against MB") << "900.0 KB" << "1.0 MB" << "900.0 KB";
    QTest::newRow("bytes against bytes, larger") << "800.0  B" << "900.0  B" << "800.0 B";
    // An empty estimate is what sampleCompressedSize() returns on failure. It gives "no", whereas
    // the codes in the next two rows give an empty text.
    QTest::newRow("no sample") << "1.2 MB" << "" << "no";
    QTest::newRow("failed estimate, missing file") << "1.2 MB" << "1" << "";
    QTest::newRow("failed estimate, no regular file") << "800.0  B" << "2" << "";
}

void CompressedSizeTest::expectedSizeTextTable()
{
    QFETCH(QString, present);
    QFETCH(QString, expected);
    QFETCH(QString, result);
    QCOMPARE(expectedSizeText(present, expected), result);
}

void CompressedSizeTest::sampleWithRealConverterIsSmaller()
{
    RealConverter real;
    QTemporaryDir dir;
    const QString png = Fixtures::makePhotoLike(dir.filePath(QStringLiteral("photo.png")), 600, 400);
    QVERIFY(!png.isEmpty());

    // The texts may differ in unit, so they are turned into numbers before they are compared.
    const double present = bytesOf(fileSizeText(png));
    const double gentle = bytesOf(sampleCompressedSize(png, 10));
    const double strong = bytesOf(sampleCompressedSize(png, 90));
    QVERIFY2(strong > 0, "a strong level still gives a size");
    QVERIFY2(strong < gentle, "a higher level gives a smaller sample");
    QVERIFY2(gentle < present, "a compressed JPEG sample is smaller than the PNG");

    // 13.jpg is the name of the sample file. It must appear neither in the working directory nor
    // beside the source.
    QVERIFY(!QFile::exists(QStringLiteral("13.jpg")));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("13.jpg"))));
    QCOMPARE(sampleFolders(), QStringList());
}

void CompressedSizeTest::multiImageIconSamplesFirstImage()
{
    RealConverter real;
    QTemporaryDir dir;
    const QString source = Fixtures::makePhotoLike(dir.filePath(QStringLiteral("s.png")), 64, 64);
    const QString ico = makeMultiImageIcon(dir.filePath(QStringLiteral("multi.ico")), source);
    QVERIFY(!ico.isEmpty());

    // Given several images and a JPEG target, ImageMagick writes one numbered file per image and
    // no 13.jpg. A size above 0 therefore shows that a single image was picked.
    QVERIFY(bytesOf(sampleCompressedSize(ico, 50)) > 0);
    QCOMPARE(sampleFolders(), QStringList());
}

void CompressedSizeTest::sampleRunsInPrivateFolderOfItsOwn()
{
    FakeConverter fake;
    QTemporaryDir dir;
    const QString png = Fixtures::makeImage(dir.filePath(QStringLiteral("a.png")), 20, 20);
    const QString ico = Fixtures::makeImage(dir.filePath(QStringLiteral("b.ico")), 16, 16);

    // The fake converter copies, so the sample is the source's own size.
    QCOMPARE(sampleCompressedSize(png, 50), fileSizeText(png));
    sampleCompressedSize(ico, 1);
    QVERIFY(fake.handedOnlyPlainNames());
    const QList<QStringList> runs = fake.resolvedRuns();
    // Two samples at two runs each: the first run turns the source into a JPEG, the second
    // compresses that file in place.
    QCOMPARE(runs.size(), 4);

    // The folder name differs from call to call, so the path is taken from the first run and must
    // come back as source and target of the second.
    const QString firstSample = runs.at(0).at(1);
    QCOMPARE(runs.at(0), (QStringList{canonical(png), firstSample}));
    QCOMPARE(runs.at(1), (QStringList{"-quality", "35.8", firstSample, firstSample}));
    const QString secondSample = runs.at(2).at(1);
    // "[0]" picks the first image of an icon; the PNG above is passed without it.
    QCOMPARE(runs.at(2), (QStringList{canonical(ico) + "[0]", secondSample}));
    QCOMPARE(runs.at(3), (QStringList{"-quality", "70.0", secondSample, secondSample}));

    for (const QString &sample : {firstSample, secondSample}) {
        const QFileInfo info(sample);
        QCOMPARE(info.fileName(), QStringLiteral("13.jpg"));
        // The sample's folder lies directly in the temporary folder, and by now the file in it is
        // gone.
        QCOMPARE(QFileInfo(info.path()).path(), QDir::tempPath());
        QVERIFY(info.dir().dirName().startsWith(QLatin1String("varotesk-sample-")));
        QVERIFY(!info.exists());
    }
    // Each call gets a folder of its own, so two samples cannot overwrite each other although both
    // are called 13.jpg.
    QVERIFY(QFileInfo(firstSample).path() != QFileInfo(secondSample).path());
    QVERIFY(!QFile::exists(QStringLiteral("13.jpg")));
    QCOMPARE(sampleFolders(), QStringList());
}

void CompressedSizeTest::sampleOfUnreadableSourceIsEmpty()
{
    FakeConverter fake;
    fake.failMode(QStringLiteral("convert: no decode delegate for this image format"));
    QTemporaryDir dir;
    const QString bogus = Fixtures::makeBogusImage(dir.filePath(QStringLiteral("c.png")));
    // Neither the converter nor Qt can read this file, so nothing is left to measure.
    QCOMPARE(sampleCompressedSize(bogus, 40), QString());

    // A picture Qt can read still gives a sample when the converter fails.
    const QString png = Fixtures::makeImage(dir.filePath(QStringLiteral("ok.png")), 50, 50);
    QVERIFY(bytesOf(sampleCompressedSize(png, 40)) > 0);
    QCOMPARE(sampleFolders(), QStringList());
}

void CompressedSizeTest::levelZeroRunsNoConverter()
{
    FakeConverter fake;
    QTemporaryDir dir;
    const QString png = Fixtures::makeImage(dir.filePath(QStringLiteral("a.png")), 20, 20);
    const QString jpg = Fixtures::makeImage(dir.filePath(QStringLiteral("b.jpg")), 30, 20);
    const QString missing = dir.filePath(QStringLiteral("gone.png"));
    // A folder with an image suffix, so the name alone does not give away that it is no regular
    // file.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.png")));
    const QString folder = dir.filePath(QStringLiteral("folder.png"));

    // For the sample, level 0 is the fixed text "0" and not the size of the source.
    QCOMPARE(sampleCompressedSize(png, 0), QStringLiteral("0"));

    EstimateRun run;
    // 50.0 is the quality text of level 0. The thread gets no level, only this text, and must then
    // report each file's present size, or the codes "1" and "2", without starting a converter.
    run.run({png, jpg, missing, folder}, QStringLiteral("50.0"), dir.path());
    QCOMPARE(run.reports, (QList<QPair<QString, QString>>{{fileSizeText(png), png}, {fileSizeText(jpg), jpg},
                                                           {"1", missing}, {"2", folder}}));
    QCOMPARE(run.finished, 1);
    QCOMPARE(fake.runs(), QList<QStringList>());
}

void CompressedSizeTest::estimateArgumentsAndWorkFiles()
{
    FakeConverter fake;
    QTemporaryDir sources;
    QTemporaryDir work;
    const QDir dir(sources.path());
    const QString jpg = Fixtures::makeImage(dir.filePath(QStringLiteral("a.jpg")), 30, 20);
    const QString png = Fixtures::makeImage(dir.filePath(QStringLiteral("a.png")), 40, 20);
    const QString ico = Fixtures::makeImage(dir.filePath(QStringLiteral("m.ico")), 16, 16);

    EstimateRun run;
    run.run({jpg, png, ico}, QStringLiteral("25.5"), work.path());
    QCOMPARE(run.finished, 1);
    // The fake converter copies, so each estimate is the source's own size.
    QCOMPARE(run.reports.size(), 3);
    QCOMPARE(run.reports.at(0), qMakePair(fileSizeText(jpg), jpg));
    QCOMPARE(run.reports.at(1), qMakePair(fileSizeText(png), png));
    QCOMPARE(run.reports.at(2).second, ico);

    QVERIFY(fake.handedOnlyPlainNames());
    const QList<QStringList> runs = fake.resolvedRuns();
    // Five runs for three files: the JPEG is compressed straight from its source, while the PNG
    // and the icon each take one run to become a JPEG and one to compress it.
    QCOMPARE(runs.size(), 5);
    const QString tempA = runs.at(0).at(3);
    QCOMPARE(runs.at(0), (QStringList{"-quality", "25.5", canonical(jpg), tempA}));
    // a.jpg and a.png share one working file, because its name is the base name plus .jpg. Each
    // size therefore has to be read before the next file is started.
    QCOMPARE(runs.at(1), (QStringList{canonical(png), tempA}));
    QCOMPARE(runs.at(2), (QStringList{"-quality", "25.5", tempA, tempA}));
    const QString tempM = runs.at(3).at(1);
    QCOMPARE(runs.at(3), (QStringList{canonical(ico) + "[0]", tempM}));
    QCOMPARE(runs.at(4), (QStringList{"-quality", "25.5", tempM, tempM}));

    QCOMPARE(QFileInfo(tempA).fileName(), QStringLiteral("a.jpg"));
    QCOMPARE(QFileInfo(tempM).fileName(), QStringLiteral("m.jpg"));
    const QFileInfo privateFolder(QFileInfo(tempA).path());
    // The private folder is made inside the given work folder, which is resolved first in case its
    // path holds a link.
    QCOMPARE(privateFolder.path(), canonical(work.path()));
    QVERIFY(privateFolder.fileName().startsWith(QLatin1String("estimate-")));
    // Nothing is left behind in the work folder.
    QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void CompressedSizeTest::estimateWithFailingConverterReportsOne()
{
    FakeConverter fake;
    fake.failMode(QStringLiteral("convert: unable to open image"));
    QTemporaryDir dir;
    const QString jpg = Fixtures::makeImage(dir.filePath(QStringLiteral("a.jpg")), 30, 20);
    const QString png = Fixtures::makeImage(dir.filePath(QStringLiteral("b.png")), 30, 20);

    // An announced message that does not arrive fails the test, so these two lines also check the
    // wording. They must be set up before the run.
    QTest::ignoreMessage(QtDebugMsg, "CompressDraw----------Image processing failed. Exit code: 1");
    QTest::ignoreMessage(QtDebugMsg, "CompressDraw----------Error details: convert: unable to open image");
    EstimateRun run;
    run.run({jpg, png}, QStringLiteral("40.2"), dir.path());
    // A failed run leaves no file to measure, so the text is "1", the code for a missing file,
    // which expectedSizeText() turns into an empty text.
    QCOMPARE(run.reports, (QList<QPair<QString, QString>>{{"1", jpg}, {"1", png}}));
    QCOMPARE(expectedSizeText(fileSizeText(jpg), run.reports.at(0).first), QString());
}

void CompressedSizeTest::estimateWithRealConverter()
{
    RealConverter real;
    QTemporaryDir dir;
    const QString png = Fixtures::makePhotoLike(dir.filePath(QStringLiteral("a.png")), 500, 400, 3);
    const QString jpg = Fixtures::makePhotoLike(dir.filePath(QStringLiteral("a.jpg")), 500, 400, 4, 95);

    EstimateRun run;
    run.run({png, jpg}, estimateQualityText(60), dir.path());
    QCOMPARE(run.reports.size(), 2);
    QCOMPARE(run.reports.at(0).second, png);
    QCOMPARE(run.reports.at(1).second, jpg);
    for (const auto &report : run.reports) {
        const double estimate = bytesOf(report.first);
        QVERIFY2(estimate > 0, qPrintable(report.first));
        // Only the direction is checked, since exact sizes depend on the installed converter.
        QVERIFY2(estimate < bytesOf(fileSizeText(report.second)), qPrintable(report.first));
    }
}

void CompressedSizeTest::clearedFlagLeavesOutTheRest()
{
    FakeConverter fake;
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < 5; ++i)
        files << Fixtures::makeImage(dir.filePath(QStringLiteral("f%1.png").arg(i)), 10, 10);

    // Cleared while the third file is measured: no report for it, nor for the rest.
    EstimateRun run;
    run.run(files, QStringLiteral("30.0"), dir.path(), 2);
    QCOMPARE(run.reports.size(), 2);
    QCOMPARE(run.reports.at(1).second, files.at(1));
    QCOMPARE(run.finished, 1);
    // Each PNG takes two runs, so 6 runs mean that the third file was still converted, though not
    // reported, and the last two were not begun.
    QCOMPARE(fake.runs().size(), 6);
}

void CompressedSizeTest::runningEstimateStoppedOrDestroyedEndsCleanly()
{
    RealConverter real;
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < 5; ++i)
        files << Fixtures::makePhotoLike(dir.filePath(QStringLiteral("p%1.png").arg(i)), 400, 300, i);

    auto *stopped = new MyThread;
    QSignalSpy finished(stopped, &MyThread::runFinish);
    QSignalSpy reports(stopped, &MyThread::SendSize);
    stopped->setParameters(files, QStringLiteral("20.0"), dir.path());
    stopped->start();
    // Makes sure the flag is cleared on a thread that has started, unlike a stop before start().
    QTRY_VERIFY(stopped->isRunning());
    stopped->setKeepRunning(false);
    QVERIFY(stopped->wait(60000));
    QCOMPARE(finished.count(), 1);
    // With all five reports in, the stop would have had no effect.
    QVERIFY(reports.count() < files.size());
    delete stopped;

    // An owner that goes away while the estimate runs waits for it instead of aborting.
    auto *running = new MyThread;
    running->setParameters(files, QStringLiteral("20.0"), dir.path());
    running->start();
    QTRY_VERIFY(running->isRunning());
    // Destroying a running QThread ends the program, so the destructor of MyThread has to wait for
    // the run first.
    delete running;
    // Covers both threads: neither the stopped nor the destroyed one may leave its private folder
    // behind.
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("estimate-*")}, QDir::Dirs), QStringList());
}

QTEST_GUILESS_MAIN(CompressedSizeTest)
#include "tst_compressedsize.moc"
