/*
 * Tests the beautify step in two ways: against a fake converter that records the commands it is
 * given, and against the real one, whose pictures are examined. The table-driven chainArguments
 * pins down the exact runs, their order, the answer and what is left on disk. The other two tests
 * check that a grey mode gives a grey picture and that a percent sign in the folder name survives
 * the full chain. Each test makes its own temporary folder, so none depends on another.
 */
#include "effectsjob.h"
#include "fakeconverter.h"
#include "fixtures.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Lets one table column carry a full set of filters. The constants below fill it by position, so
// reordering the members would silently change their meaning.
struct BeautifyOptions
{
    QString brightness, contrast, moonlight, exposure, oilPaint, colorMode, noise;
};

void apply(EffectsJob &job, const BeautifyOptions &o)
{
    ImageJobParameters &p = job.parameters();
    p.brightness = o.brightness;
    p.contrast = o.contrast;
    p.moonlight = o.moonlight;
    p.exposure = o.exposure;
    p.oilPaint = o.oilPaint;
    p.colorMode = o.colorMode;
    p.noise = o.noise;
}

// Here "4" is the exposure that adds no run, and "original" the colour mode that adds none.
const BeautifyOptions kNothingOn{"0", "0", "0", "4", "0", "original", "0"};
const BeautifyOptions kEverythingOnColour{"-20", "35", "0.5", "8", "3", "color", "10"};
const BeautifyOptions kEverythingOnGrey{"20", "-40", "0.8", "8", "5", "Rec709Luminance", "10"};
}
// Needed for QFETCH and addColumn to carry the type. The macro specialises a Qt template, so it
// has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(BeautifyOptions)

class BeautifyTest : public QObject
{
    Q_OBJECT
private slots:
    void chainArguments_data();
    void chainArguments();
    void greyOutput_data();
    void greyOutput();
    void everyFilterWritesBelowPercentFolder();
};

// Each row gives the filters, an argument on which the converter fails (empty for none), the runs
// expected in order and the job's answer.
void BeautifyTest::chainArguments_data()
{
    QTest::addColumn<BeautifyOptions>("options");
    QTest::addColumn<QString>("failOn");
    QTest::addColumn<QList<QStringList>>("expectedRuns");
    QTest::addColumn<QString>("expectedAnswer");

    // The real paths are known only once the job has run, as the output name holds a time;
    // chainArguments puts them in place of these marks.
    const QString in = QStringLiteral("$SRC");
    const QString out = QStringLiteral("$OUT");
    const QString self = QStringLiteral("$SELF");

    // With no filter on there is still one run, which turns the picture upright and reads the
    // source. Later runs work on the output file itself.
    QTest::newRow("nothing on: brightness and contrast still run")
        << kNothingOn << QString()
        << QList<QStringList>{{in, "-auto-orient", "+repage", "-brightness-contrast", "0x0", out}}
        << QStringLiteral("yes");

    // Brightness -20 and contrast 35 share one argument, "-20x35". The colour mode "color" becomes
    // "-depth 8", whose 8 has nothing to do with the exposure of 8 two runs earlier.
    QTest::newRow("everything on, true colour")
        << kEverythingOnColour << QString()
        << QList<QStringList>{{in, "-auto-orient", "+repage", "-brightness-contrast", "-20x35", out},
                              {self, "-blue-shift", "0.5", out},
                              {self, "-evaluate", "Multiply", "8", out},
                              {self, "-paint", "3", out},
                              {self, "-depth", "8", out},
                              {self, "-noise", "10", out}}
        << QStringLiteral("yes");

    // Any grey method replaces the depth run with "-grayscale" and the method's name, at the same
    // place in the chain.
    QTest::newRow("everything on, grey")
        << kEverythingOnGrey << QString()
        << QList<QStringList>{{in, "-auto-orient", "+repage", "-brightness-contrast", "20x-40", out},
                              {self, "-blue-shift", "0.8", out},
                              {self, "-evaluate", "Multiply", "8", out},
                              {self, "-paint", "5", out},
                              {self, "-grayscale", "Rec709Luminance", out},
                              {self, "-noise", "10", out}}
        << QStringLiteral("yes");

    // The failing run is itself recorded, so it is the last of the three expected; paint, depth
    // and noise must not follow.
    QTest::newRow("failing exposure stops the chain")
        << kEverythingOnColour << QStringLiteral("Multiply")
        << QList<QStringList>{{in, "-auto-orient", "+repage", "-brightness-contrast", "-20x35", out},
                              {self, "-blue-shift", "0.5", out},
                              {self, "-evaluate", "Multiply", "8", out}}
        << QStringLiteral("convert: cache resources exhausted");

    QTest::newRow("failing first run answers at once")
        << kEverythingOnColour << QStringLiteral("-brightness-contrast")
        << QList<QStringList>{{in, "-auto-orient", "+repage", "-brightness-contrast", "-20x35", out}}
        << QStringLiteral("convert: cache resources exhausted");
}

