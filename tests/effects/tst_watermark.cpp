/*
 * Runs EffectsJob::watermarkImage() against a fake converter that records its calls, and checks
 * the arguments, the answer and the files left behind. A test fills in job.parameters() before the
 * call and reads job.lastOutput and the recorded runs after it. The answer is "yes" after a
 * conversion, "no" when the source was merely copied, and otherwise an error text. A text
 * watermark takes one run; a picture watermark takes two, the first scaling the picture into a
 * work file that the second lays over the source.
 */
#include "convertrunner.h"
#include "effectsjob.h"
#include "fakeconverter.h"
#include "fixtures.h"
#include "watermarkfont.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Resolves links, so that a temporary folder reached through one still compares equal. The file
// must exist at the time of the call, as canonicalFilePath() is empty for a missing one.
QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Given to the fake as its failure and expected back from the job word for word.
const QString kConvertFailure = QStringLiteral("convert: improper image header `stamp.png'");
}

// Argument lists and refusals, against the fake converter.
class WatermarkTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void textLayouts_data();
    void textLayouts();
    void annotateTextIsLiteral_data();
    void annotateTextIsLiteral();
    void missingFontFailsBeforeConverting();
    void pictureRuns_data();
    void pictureRuns();
    void staleScaledPictureIsNeverLaidOver();
    void scalingPastItsWaitAnswersTheProcessError();
    void pictureMustBeAnImageFile_data();
    void pictureMustBeAnImageFile();
    void emptyInputCopiesSource_data();
    void emptyInputCopiesSource();

private:
    // Held by pointer so that init() can build a fresh folder and a fresh fake for each data row,
    // with no runs carried over.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeConverter> m_fake;
    QString m_source;
    QString m_root;
};

void WatermarkTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_fake = std::make_unique<FakeConverter>();
    m_source = Fixtures::makeImage(m_dir->filePath(QStringLiteral("photo.png")), 40, 30);
    // A "%" in the folder must reach the converter in no form.
    m_root = m_dir->filePath(QStringLiteral("50%off"));
}

void WatermarkTest::cleanup()
{
    // Put away in the reverse order of init(), the fake before the folder.
    m_fake.reset();
    m_dir.reset();
}

void WatermarkTest::textLayouts_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QStringList>("placement");

    // The offset is a plus sign followed by the margin's own text, so the margins -20 and -5 set
    // in textLayouts() give "+-20+-5". The numbers before it are the slant.
    QTest::newRow("dange") << QStringLiteral("dange")
                           << QStringList{"-gravity", "southeast", "-annotate", "0x0+-20+-5", "abc"};
    QTest::newRow("dangeqingxie") << QStringLiteral("dangeqingxie")
                                  << QStringList{"-gravity", "southeast", "-annotate", "15x0+-20+-5", "abc"};
    QStringList straight;
    QStringList slanted;
    // The tiled styles write the text at nine places with five arguments each, 45 in all. The
    // job's own gravity and margins must not show up here, although textLayouts() sets them for
    // these rows too.
    for (const char *g : {"northwest", "north", "northeast", "west", "center", "east", "southwest", "south", "southeast"}) {
        straight << "-gravity" << g << "-annotate" << "0x0" << "abc";
        slanted << "-gravity" << g << "-annotate" << "15x0" << "abc";
    }
    QTest::newRow("pingpu") << QStringLiteral("pingpu") << straight;
    QTest::newRow("pingpuqingxie") << QStringLiteral("pingpuqingxie") << slanted;
}

void WatermarkTest::textLayouts()
{
    QFETCH(QString, style);
    QFETCH(QStringList, placement);

    EffectsJob job(m_root);
    ImageJobParameters &p = job.parameters();
    p.textStyle = style;
    p.text = QStringLiteral("abc");
    // The colour ends in a comma so that the opacity can be put straight behind it: "255,0,0," and
    // "0.5" become "rgba(255,0,0,0.5)".
    p.textColor = QStringLiteral("255,0,0,");
    p.textOpacity = QStringLiteral("0.5");
    p.fontSize = QStringLiteral("30");
    p.gravity = QStringLiteral("southeast");
    p.marginH = QStringLiteral("-20");
    p.marginV = QStringLiteral("-5");

    QCOMPARE(job.watermarkImage(m_source), QStringLiteral("yes"));
    QVERIFY(job.lastOutput.startsWith(m_root + QStringLiteral("/Zorvane/水印/photo_")));
    // The order matters, since convert works through its arguments from left to right: the source
    // is turned upright and its page offset dropped first, and font, size and fill must be set
    // before the first -annotate. At a density of 72 one point is one pixel, so size 30 is 30
    // pixels. The last argument is the staged name, not lastOutput itself.
    const QStringList expected = QStringList{canonical(m_source), "-auto-orient", "+repage", "-font", Platform::defaultWatermarkFont(),
                                             "-density", "72", "-pointsize", "30",
                                             "-fill", "rgba(255,0,0,0.5)"}
                                 + placement + QStringList{FakeConverter::staged(job.lastOutput)};
    // The comparison after this works on normalized names, so the names as they were handed over
    // are checked here.
    QVERIFY(m_fake->handedOnlyPlainNames());
    QCOMPARE(m_fake->normalizedRuns(), QList<QStringList>{expected});
}

