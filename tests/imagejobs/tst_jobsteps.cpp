// The converter runs each step starts, pinned with the fake converter.
#include "converterpath.h"
#include "convertrunner.h"
#include "fakeconverter.h"
#include "fixtures.h"
#include "jobtestsupport.h"

#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QLoggingCategory>
#include <QtTest>

// QTest keeps each data value in a QVariant, so ImageJobParameters must be a known metatype before
// addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(ImageJobParameters)

namespace {
using Runs = QList<QStringList>;

// Baseline for the builders below: no rotation and a 100% proportion, so a row's expected
// arguments differ from neutral only where its builder overrides a field.
ImageJobParameters options(int mode)
{
    ImageJobParameters p;
    p.mode = mode;
    p.targetSuffix = QStringLiteral(".png");
    p.rotateAngle = QStringLiteral("0");
    p.sizeMode = QStringLiteral("proportion");
    p.proportion = QStringLiteral("100%");
    return p;
}

// The suffix keeps its leading dot, because it ends the output name as given: ".pdf" gives
// a_STAMP.pdf.
ImageJobParameters format(const char *suffix)
{
    ImageJobParameters p = options(JobModeFormat);
    p.targetSuffix = QString::fromLatin1(suffix);
    return p;
}

ImageJobParameters compression(int level)
{
    ImageJobParameters p = options(JobModeCompress);
    p.compressLevel = level;
    return p;
}

ImageJobParameters proportion(const char *scale, const char *angle)
{
    ImageJobParameters p = options(JobModeSize);
    p.proportion = QString::fromLatin1(scale);
    p.rotateAngle = QString::fromLatin1(angle);
    return p;
}

// carriedRatio is what the record says; the job must use the image's own ratio.
ImageJobParameters sized(int w, int h, bool keepRatio, const char *angle, double carriedRatio = 7.0)
{
    ImageJobParameters p = options(JobModeSize);
    // Selects the width and height fields; the "100%" proportion left over from options() must
    // then play no part in the arguments.
    p.sizeMode = QStringLiteral("size");
    p.width = w;
    p.height = h;
    p.keepRatio = keepRatio;
    p.rotateAngle = QString::fromLatin1(angle);
    // The default of 7.0 fits none of the keep-ratio sources, whose ratios are 0.5 and 2. A job
    // that trusted it would turn a width of 300 into a height of about 43 instead of 600, and the
    // row would fail.
    p.aspectRatio = carriedRatio;
    return p;
}

// An empty QSize, as the default-constructed one is, asks for a file whose bytes are no image; any
// real size gives a readable picture. Both branches return the path, and the caller checks it for
// emptiness.
QString makeSource(const QString &path, const QSize &size)
{
    return size.isEmpty() ? Fixtures::makeBogusImage(path)
                          : Fixtures::makeImage(path, size.width(), size.height());
}

} // namespace

// Runs jobs in-process through TestablePush and runJobHere, then checks two things: the argument
// lists the fake converter recorded and the JobOutcome that was reported. The table-driven test
// covers what each step starts, and the other three cover a converter that fails, is absent or
// never ends. Each test builds its own JobRoot, but the converter path and the wait cap are
// process-wide settings, so a test that changes one must put it back before its first check.
class JobStepsTest : public QObject
{
    Q_OBJECT
private slots:
    // The job's debug lines are checked here; their category is quiet by default.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("varotesk.jobs.debug=true")); }
    void argumentsOfEachStep_data();
    void argumentsOfEachStep();
    void failedRunAnswersConverterText_data();
    void failedRunAnswersConverterText();
    void missingConverterFailsTheStep();
    void hangingConverterFailsTheStep();
};

