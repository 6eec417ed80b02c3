// The job's run loop: counts, cancel, odd inputs, the single job's result and pause.
#include "convertrunner.h"
#include "fakeconverter.h"
#include "fixtures.h"
#include "jobtestsupport.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QtTest>

// Most slots run the job on the test's own thread through runJobHere() and then compare the
// collected signals; one starts it as a real thread to cancel it from outside. A fake converter
// records its runs, so the tests can tell work that was skipped from work that failed.
class JobLoopTest : public QObject
{
    Q_OBJECT
private slots:
    // The job's debug lines are checked here; their category is quiet by default.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("varotesk.jobs.debug=true")); }
    void batchCountsFailures_data();
    void batchCountsFailures();
    void cancelFromProgressHandler();
    void cancelFromAnotherThreadWhileConverterRuns();
    void nothingToDo_data();
    void nothingToDo();
    void singleJobReportsResultAfterPause_data();
    void singleJobReportsResultAfterPause();
    void formatBatchKeepsSourcePath();

private:
    // The paths keep the order of the names, so an index sent by PushSize can be matched to a
    // file.
    QStringList makeSources(const JobRoot &root, const QStringList &names)
    {
        QStringList paths;
        for (const QString &name : names)
            paths << Fixtures::makeImage(root.source(name), 30, 20);
        return paths;
    }
};

void JobLoopTest::batchCountsFailures_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("failing"); // "second", "all" or "bogus second"
    QTest::addColumn<int>("failed");

    // One failing run, only failing runs, and a source that is no picture: the count has to come
    // out right whether the converter or the input is at fault.
    QTest::newRow("compress, second fails") << int(JobModeCompress) << "second" << 1;
    QTest::newRow("resize, every run fails") << int(JobModeSize) << "all" << 3;
    QTest::newRow("format, second unreadable") << int(JobModeFormat) << "bogus second" << 1;
}