void BeautifyTest::chainArguments()
{
    QFETCH(BeautifyOptions, options);
    QFETCH(QString, failOn);
    QFETCH(QList<QStringList>, expectedRuns);
    QFETCH(QString, expectedAnswer);

    QTemporaryDir dir;
    FakeConverter fake;
    // The expected answer doubles as the fake's error text, so the row passes only if the job
    // hands the converter's message on unchanged.
    if (!failOn.isEmpty())
        fake.failOn(failOn, expectedAnswer);
    const QString source = Fixtures::makeImage(dir.filePath(QStringLiteral("p.bmp")), 8, 6);
    // A "%" in the folder must reach the converter in no form.
    EffectsJob job(dir.filePath(QStringLiteral("50%off")));
    apply(job, options);

    QCOMPARE(job.beautifyImage(source), expectedAnswer);

    // lastOutput is read after a failed chain too: the name was chosen, although no file may exist
    // there.
    const QString out = job.lastOutput;
    QVERIFY2(QRegularExpression(QStringLiteral("/50%off/Zorvane/美化/p_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.bmp$"))
                 .match(out).hasMatch(),
             qPrintable(out));
    for (QStringList &run : expectedRuns) {
        // The job passes the canonical path, which differs from the plain one where the temporary
        // folder is reached through a symlink.
        run.replaceInStrings(QStringLiteral("$SRC"), QFileInfo(source).canonicalFilePath());
        run.replaceInStrings(QStringLiteral("$SELF"), FakeConverter::staged(out));
        run.replaceInStrings(QStringLiteral("$OUT"), FakeConverter::staged(out));
    }
    QString offending;
    QVERIFY2(fake.handedOnlyPlainNames(&offending), qPrintable(offending));
    QCOMPARE(fake.normalizedRuns(), expectedRuns);
    // The output appears only once every filter succeeded; a failed chain leaves nothing.
    const bool done = expectedAnswer == QLatin1String("yes");
    QCOMPARE(QFileInfo::exists(out), done);
    // Hidden files are counted as well, so a leftover working file is noticed even if its name
    // starts with a dot.
    QCOMPARE(QDir(QFileInfo(out).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), done ? 1 : 0);
}

void BeautifyTest::greyOutput_data()
{
    QTest::addColumn<QString>("method");
    QTest::newRow("Rec709Luma") << QStringLiteral("Rec709Luma");
    QTest::newRow("Rec709Luminance") << QStringLiteral("Rec709Luminance");
}

void BeautifyTest::greyOutput()
{
    QFETCH(QString, method);
    QVERIFY(RealConverter::available());
    RealConverter real;
    QTemporaryDir dir;
    const QString source = Fixtures::makePhotoLike(dir.filePath(QStringLiteral("photo.png")), 120, 90);
    // A source that was grey already would let the last check pass without any conversion.
    QVERIFY(!Fixtures::isGrey(QImage(source)));
    EffectsJob job(dir.filePath(QStringLiteral("out")));
    // The other filters stay at their skip values, so the grey must come from this one.
    job.parameters().colorMode = method;

    QCOMPARE(job.beautifyImage(source), QStringLiteral("yes"));
    const QImage result(job.lastOutput);
    QCOMPARE(result.size(), QSize(120, 90));
    QVERIFY(Fixtures::isGrey(result));
}

void BeautifyTest::everyFilterWritesBelowPercentFolder()
{
    QVERIFY(RealConverter::available());
    RealConverter real;
    QTemporaryDir dir;
    const QString source = Fixtures::makePhotoLike(dir.filePath(QStringLiteral("photo.jpg")), 64, 48);
    // Unescaped, "%d" in an output path would become a frame number and miss the folder.
    EffectsJob job(dir.filePath(QStringLiteral("root%d")));
    apply(job, kEverythingOnColour);

    QCOMPARE(job.beautifyImage(source), QStringLiteral("yes"));
    QVERIFY2(job.lastOutput.contains(QStringLiteral("/root%d/Zorvane/美化/photo_")), qPrintable(job.lastOutput));
    QCOMPARE(QImage(job.lastOutput).size(), QSize(64, 48));
    // "root0" is the folder that "root%d" would turn into for frame 0.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("root0"))));
}

// Runs without a display: QImage needs no GUI application.
QTEST_GUILESS_MAIN(BeautifyTest)
#include "tst_beautify.moc"