// Each row gives a source, a job and the runs expected of it. An empty Runs is a strict claim that
// the converter was not started at all, not that the runs are left unchecked.
void JobStepsTest::argumentsOfEachStep_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QSize>("sourceSize"); // empty: bytes that are no image
    QTest::addColumn<ImageJobParameters>("job");
    QTest::addColumn<QString>("result");
    QTest::addColumn<Runs>("runs");        // {src} source, {out} the staged output, {work} work file
    QTest::addColumn<QString>("output");   // below the output root; STAMP is the time stamp
    QTest::addColumn<QByteArray>("written"); // format Qt's writer must have left at the output

    const QSize small(40, 30);
    const QStringList viaConverter{QStringLiteral("{src}"), QStringLiteral("-auto-orient"), QStringLiteral("+repage"), QStringLiteral("{out}")};
    const QString yes = QStringLiteral("yes");

    // Format conversion: Qt's writer first, the converter only for what it cannot write.
    QTest::newRow("format .pdf falls back") << "a.png" << small << format(".pdf") << yes
                                            << Runs{viaConverter} << "格式/a_STAMP.pdf" << QByteArray();
    QTest::newRow("format .jpe falls back") << "a.png" << small << format(".jpe") << yes
                                            << Runs{viaConverter} << "格式/a_STAMP.jpe" << QByteArray();
    // The expected format name proves that WebP data was really written, not merely a file with
    // that suffix. Qt's WebP support is an image format plugin, so this row depends on the plugin
    // being present at run time.
    QTest::newRow("format .webp by Qt") << "a.png" << small << format(".webp") << yes << Runs{}
                                        << "格式/a_STAMP.webp" << QByteArray("webp");
    // Pairs of target suffix and the name QImageReader gives the result. The two can differ:
    // ".jpg" and ".jpeg" are both reported as "jpeg".
    const char *qtWritten[][2] = {{".jpg", "jpeg"}, {".jpeg", "jpeg"}, {".bmp", "bmp"}, {".png", "png"},
                                  {".ico", "ico"},  {".xbm", "xbm"},   {".xpm", "xpm"}};
    for (const auto &row : qtWritten) {
        QTest::addRow("format %s by Qt", row[0]) << "a.jpg" << small << format(row[0]) << yes << Runs{}
                                                 << QStringLiteral("格式/a_STAMP") + QLatin1String(row[0])
                                                 << QByteArray(row[1]);
    }
    // The same job under the other format mode number, so its run and output folder must equal
    // those of the first ".pdf" row.
    ImageJobParameters formatAlt = format(".pdf");
    formatAlt.mode = JobModeFormatAlt;
    QTest::newRow("format mode 1") << "a.png" << small << formatAlt << yes << Runs{viaConverter}
                                   << "格式/a_STAMP.pdf" << QByteArray();
    // The output name is still reported when the source cannot be read, so the pattern is checked
    // here too, while the file itself must not exist and no run may have started.
    QTest::newRow("format unreadable source") << "broken.png" << QSize() << format(".pdf") << "no" << Runs{}
                                              << "格式/broken_STAMP.pdf" << QByteArray();

    // Compression: quality 50 - level * 0.49 with one decimal.
    QTest::newRow("compress jpg") << "b.jpg" << small << compression(50) << yes
                                  << Runs{{"-quality", "25.5", "{src}", "-auto-orient", "+repage", "{out}"}} << "压缩/b_STAMP.jpg" << QByteArray();
    // The highest level gives 50 - 100 * 0.49 = 1.0, and the trailing zero is part of the
    // argument. The upper-case suffix still counts as a jpg source, read directly as {src}, and
    // the output suffix comes out in lower case.
    QTest::newRow("compress JPG level 100") << "c.JPG" << small << compression(100) << yes
                                            << Runs{{"-quality", "1.0", "{src}", "-auto-orient", "+repage", "{out}"}} << "压缩/c_STAMP.jpg"
                                            << QByteArray();
    // A PNG is not handed over directly: the run reads a work file instead, and the output is a
    // .jpg. Level 10 gives 50 - 4.9 = 45.1.
    QTest::newRow("compress png via work file") << "d.png" << small << compression(10) << yes
                                                << Runs{{"-quality", "45.1", "{work}", "-auto-orient", "+repage", "{out}"}} << "压缩/d_STAMP.jpg"
                                                << QByteArray();
    // The suffix decides, not the format: a .jpeg source takes the work file route although .jpg
    // does not. Level 1 gives 49.51, which shows the rounding to 49.5.
    QTest::newRow("compress jpeg via work file") << "e.jpeg" << small << compression(1) << yes
                                                 << Runs{{"-quality", "49.5", "{work}", "-auto-orient", "+repage", "{out}"}}
                                                 << "压缩/e_STAMP.jpg" << QByteArray();
    // Level 0 starts no converter and copies the bytes, so the output is named .jpg yet still
    // holds PNG data; the last column pins that.
    QTest::newRow("compress level 0 copies") << "f.png" << small << compression(0) << yes << Runs{}
                                             << "压缩/f_STAMP.jpg" << QByteArray("png");
    // ImageMagick gives a percent sign in file names a meaning of its own, as in %d numbering, and
    // Qt's arg() also looks for it. The sign must come through unchanged in the output name.
    QTest::newRow("compress name with %") << "50%off.jpg" << small << compression(50) << yes
                                          << Runs{{"-quality", "25.5", "{src}", "-auto-orient", "+repage", "{out}"}} << "压缩/50%off_STAMP.jpg"
                                          << QByteArray();

    // Resize and rotation.
    QTest::newRow("resize proportion") << "g.png" << small << proportion("25%", "90") << yes
                                       << Runs{{"{src}", "-auto-orient", "+repage", "-resize", "25%", "-rotate", "90", "{out}"}}
                                       << "尺寸/g_STAMP.png" << QByteArray();
    // The trailing "!" makes ImageMagick use exactly this size; without it 640x480 would only be a
    // box to fit the picture into.
    QTest::newRow("resize size") << "h.png" << small << sized(640, 480, false, "180") << yes
                                 << Runs{{"{src}", "-auto-orient", "+repage", "-resize", "640x480!", "-rotate", "180", "{out}"}}
                                 << "尺寸/h_STAMP.png" << QByteArray();
    // With width >= height the width is kept and the height follows from the source: 300 * 400 /
    // 200 = 600. The requested height of 100 is dropped.
    QTest::newRow("keep ratio, width >= height") << "tall.png" << QSize(200, 400) << sized(300, 100, true, "0")
                                                 << yes << Runs{{"{src}", "-auto-orient", "+repage", "-resize", "300x600!", "-rotate", "0", "{out}"}}
                                                 << "尺寸/tall_STAMP.png" << QByteArray();
    // With width < height the height is kept instead: 300 * 400 / 200 = 600 becomes the width, and
    // the requested 100 is dropped.
    QTest::newRow("keep ratio, width < height") << "wide.png" << QSize(400, 200) << sized(100, 300, true, "-180")
                                                << yes << Runs{{"{src}", "-auto-orient", "+repage", "-resize", "600x300!", "-rotate", "-180", "{out}"}}
                                                << "尺寸/wide_STAMP.png" << QByteArray();
    // Equal sides count as width >= height, so the width stays and the height is 300 * 200 / 400 =
    // 150. The carried ratio of 0.5 would have given 600.
    QTest::newRow("keep ratio, square box") << "wide.png" << QSize(400, 200) << sized(300, 300, true, "0", 0.5)
                                            << yes << Runs{{"{src}", "-auto-orient", "+repage", "-resize", "300x150!", "-rotate", "0", "{out}"}}
                                            << "尺寸/wide_STAMP.png" << QByteArray();
    // Keeping the ratio needs the source's own dimensions, so a file that cannot be read must fail
    // before any converter run.
    QTest::newRow("keep ratio, unreadable source") << "broken.png" << QSize() << sized(300, 300, true, "0") << "no"
                                                   << Runs{} << "尺寸/broken_STAMP.png" << QByteArray();
    // The run reads and writes the same staged file, so the picture has to lie there as a JPEG
    // before the converter starts. No -auto-orient or +repage is expected in this run.
    QTest::newRow("ico source becomes jpg") << "icon.ico" << QSize(64, 32) << proportion("50%", "-90") << yes
                                            << Runs{{"{out}", "-resize", "50%", "-rotate", "-90", "{out}"}}
                                            << "尺寸/icon_STAMP.jpg" << QByteArray("jpeg");
    QTest::newRow("resize name with %") << "50%off.png" << small << proportion("50%", "0") << yes
                                        << Runs{{"{src}", "-auto-orient", "+repage", "-resize", "50%", "-rotate", "0", "{out}"}}
                                        << "尺寸/50%off_STAMP.png" << QByteArray();
}