void WatermarkTest::annotateTextIsLiteral_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("argument");
    // Percent signs and backslashes are doubled wherever they stand, while an at sign inside the
    // text stays as it is.
    QTest::newRow("percent, at sign and backslash") << QStringLiteral("100% @home \\n")
                                                    << QStringLiteral("100%% @home \\\\n");
    // ImageMagick takes a text that begins with an at sign as the name of a file to read the text
    // from; the backslash keeps it literal.
    QTest::newRow("leading at sign") << QStringLiteral("@secret.txt") << QStringLiteral("\\@secret.txt");
    QTest::newRow("width escape") << QStringLiteral("%w") << QStringLiteral("%%w");
}

void WatermarkTest::annotateTextIsLiteral()
{
    QFETCH(QString, text);
    QFETCH(QString, argument);
    EffectsJob job(m_root);
    job.parameters().text = text;

    QCOMPARE(job.watermarkImage(m_source), QStringLiteral("yes"));
    const QList<QStringList> runs = m_fake->runs();
    QCOMPARE(runs.size(), 1);
    // The text is the last argument before the output, hence the second from the end.
    QCOMPARE(runs.first().at(runs.first().size() - 2), argument);
}

void WatermarkTest::missingFontFailsBeforeConverting()
{
    EffectsJob job(m_root);
    job.parameters().text = QStringLiteral("水印 abc");
    // The folder "gone" is not created, so the font cannot be found.
    const QString font = m_dir->filePath(QStringLiteral("gone/simhei.ttf"));
    job.parameters().fontPath = font;

    const QString answer = job.watermarkImage(m_source);
    // "yes" and "no" are reserved for success and plain copy, so a refusal must be another text,
    // and it must name the font.
    QVERIFY2(answer != QLatin1String("yes") && answer != QLatin1String("no") && answer.contains(font),
             qPrintable(answer));
    QVERIFY(m_fake->runs().isEmpty());
    QVERIFY(!QFileInfo::exists(job.lastOutput));
}

void WatermarkTest::pictureRuns_data()
{
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QString>("opacity");
    QTest::addColumn<bool>("relativePicture");

    QTest::newRow("scaled and faded") << QStringLiteral("200%") << QStringLiteral("0.25") << false;
    // A relative name is resolved against the current folder, yet the converter is expected to get
    // the full path. The scale "0%" is handed on as it stands.
    QTest::newRow("default scale, picture named relative") << QStringLiteral("0%") << QStringLiteral("1") << true;
}

void WatermarkTest::pictureRuns()
{
    QFETCH(QString, scale);
    QFETCH(QString, opacity);
    QFETCH(bool, relativePicture);

    // Made in the current folder in both rows, so that the bare name "stamp.png" finds it.
    const QString picture = Fixtures::makeImage(QDir::current().filePath(QStringLiteral("stamp.png")), 6, 6, Qt::blue);
    QVERIFY(!picture.isEmpty());
    EffectsJob job(m_root);
    ImageJobParameters &p = job.parameters();
    p.watermarkKind = 1;
    p.picturePath = relativePicture ? QStringLiteral("stamp.png") : picture;
    p.imageScale = scale;
    p.imageOpacity = opacity;
    p.gravity = QStringLiteral("northwest");
    p.marginH = QStringLiteral("5");
    p.marginV = QStringLiteral("8");

    QCOMPARE(job.watermarkImage(m_source), QStringLiteral("yes"));
    const QString scaled = job.workFilePath(QStringLiteral("resized_setphoto.png"));
    // The work file has a fixed name, so it must lie in the job's own place and not in the current
    // folder, which other jobs may share.
    QVERIFY(!scaled.startsWith(QDir::currentPath()));
    // The second run reads what the first one wrote. The first switches alpha on before it
    // multiplies that channel by the opacity, since a picture without alpha would have nothing to
    // fade; an opaque 255 at 0.25 ends near 64. The margins 5 and 8 become the geometry "+5+8".
    // The scaled picture goes to its work file directly; the final output goes through a staged
    // name.
    const QList<QStringList> expected{
        {canonical(picture), "-auto-orient", "+repage", "-resize", scale, "-alpha", "on", "-channel", "A", "-evaluate", "Multiply", opacity,
         canonical(scaled)},
        {canonical(m_source), "-auto-orient", "+repage", canonical(scaled), "-gravity", "northwest", "-geometry", "+5+8", "-compose", "over",
         "-composite", FakeConverter::staged(job.lastOutput)},
    };
    QVERIFY(m_fake->handedOnlyPlainNames());
    QCOMPARE(m_fake->normalizedRuns(), expected);
    QVERIFY(!QFileInfo::exists(QDir::current().filePath(QStringLiteral("resized_setphoto.png"))));
}