void JobLoopTest::batchCountsFailures()
{
    QFETCH(int, mode);
    QFETCH(QString, failing);
    QFETCH(int, failed);

    FakeConverter fake;
    JobRoot root;
    QStringList paths = makeSources(root, {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")});
    if (failing == QLatin1String("second"))
        fake.failOn(paths[1], QStringLiteral("convert: corrupt image\n"));
    else if (failing == QLatin1String("all"))
        fake.failMode(QStringLiteral("convert: corrupt image\n"));
    else
        paths[1] = Fixtures::makeBogusImage(root.source(QStringLiteral("b.png")));

    TestablePush push;
    push.setParameters(root.batch(mode, paths));
    // An announced message that never comes makes the slot fail, so it is announced only for the
    // resize row. The filter set in initTestCase() is what lets the debug line through.
    if (mode == JobModeSize)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Error details: ")));
    const JobOutcome outcome = runJobHere(push);

    QCOMPARE(outcome.finishedCount, 1);
    // One zero-based index for each image, failed ones included. Likewise num counts the images
    // worked on, not the successes: with all three failing it is still 3.
    QCOMPARE(outcome.sizes, (QList<int>{0, 1, 2}));
    QCOMPARE(outcome.num, 3);
    QCOMPARE(outcome.failed, failed);
    // The result text belongs to single jobs; a batch leaves it empty even when images failed.
    QCOMPARE(outcome.content, QString());
    // The last step's output, also when that step failed.
    QVERIFY2(QFileInfo(outcome.lastOutput).fileName().startsWith(QLatin1String("c_")), qPrintable(outcome.lastOutput));
}

void JobLoopTest::cancelFromProgressHandler()
{
    FakeConverter fake;
    JobRoot root;
    const QStringList paths = makeSources(root, {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")});
    TestablePush push;
    push.setParameters(root.batch(JobModeCompress, paths));
    // The handler runs inside the job's own run(), at the moment index 1 is announced. The image
    // announced is still finished and the third never starts: indexes 0 and 1, num 2, two
    // converter runs.
    connect(&push, &AllPush::PushSize, &push, [&push](int num) {
        if (num == 1)
            push.setKeepRunning(false);
    }, Qt::DirectConnection);

    const JobOutcome outcome = runJobHere(push);
    QCOMPARE(outcome.sizes, (QList<int>{0, 1}));
    QCOMPARE(outcome.num, 2);
    QCOMPARE(outcome.failed, 0);
    QVERIFY(QFileInfo(outcome.lastOutput).fileName().startsWith(QLatin1String("b_")));
    QCOMPARE(fake.runs().size(), 2);
}

void JobLoopTest::cancelFromAnotherThreadWhileConverterRuns()
{
    FakeConverter fake;
    fake.hangMode(); // each run ends when its shortened wait kills it
    // Long enough for the test to notice the second run and cancel while it is still hanging,
    // short enough to keep the slot quick.
    ConvertRunner::setWaitCapForTesting(1000);
    JobRoot root;
    const QStringList paths = makeSources(root, {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")});

    AllPush push;
    push.setParameters(root.batch(JobModeCompress, paths));
    QList<int> sizes;
    QList<QVariantList> finished;
    // Lives in the test's thread, so the queued signals are delivered there while the QTRY macros
    // turn the event loop. The lists are therefore touched by one thread only and need no lock.
    QObject receiver;
    connect(&push, &AllPush::PushSize, &receiver, [&](int num) {
        QCOMPARE(QThread::currentThread(), thread());
        sizes << num;
    }, Qt::QueuedConnection);
    connect(&push, &AllPush::Pushfinished, &receiver, [&](const QString &last, int num, int falsenum, const QString &content) {
        finished << QVariantList{last, num, falsenum, content};
    }, Qt::QueuedConnection);

    push.start();
    // The fake has noted its second run, so the flag falls during image two, before the third can
    // begin.
    QTRY_VERIFY_WITH_TIMEOUT(fake.runs().size() >= 2, 10000);
    push.setKeepRunning(false); // the second image is running now
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QVERIFY(push.wait(5000));
    // Put back only after the thread has ended, so the job kept the short wait to its last run.
    ConvertRunner::setWaitCapForTesting(0);

    QCOMPARE(fake.runs().size(), 2);
    QCOMPARE(sizes, (QList<int>{0, 1}));
    QCOMPARE(finished[0][1].toInt(), 2);
    // Both runs hung until they were killed, so both count as failed; the cancel itself adds
    // nothing to the count.
    QCOMPARE(finished[0][2].toInt(), 2);
    QCOMPARE(finished[0][3].toString(), QString());
    // Read after wait(), when the job's thread can no longer change it.
    QCOMPARE(finished[0][0].toString(), push.lastOutputPath());
    QVERIFY(QFileInfo(push.lastOutputPath()).fileName().startsWith(QLatin1String("b_")));
}

void JobLoopTest::nothingToDo_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("single");
    QTest::addColumn<bool>("withPaths");
    // The rows cover no input at all and modes on both sides of the valid ones, in a batch and for
    // a single file.
    QTest::newRow("empty list") << int(JobModeCompress) << false << false;
    QTest::newRow("batch, mode 6") << 6 << false << true;
    QTest::newRow("batch, mode -1") << -1 << false << true;
    QTest::newRow("single, mode 6") << 6 << true << true;
}

void JobLoopTest::nothingToDo()
{
    QFETCH(int, mode);
    QFETCH(bool, single);
    QFETCH(bool, withPaths);
    FakeConverter fake;
    JobRoot root;
    const QStringList paths = withPaths ? makeSources(root, {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")})
                                        : QStringList();
    ImageJobParameters job = root.batch(mode, paths);
    job.single = single;
    TestablePush push;
    push.setParameters(job);
    QElapsedTimer timer;
    timer.start();
    const JobOutcome outcome = runJobHere(push);

    if (!single)
        QVERIFY(timer.elapsed() < 400); // a batch finishes at once, without the single job's pause
    // A job without work still has to signal its end, or whoever waits for it would wait for good.
    // The zeros below come from that signal, as JobOutcome starts both counts at -1.
    QCOMPARE(outcome.finishedCount, 1);
    QCOMPARE(outcome.lastOutput, QString());
    QCOMPARE(outcome.num, 0);
    QCOMPARE(outcome.failed, 0);
    QCOMPARE(outcome.content, QString());
    QVERIFY(outcome.sizes.isEmpty());
    QVERIFY(fake.runs().isEmpty());
    // JobRoot has already made its folders, so only files are looked for. The source pictures lie
    // in a separate folder and do not count.
    QDirIterator written(root.path() + QStringLiteral("/Zorvane"), QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(!written.hasNext());
}

void JobLoopTest::singleJobReportsResultAfterPause_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("converterError"); // empty: the converter succeeds
    QTest::addColumn<QString>("result");

    // The three kinds of answer: "yes" for success, "no" for a source that cannot be read, and the
    // converter's own text, passed on unchanged.
    QTest::newRow("done") << int(JobModeCompress) << "a.jpg" << QString() << "yes";
    QTest::newRow("unreadable source") << int(JobModeFormat) << "broken.png" << QString() << "no";
    QTest::newRow("converter error") << int(JobModeCompress) << "a.jpg" << "convert: disk full\n"
                                     << "convert: disk full\n";
}

void JobLoopTest::singleJobReportsResultAfterPause()
{
    QFETCH(int, mode);
    QFETCH(QString, source);
    QFETCH(QString, converterError);
    QFETCH(QString, result);

    FakeConverter fake;
    if (!converterError.isEmpty())
        fake.failMode(converterError);
    JobRoot root;
    const QString path = source.startsWith(QLatin1String("broken"))
                             ? Fixtures::makeBogusImage(root.source(source))
                             : Fixtures::makeImage(root.source(source), 30, 20);
    // With an empty list, batch() leaves both paths and sourcePath empty. The job gets its file
    // from sourcePath alone, which shows that a single job does not need the list.
    ImageJobParameters job = root.batch(mode, {});
    job.single = true;
    job.sourcePath = path;
    job.targetSuffix = QStringLiteral(".pdf");
    TestablePush push;
    push.setParameters(job);

    QElapsedTimer timer;
    timer.start();
    const JobOutcome outcome = runJobHere(push);
    // The lower bound matches the pause that the batch rows of nothingToDo() must not have.
    QVERIFY(timer.elapsed() >= 400);
    QCOMPARE(outcome.finishedCount, 1);
    QCOMPARE(outcome.content, result);
    // Both stay 0 even in the rows that fail: a single job tells its result through content only,
    // and sends no progress either.
    QCOMPARE(outcome.num, 0);
    QCOMPARE(outcome.failed, 0);
    QVERIFY(outcome.sizes.isEmpty());
    QCOMPARE(outcome.lastOutput, push.lastOutputPath());
    // The part before the first dot starts the output's name: a.jpg gives "a_" and broken.png
    // gives "broken_".
    QVERIFY(QFileInfo(outcome.lastOutput).fileName().startsWith(source.section(QLatin1Char('.'), 0, 0) + QLatin1Char('_')));
}

void JobLoopTest::formatBatchKeepsSourcePath()
{
    FakeConverter fake;
    JobRoot root;
    const QStringList paths = makeSources(root, {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
    ImageJobParameters job = root.batch(JobModeFormat, paths);
    // A path that is in neither list entry and was never created, so the job would fail if it read
    // this one in place of the list.
    job.sourcePath = QStringLiteral("/handed/in.png");
    TestablePush push;
    push.setParameters(job);
    const JobOutcome outcome = runJobHere(push);
    QCOMPARE(outcome.num, 2);
    QCOMPARE(outcome.failed, 0);
    // The loop goes through both files and still leaves the caller's sourcePath as it was handed
    // in.
    QCOMPARE(push.parameters().sourcePath, QStringLiteral("/handed/in.png"));
    QVERIFY(QFileInfo(outcome.lastOutput).fileName().startsWith(QLatin1String("b_")));
}

// No widgets are used, so the tests run with a QCoreApplication and need no display.
QTEST_GUILESS_MAIN(JobLoopTest)
#include "tst_jobloop.moc"