void JobStepsTest::argumentsOfEachStep()
{
    QFETCH(QString, source);
    QFETCH(QSize, sourceSize);
    QFETCH(ImageJobParameters, job);
    QFETCH(QString, result);
    QFETCH(Runs, runs);
    QFETCH(QString, output);
    QFETCH(QByteArray, written);

    FakeConverter fake;
    JobRoot root;
    const QString sourcePath = makeSource(root.source(source), sourceSize);
    QVERIFY(!sourcePath.isEmpty());
    // Taken before the job runs, so that the last check can show the source was left untouched
    // byte for byte.
    const QByteArray sourceBytes = fileBytes(sourcePath);

    // One image as a batch: the same step as a single job, without its pause.
    job.outputRoot = root.path();
    job.paths = QStringList{sourcePath};
    job.sourcePath = sourcePath;
    TestablePush push;
    push.setParameters(job);
    const JobOutcome outcome = runJobHere(push);
    // A failed image counts as finished as well, so this holds for the "no" rows too; only the
    // failed count tells them apart.
    QCOMPARE(outcome.finishedCount, 1);
    QCOMPARE(outcome.failed, result == QLatin1String("yes") ? 0 : 1);

    const QString stampPattern = QStringLiteral("_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d");
    // The path is escaped first and the stamp put in afterwards. escape() leaves letters and
    // underscores alone, so "_STAMP" is still found, whereas a pattern inserted earlier would have
    // had its \d escaped into literal text. Anchoring makes the whole path match, root included.
    const QRegularExpression outputShape(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(root.path() + QStringLiteral("/Zorvane/") + output)
            .replace(QLatin1String("_STAMP"), stampPattern)));
    QVERIFY2(outputShape.match(outcome.lastOutput).hasMatch(), qPrintable(outcome.lastOutput));

    // The converter is handed only plain names; what they reach is compared here.
    QString offending;
    QVERIFY2(fake.handedOnlyPlainNames(&offending), qPrintable(offending));
    QList<QStringList> actual = fake.normalizedRuns();
    // The loop below indexes actual by the expected positions, so the counts must agree first;
    // QCOMPARE leaves the function when they don't. The same holds for the argument counts of each
    // run.
    QCOMPARE(actual.size(), runs.size());
    for (int r = 0; r < runs.size(); ++r) {
        QStringList &expected = runs[r];
        QCOMPARE(actual[r].size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            // The folder of the work file can't be known beforehand. The path is therefore checked
            // by its properties, then copied into the expected list so that the comparison of the
            // whole run still works.
            if (expected[i] == QLatin1String("{work}")) {
                // The work file lies in a private folder of its own and is gone afterwards.
                const QFileInfo work(actual[r][i]);
                QVERIFY2(work.isAbsolute() && work.fileName() == QLatin1String("5.jpg"), qPrintable(actual[r][i]));
                QVERIFY(work.absolutePath() != QDir::currentPath());
                QVERIFY(!work.absolutePath().startsWith(root.path()));
                QVERIFY(!work.exists());
                expected[i] = actual[r][i];
            }
            // Placeholders become real paths here. The canonical path is used for the source
            // because a temporary folder may be reached through a symbolic link, and {out} is the
            // staged name, not the final one the outcome reports.
            expected[i].replace(QLatin1String("{src}"), QFileInfo(sourcePath).canonicalFilePath())
                .replace(QLatin1String("{out}"), FakeConverter::staged(outcome.lastOutput));
        }
        QCOMPARE(actual[r], expected);
    }
    // Nothing temporary stays beside the output.
    const QStringList beside = QDir(QFileInfo(outcome.lastOutput).absolutePath())
                                   .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    // The listing asks for hidden entries because the prefix starts with a dot; without that flag
    // leftovers would go unseen on Unix. If a failed job made no folder, the list is empty and the
    // loop passes.
    for (const QString &name : beside)
        QVERIFY2(!name.startsWith(QLatin1String(".varotesk-")), qPrintable(name));

    if (result == QLatin1String("yes"))
        QVERIFY2(QFileInfo(outcome.lastOutput).isFile(), "the output must exist under the name reported");
    else
        QVERIFY(!QFileInfo::exists(outcome.lastOutput));
    // Rows leave this column empty when the fake converter produced the output, as its content
    // then says nothing about the format.
    if (!written.isEmpty())
        QCOMPARE(QImageReader::imageFormat(outcome.lastOutput), written);
    if (job.mode == JobModeCompress && runs.isEmpty())
        QCOMPARE(fileBytes(outcome.lastOutput), sourceBytes); // level 0: a plain copy
    QCOMPARE(fileBytes(sourcePath), sourceBytes);
}