void WatermarkTest::staleScaledPictureIsNeverLaidOver()
{
    const QString picture = Fixtures::makeImage(m_dir->filePath(QStringLiteral("stamp.png")), 6, 6, Qt::blue);
    EffectsJob job(m_root);
    ImageJobParameters &p = job.parameters();
    p.watermarkKind = 1;
    p.picturePath = picture;
    // Left over by an earlier image of this job and by an older program in the current folder.
    const QString stale = job.workFilePath(QStringLiteral("resized_setphoto.png"));
    QVERIFY(!Fixtures::makeImage(stale, 6, 6, Qt::green).isEmpty());
    QVERIFY(!Fixtures::makeImage(QDir::current().filePath(QStringLiteral("resized_setphoto.png")), 6, 6, Qt::green).isEmpty());
    // "Multiply" stands in the scaling run and not in the composite, so it is the first run that
    // fails.
    m_fake->failOn(QStringLiteral("Multiply"), kConvertFailure);

    // The converter's message comes back unchanged. One run and no stale file show that the old
    // green picture was neither laid over the source nor kept for a later image.
    QCOMPARE(job.watermarkImage(m_source), kConvertFailure);
    QCOMPARE(m_fake->runs().size(), 1);
    QVERIFY(!QFileInfo::exists(stale));
    QVERIFY(!QFileInfo::exists(job.lastOutput));
}

void WatermarkTest::scalingPastItsWaitAnswersTheProcessError()
{
    const QString picture = Fixtures::makeImage(m_dir->filePath(QStringLiteral("stamp.png")), 6, 6, Qt::blue);
    EffectsJob job(m_root);
    ImageJobParameters &p = job.parameters();
    p.watermarkKind = 1;
    p.picturePath = picture;
    // The scaled picture is written, but the run does not end within its wait.
    m_fake->copyThenHangOn(QStringLiteral("Multiply"));
    ConvertRunner::setWaitCapForTesting(500);
    const QString answer = job.watermarkImage(m_source);
    // The cap is static and outlives this test. It is put back before the first check because a
    // failing check returns at once and would leave the 500 ms wait to the tests that follow.
    ConvertRunner::setWaitCapForTesting(0);

    QVERIFY2(answer != QLatin1String("yes") && !answer.isEmpty(), qPrintable(answer));
    QCOMPARE(m_fake->runs().size(), 1); // no composite after it
    QVERIFY(!QFileInfo::exists(job.lastOutput));
    // Hidden files are listed too, so a staged file left under a hidden name would also fail here.
    QCOMPARE(QDir(QFileInfo(job.lastOutput).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void WatermarkTest::pictureMustBeAnImageFile_data()
{
    QTest::addColumn<QString>("picture");
    // $DIR stands for the temporary folder, which is not there yet: QtTest calls the data function
    // before init().
    QTest::newRow("missing file") << QStringLiteral("$DIR/none.png");
    // ImageMagick would draw the word "Hi" for this name instead of opening a file.
    QTest::newRow("coder prefix") << QStringLiteral("label:Hi");
    QTest::newRow("folder") << QStringLiteral("$DIR");
    // The name fits but the content does not, so a look at the extension alone would let it
    // through.
    QTest::newRow("text file named .png") << QStringLiteral("$DIR/bogus.png");
}

void WatermarkTest::pictureMustBeAnImageFile()
{
    QFETCH(QString, picture);
    Fixtures::makeBogusImage(m_dir->filePath(QStringLiteral("bogus.png")));
    picture.replace(QLatin1String("$DIR"), m_dir->path());
    EffectsJob job(m_root);
    job.parameters().watermarkKind = 1;
    job.parameters().picturePath = picture;

    const QString answer = job.watermarkImage(m_source);
    // The answer must hold the picture's name as the parameters gave it, so the user can tell
    // which one was refused.
    QVERIFY2(answer != QLatin1String("yes") && answer != QLatin1String("no") && answer.contains(picture),
             qPrintable(answer));
    QVERIFY(m_fake->runs().isEmpty());
    QVERIFY(!QFileInfo::exists(job.lastOutput));
}

void WatermarkTest::emptyInputCopiesSource_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("empty text") << 0;
    QTest::newRow("no picture") << 1;
}

void WatermarkTest::emptyInputCopiesSource()
{
    QFETCH(int, kind);
    EffectsJob job(m_root);
    // Nothing but the kind is set, so the text or the picture stays at its default and there is
    // nothing to lay over the source.
    job.parameters().watermarkKind = kind;

    QCOMPARE(job.watermarkImage(m_source), QStringLiteral("no"));
    QVERIFY(m_fake->runs().isEmpty());
    // Compared byte by byte: the source must arrive as it is, not encoded anew.
    QCOMPARE(contentOf(job.lastOutput), contentOf(m_source));
}

QTEST_GUILESS_MAIN(WatermarkTest)
#include "tst_watermark.moc"