// Rows with an empty "logged" column set up no message expectation, so they neither require nor
// forbid debug output.
void JobStepsTest::failedRunAnswersConverterText_data()
{
    QTest::addColumn<ImageJobParameters>("job");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("logged"); // debug line of the failure, empty when none

    // The test function repeats this text. Both copies must stay identical, trailing newline
    // included, because it is matched whole inside the log line and again as the job's content.
    const QString text = QStringLiteral("convert: no encode delegate for this image format `X' @ error/constitute.c/WriteImage/1293.\n");
    QTest::newRow("format fallback") << format(".pdf") << "a.png" << QString();
    QTest::newRow("quality run") << compression(50) << "b.jpg" << QString();
    QTest::newRow("resize logs its error") << proportion("50%", "90") << "c.png"
                                           << "Error details: " + text + "mpath: /Zorvane/尺寸/";
    // Style, gravity, font and text are all filled in so that the watermark step gets as far as
    // starting the converter; the failure under test is that of the run.
    ImageJobParameters stamp = options(JobModeWatermark);
    stamp.text = QStringLiteral("abc");
    stamp.textStyle = QStringLiteral("dange");
    stamp.gravity = QStringLiteral("center");
    stamp.fontPath = QCoreApplication::applicationFilePath(); // any readable file passes the font check
    QTest::newRow("text watermark logs its exit code") << stamp << "d.png"
                                                       << "Image Wordprocessing failed. Exit code: 1";
}

// Pins how a single job reports a converter that ran but failed: its text becomes the content,
// while num and failed both stay 0. Code that reads the outcome has to look at the content to
// notice the failure.
void JobStepsTest::failedRunAnswersConverterText()
{
    QFETCH(ImageJobParameters, job);
    QFETCH(QString, source);
    QFETCH(QString, logged);
    const QString text = QStringLiteral("convert: no encode delegate for this image format `X' @ error/constitute.c/WriteImage/1293.\n");

    FakeConverter fake;
    fake.failMode(text, 1);
    JobRoot root;
    const QString sourcePath = Fixtures::makeImage(root.source(source), 20, 10);
    job.outputRoot = root.path();
    job.sourcePath = sourcePath;
    job.paths = QStringList{sourcePath};
    job.single = true;
    // Must be set before the job runs. QTest fails the test if the announced message never
    // arrives, so this checks the log line as well as silencing it.
    if (!logged.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, qPrintable(logged));

    TestablePush push;
    push.setParameters(job);
    const JobOutcome outcome = runJobHere(push);
    QCOMPARE(outcome.content, text);
    QCOMPARE(outcome.num, 0);
    QCOMPARE(outcome.failed, 0);
    QVERIFY(!outcome.lastOutput.isEmpty());
}

// A converter that cannot be started is counted as a failure, unlike one that runs and exits with
// an error in the single job above. This job is a batch of one, since single is not set.
void JobStepsTest::missingConverterFailsTheStep()
{
    JobRoot root;
    Platform::setConverterPath(root.source(QStringLiteral("no-such-convert")));
    const QString sourcePath = Fixtures::makeImage(root.source(QStringLiteral("b.jpg")), 20, 10);
    TestablePush push;
    ImageJobParameters job = compression(50);
    job.outputRoot = root.path();
    job.paths = QStringList{sourcePath};
    push.setParameters(job);
    const JobOutcome outcome = runJobHere(push);
    // Put back before the checks, because a failing QCOMPARE returns at once and would leave the
    // path of the absent program to the tests that follow.
    Platform::setConverterPath(QString());

    QCOMPARE(outcome.num, 1);
    QCOMPARE(outcome.failed, 1);
    QVERIFY(!QFileInfo::exists(outcome.lastOutput));
}

// A converter that never ends must not block the job: once the wait cap is reached the step gives
// up and answers with something other than "yes".
void JobStepsTest::hangingConverterFailsTheStep()
{
    FakeConverter fake;
    fake.hangMode();
    // Shortens the wait for this test only. It is set back to 0 right after the job, ahead of the
    // checks, so that an early return cannot leave the short cap behind.
    ConvertRunner::setWaitCapForTesting(300);
    JobRoot root;
    const QString sourcePath = Fixtures::makeImage(root.source(QStringLiteral("b.jpg")), 20, 10);
    ImageJobParameters job = compression(50);
    job.outputRoot = root.path();
    job.sourcePath = sourcePath;
    job.single = true;
    TestablePush push;
    push.setParameters(job);
    const JobOutcome outcome = runJobHere(push);
    ConvertRunner::setWaitCapForTesting(0);

    QVERIFY(!outcome.content.isEmpty());
    QVERIFY(outcome.content != QLatin1String("yes"));
    // Exactly one recorded run means that the step did start the converter and did not try again
    // after giving up.
    QCOMPARE(fake.runs().size(), 1);
}

QTEST_GUILESS_MAIN(JobStepsTest)
#include "tst_jobsteps.moc"
