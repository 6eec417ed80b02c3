// Exact converter runs of every live preview, and which runs happen on which page with
// the effect or the original chosen, against the fake converter.
#include "draw.h"
#include "ui_draw.h"

#include "convertrunner.h"
#include "fakeconverter.h"
#include "fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// 738 x 280 scales to exactly 369 x 140 in the preview label: factor 2.
constexpr int kWidth = 738;
// The expected strings "369x140!" and the factor 2.0 below, and the logo's "50x25!" from 100 x 50,
// rest on this pair of numbers; changing either one means working all of them out again.
constexpr int kHeight = 280;

// A path as the fake converter reports what a plain name reached: the folder's real path,
// whether or not the file is still there.
QString reached(const QString &path)
{
    // canonicalFilePath() gives an empty string for a path that doesn't exist, so only the folder
    // is resolved and the file name is put back by hand. That keeps the result usable for a file
    // that has since been moved or removed.
    const QFileInfo info(path);
    return QFileInfo(info.absolutePath()).canonicalFilePath() + QLatin1Char('/') + info.fileName();
}

// The kind of each run: the option that tells it apart (every source is read upright).
QStringList kinds(const QList<QStringList> &runs)
{
    // The order of the tests below matters. The opacity run also holds "-resize" right after its
    // source, so "-alpha" has to be looked for before falling back to the first option. With the
    // two common options taken out, {source, -auto-orient, +repage, target} has two entries left
    // and counts as "convert", while {source, -auto-orient, +repage, -rotate, 90, target} gives
    // "-rotate". A run needs at least two entries, or at(1) is out of range.
    QStringList result;
    for (QStringList run : runs) {
        run.removeAll(QStringLiteral("-auto-orient"));
        run.removeAll(QStringLiteral("+repage"));
        if (run.contains(QStringLiteral("-composite")))
            result << QStringLiteral("composite");
        else if (run.contains(QStringLiteral("-alpha")))
            result << QStringLiteral("alpha");
        else if (run.size() == 2)
            result << QStringLiteral("convert");
        else
            result << run.at(1);
    }
    return result;
}
} // namespace

// Most tests follow one pattern: create the fake converter, build a window, clear the recorded
// runs, set the window's members directly, call one preview and compare the recorded arguments. Qt
// Test calls initTestCase() once before the others, and each slot ending in _data supplies the
// rows for the slot it is named after.
class PreviewArgumentsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void rotate_data();
    void rotate();
    void beautify_data();
    void beautify();
    void textWatermark_data();
    void textWatermark();
    void pictureWatermarkUsesItsOwnWorkFolder();
    void unreadablePictureIsNeverNamed();
    void iconSourceOfWatermarks_data();
    void iconSourceOfWatermarks();
    void convertFileFallsBackToQtOnlyAfterAFinishedRun();
    void scaleFactorComesFromTheHeader();
    void pageByOriginalMatrix_data();
    void pageByOriginalMatrix();
    void originalChosenStillRotatesButHidesEffects();
    void nothingRunsBeforeAFileIsListed();

private:
    // The default size is the one with factor 2; tests that need another size pass it together
    // with a file name of their own.
    QString image(const QString &name, int w = kWidth, int h = kHeight);
    // Shared by all tests of the run: a picture made by one test is used again by later ones, so a
    // test must not change a source picture in place.
    QTemporaryDir m_files;
    // Stays empty, since nothing here writes to it.
    QTemporaryDir m_noFonts;
};

void PreviewArgumentsTest::initTestCase()
{
    QVERIFY(m_files.isValid());
    // No system fonts: the font list has its own test.
    draw::setFontFoldersForTesting({m_noFonts.path()});
    // convertFileFallsBackToQtOnlyAfterAFinishedRun() lowers this cap for a while and sets it back
    // to the same 2000, so the two values have to be kept equal.
    ConvertRunner::setWaitCapForTesting(2000);
}

// Makes a picture on first use and afterwards returns the existing one by name. The size counts
// only on that first call: asking for "photo.png" again with other dimensions would still give the
// old picture, so each size needs its own name.
QString PreviewArgumentsTest::image(const QString &name, int w, int h)
{
    const QString path = m_files.filePath(name);
    if (!QFileInfo::exists(path))
        return Fixtures::makeImage(path, w, h);
    return path;
}

// The expected strings hold %1 because neither the source's real folder nor the window's preview
// folder is known until the test runs.
void PreviewArgumentsTest::rotate_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("input");  // %1 is the source
    QTest::addColumn<QString>("output"); // %1 is the preview folder
    QTest::newRow("png") << "a.png" << "%1" << "%1/a.png";
    // The target takes a .png suffix here, whereas the icon in the next row keeps its own.
    QTest::newRow("xbm becomes png") << "b.xbm" << "%1" << "%1/b.png";
    QTest::newRow("icon: first image only") << "c.ico" << "%1[0]" << "%1/c.ico";
    // QString::arg() replaces only a % followed by a digit, so the one before ".png" survives when
    // the folder is filled in.
    QTest::newRow("percent in the name") << "50%.png" << "%1" << "%1/50%.png";
    QTest::newRow("wildcards in the name") << "[x]*?.png" << "%1" << "%1/[x]*?.png";
}

// Checks that a rotation is a single run from the source to the preview, and that the result is
// stored on disk, remembered in m_rotatePreview and shown in the label.
void PreviewArgumentsTest::rotate()
{
    QFETCH(QString, fileName);
    QFETCH(QString, input);
    QFETCH(QString, output);
    const QString source = image(fileName, 64, 32);
    QVERIFY(!source.isEmpty());

    FakeConverter fake;
    draw window;
    // Building the window comes first and the clearing second, so that only runs started by the
    // preview itself are compared.
    fake.clearRuns();
    window.m_currentFile = source;
    window.previewRotate(QStringLiteral("90"), source);

    // The converter writes a plain-named file that then takes the preview's name.
    const QString written = output.arg(window.m_tempDir);
    // The upright options stand before "-rotate", so the angle applies to the picture as it is
    // meant to be seen. Comparing with a list of one run also fails if a second run is made.
    const QStringList expected{input.arg(reached(source)), QStringLiteral("-auto-orient"), QStringLiteral("+repage"),
                               QStringLiteral("-rotate"), QStringLiteral("90"),
                               FakeConverter::staged(written)};
    QVERIFY(fake.handedOnlyPlainNames());
    QCOMPARE(fake.normalizedRuns(), QList<QStringList>{expected});
    QCOMPARE(window.m_rotatePreview, written);
    QVERIFY(QFileInfo(written).isFile());
    QVERIFY(!window.ui->label->pixmap(Qt::ReturnByValue).isNull());
}

// Each row gives the seven settings as strings, in the order in which beautify() assigns them, and
// the runs they should lead to. Zero for moonlight, oil and noise, "original" for colour and "4"
// for exposure add no run; brightness-contrast runs even at 0x0.
void PreviewArgumentsTest::beautify_data()
{
    QTest::addColumn<QStringList>("options"); // brightness, contrast, moonlight, exposure, oil, colour, noise
    QTest::addColumn<QList<QStringList>>("steps"); // without source and target
    // The exclamation mark makes the converter take this exact size instead of fitting the picture
    // inside it.
    const QStringList resize{QStringLiteral("-auto-orient"), QStringLiteral("+repage"), QStringLiteral("-resize"),
                             QStringLiteral("369x140!")};
    QTest::newRow("defaults: only brightness-contrast")
        << QStringList{"0", "0", "0", "4", "0", "original", "0"}
        << QList<QStringList>{resize, {"-brightness-contrast", "0x0"}};
    // Seven runs in a fixed order. Each works on the result of the one before, so another order
    // could give another picture. A negative contrast keeps its sign after the x: 10 and -20
    // become "10x-20".
    QTest::newRow("everything on, luma grey")
        << QStringList{"10", "-20", "0.5", "2", "3", "Rec709Luma", "Median"}
        << QList<QStringList>{resize, {"-brightness-contrast", "10x-20"}, {"-blue-shift", "0.5"},
                              {"-evaluate", "Multiply", "2"}, {"-paint", "3"}, {"-grayscale", "Rec709Luma"},
                              {"-noise", "Median"}};
    QTest::newRow("true colour")
        << QStringList{"0", "0", "0", "4", "0", "color", "0"}
        << QList<QStringList>{resize, {"-brightness-contrast", "0x0"}, {"-depth", "8"}};
    QTest::newRow("luminance grey")
        << QStringList{"0", "0", "0", "4", "0", "Rec709Luminance", "0"}
        << QList<QStringList>{resize, {"-brightness-contrast", "0x0"}, {"-grayscale", "Rec709Luminance"}};
}

// Checks that the effects are applied one run at a time: the first run scales the source into the
// preview file, and each later run reads that file and replaces it.
void PreviewArgumentsTest::beautify()
{
    QFETCH(QStringList, options);
    QFETCH(QList<QStringList>, steps);
    const QString source = image(QStringLiteral("photo.png"));

    FakeConverter fake;
    draw window;
    fake.clearRuns();
    window.m_currentFile = source;
    // The indexes follow the order noted beside the "options" column; a new setting has to be
    // added in both places.
    window.m_brightness = options.at(0);
    window.m_contrast = options.at(1);
    window.m_moonlight = options.at(2);
    window.m_exposure = options.at(3);
    window.m_oilPaint = options.at(4);
    window.m_colorMode = options.at(5);
    window.m_noise = options.at(6);
    window.previewBeautify();

    const QString preview = window.m_tempDir + QStringLiteral("/photo.png");
    QCOMPARE(window.m_beautifyPreview, preview);
    QList<QStringList> expected;
    // Only this first run may name the source. With the default settings the list ends up with two
    // runs: source to preview, then preview to preview.
    expected << (QStringList{reached(source)} + steps.first() + QStringList{FakeConverter::staged(preview)});
    for (const QStringList &step : steps.mid(1))
        expected << (QStringList{reached(preview)} + step + QStringList{FakeConverter::staged(preview)});
    QVERIFY(fake.handedOnlyPlainNames());
    QCOMPARE(fake.normalizedRuns(), expected);
    QVERIFY(!window.ui->label->pixmap(Qt::ReturnByValue).isNull());
}

// The font size is 20 in all rows, and the point size follows the preview's scale. At 738 x 280
// the factor is 2, so 20 becomes 10. A 100 x 40 picture grows by 140 / 40 = 3.5, the smaller of
// that and 369 / 100, so 20 becomes 70.
void PreviewArgumentsTest::textWatermark_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pointSize");
    QTest::addColumn<QStringList>("groups");
    // A leading @ gets a backslash, % is doubled and a backslash is doubled, so the converter
    // draws these characters instead of interpreting them. The margins are passed on unscaled, and
    // -3 keeps its sign after the plus: "+5+-3".
    QTest::newRow("one stamp, margins as they are, literal text")
        << QSize(kWidth, kHeight) << "dange" << "@a%b\\c" << "10"
        << QStringList{"-gravity", "southeast", "-annotate", "0x0+5+-3", "\\@a%%b\\\\c"};
    QTest::newRow("small picture: larger point size, slanted")
        << QSize(100, 40) << "dangeqingxie" << "Hi" << "70"
        << QStringList{"-gravity", "southeast", "-annotate", "15x0+5+-3", "Hi"};
    // The tiled style names all nine positions itself, so the "southeast" and the margins that
    // textWatermark() sets must not show up in its offsets.
    QStringList tiled;
    for (const char *gravity : {"northwest", "north", "northeast", "west", "center", "east", "southwest", "south",
                                "southeast"})
        tiled << "-gravity" << gravity << "-annotate" << "15x0" << "Hi";
    QTest::newRow("tiled and slanted: nine stamps, no margins")
        << QSize(kWidth, kHeight) << "pingpuqingxie" << "Hi" << "10" << tiled;
}

// Checks the two runs of a text preview: scaling the source into the preview file, then drawing
// the text on that file.
void PreviewArgumentsTest::textWatermark()
{
    QFETCH(QSize, size);
    QFETCH(QString, style);
    QFETCH(QString, text);
    QFETCH(QString, pointSize);
    QFETCH(QStringList, groups);
    // The size is part of the name because image() returns an existing file whatever its size.
    const QString source = image(QStringLiteral("w%1x%2.png").arg(size.width()).arg(size.height()),
                                 size.width(), size.height());

    FakeConverter fake;
    draw window;
    fake.clearRuns();
    window.m_currentFile = source;
    window.m_text = text;
    window.m_textStyle = style;
    window.m_fontSize = QStringLiteral("20");
    window.m_gravity = QStringLiteral("southeast");
    window.m_marginH = QStringLiteral("5");
    window.m_marginV = QStringLiteral("-3");
    // The trailing comma is needed: the opacity is appended straight after it, so "0,0,255," and
    // "0.5" make "rgba(0,0,255,0.5)".
    window.m_textColor = QStringLiteral("0,0,255,");
    window.m_textOpacity = QStringLiteral("0.5");
    window.previewTextWatermark();

    const QString preview = window.m_tempDir + QLatin1Char('/') + QFileInfo(source).fileName();
    QCOMPARE(window.m_textPreview, preview);
    QVERIFY(fake.handedOnlyPlainNames());
    const QList<QStringList> runs = fake.normalizedRuns();
    QCOMPARE(runs.size(), 2);
    // Only the first four arguments are compared, as the target size after "-resize" differs from
    // row to row.
    QCOMPARE(runs.at(0).mid(0, 4), (QStringList{reached(source), QStringLiteral("-auto-orient"),
                                                QStringLiteral("+repage"), QStringLiteral("-resize")}));
    const QStringList expected = QStringList{reached(preview),  QStringLiteral("-font"), window.m_fontPath,
                                             "-pointsize",      pointSize,               "-fill",
                                             "rgba(0,0,255,0.5)"}
                               + groups + QStringList{FakeConverter::staged(preview)};
    QCOMPARE(runs.at(1), expected);
}

// Follows the four runs of a picture watermark: scale the image, scale the picture into a work
// folder, apply the user's scale and opacity there, then lay the picture over the preview.
void PreviewArgumentsTest::pictureWatermarkUsesItsOwnWorkFolder()
{
    const QString source = image(QStringLiteral("photo.png"));
    const QString picture = image(QStringLiteral("logo.png"), 100, 50);

    FakeConverter fake;
    draw window;
    fake.clearRuns();
    window.m_currentFile = source;
    window.ui->lineEdit_2->setText(picture);
    window.m_imageScale = QStringLiteral("50%");
    window.m_imageOpacity = QStringLiteral("0.75");
    window.m_gravity = QStringLiteral("center");
    window.m_marginH = QStringLiteral("4");
    window.m_marginV = QStringLiteral("6");
    window.previewImageWatermark();

    const QString preview = window.m_tempDir + QStringLiteral("/photo.png");
    QCOMPARE(window.m_imagePreview, preview);
    QVERIFY(fake.handedOnlyPlainNames());
    const QList<QStringList> runs = fake.normalizedRuns();
    QCOMPARE(runs.size(), 4);
    QCOMPARE(runs.at(0),
             (QStringList{reached(source), "-auto-orient", "+repage", "-resize", "369x140!", FakeConverter::staged(preview)}));
    // The work folder's name isn't known beforehand, so it is taken from the target of the second
    // run; the check below ties it to the preview folder.
    const QString scaled = QFileInfo(runs.at(1).last()).path() + QStringLiteral("/resized_setphoto.png");
    QVERIFY2(QFileInfo(scaled).path().startsWith(reached(window.m_tempDir) + QStringLiteral("/watermark-")),
             qPrintable(scaled));
    // The picture shrinks by the same factor as the image.
    QCOMPARE(runs.at(1),
             (QStringList{reached(picture), "-auto-orient", "+repage", "-resize", "50x25!", FakeConverter::staged(scaled)}));
    // The user's 50% comes on top of the preview's factor, so it applies to the 50 x 25 copy and
    // not to the 100 x 50 original. The opacity multiplies the alpha channel alone and leaves the
    // colours as they are.
    QCOMPARE(runs.at(2), (QStringList{scaled, "-auto-orient", "+repage", "-resize", "50%", "-alpha", "on", "-channel",
                                      "A", "-evaluate",
                                      "Multiply", "0.75", FakeConverter::staged(scaled)}));
    // The order of the two inputs matters: the converter lays the second over the first. The
    // margins 4 and 6 arrive as "+4+6", not divided by the factor.
    QCOMPARE(runs.at(3), (QStringList{reached(preview), scaled, "-gravity", "center", "-geometry", "+4+6", "-compose",
                                      "over", "-composite", FakeConverter::staged(preview)}));
    // Nothing is left behind, here or in the working folder.
    QVERIFY(!QFileInfo::exists(QFileInfo(scaled).path()));
    QVERIFY(!QFileInfo::exists(QDir::current().filePath(QStringLiteral("resized_setphoto.png"))));
    QVERIFY(!window.ui->label->pixmap(Qt::ReturnByValue).isNull());
}

// Checks that a picture which can't be read never reaches the converter's arguments, neither as
// typed nor as a resolved path.
void PreviewArgumentsTest::unreadablePictureIsNeverNamed()
{
    const QString source = image(QStringLiteral("photo.png"));
    const QString bogus = Fixtures::makeBogusImage(m_files.filePath(QStringLiteral("bogus.png")));

    FakeConverter fake;
    draw window;
    fake.clearRuns();
    window.m_currentFile = source;
    bool first = true;
    // Three ways to be unreadable: a file that isn't an image, a text the converter would take as
    // an instruction to draw a label, and a path with no file behind it.
    for (const QString &picture : {bogus, QStringLiteral("label:secret"), m_files.filePath(QStringLiteral("gone.png"))}) {
        fake.clearRuns();
        window.ui->lineEdit_2->setText(picture);
        window.previewImageWatermark();
        // Nothing is there to scale or lay over: only the scaled copy of the image is made,
        // once; the later previews of the same file reuse it.
        const QList<QStringList> runs = fake.resolvedRuns();
        QCOMPARE(kinds(runs), first ? QStringList{"-resize"} : QStringList());
        first = false;
        for (const QStringList &run : runs)
            QVERIFY2(!run.contains(picture) && !run.contains(reached(picture)), qPrintable(picture));
    }
}

// The suffix decides whether a separate conversion comes first and what the preview is called:
// "icon.ico" leads to "1.png", while "ICON2.ICO" keeps its name and needs one run less.
void PreviewArgumentsTest::iconSourceOfWatermarks_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("expectedKinds");
    QTest::addColumn<QString>("previewName");
    QTest::newRow("lower-case icon: PNG copy of its first image")
        << "icon.ico" << QStringList{"convert", "-resize", "-font"} << "1.png";
    QTest::newRow("upper-case suffix is not converted")
        << "ICON2.ICO" << QStringList{"-resize", "-font"} << "ICON2.ICO";
}

void PreviewArgumentsTest::iconSourceOfWatermarks()
{
    QFETCH(QString, fileName);
    QFETCH(QStringList, expectedKinds);
    QFETCH(QString, previewName);
    const QString source = image(fileName, 32, 32);

    FakeConverter fake;
    draw window;
    fake.clearRuns();
    window.m_currentFile = source;
    window.m_text = QStringLiteral("x");
    window.previewTextWatermark();

    const QList<QStringList> runs = fake.normalizedRuns();
    QCOMPARE(kinds(runs), expectedKinds);
    const QString preview = window.m_tempDir + QLatin1Char('/') + previewName;
    QCOMPARE(window.m_textPreview, preview);
    if (runs.size() == 3)
        QCOMPARE(runs.at(0),
                 (QStringList{reached(source) + "[0]", "-auto-orient", "+repage", FakeConverter::staged(preview)}));
    // Every read of the icon takes its first image only.
    for (const QStringList &run : runs)
        QVERIFY(!run.contains(reached(source)));
    // The run before the last is the scaling one: index 1 of three runs, index 0 of two. In both
    // cases it reads the icon itself and not the PNG copy.
    QCOMPARE(runs.at(runs.size() - 2).first(), reached(source) + QStringLiteral("[0]"));
}

// Tells two failures apart: a converter that ends with an error lets Qt write the target, while
// one that is still running when the wait ends leaves no target at all.
void PreviewArgumentsTest::convertFileFallsBackToQtOnlyAfterAFinishedRun()
{
    const QString source = image(QStringLiteral("photo.png"));
    FakeConverter fake;
    draw window;

    // Reading the target back at full size shows that a real picture was written, although the
    // converter refused.
    fake.failMode(QStringLiteral("no delegate"));
    const QString failed = m_files.filePath(QStringLiteral("failed.bmp"));
    window.convertFile(source, failed);
    QCOMPARE(QImage(failed).size(), QSize(kWidth, kHeight));

    ConvertRunner::setWaitCapForTesting(300);
    fake.hangMode();
    const QString hung = m_files.filePath(QStringLiteral("hung.bmp"));
    window.convertFile(source, hung);
    // Set back before the check, because a failing QVERIFY leaves the function at once and would
    // pass the short cap on to the tests after it.
    ConvertRunner::setWaitCapForTesting(2000);
    QVERIFY(!QFileInfo::exists(hung));
}

// Checks that makeScaledPreview() needs only the picture's stated size for its factor, and that it
// returns 0 when there is no file to ask.
void PreviewArgumentsTest::scaleFactorComesFromTheHeader()
{
    // A PNG cut short after its header: its size is known, its pixels are not.
    QFile whole(image(QStringLiteral("photo.png")));
    QVERIFY(whole.open(QIODevice::ReadOnly));
    const QString cut = m_files.filePath(QStringLiteral("cut.png"));
    QFile part(cut);
    QVERIFY(part.open(QIODevice::WriteOnly));
    // The PNG signature and the header chunk take 8 + 25 = 33 bytes, so 64 bytes keep the width
    // and height but lose the pixel data.
    part.write(whole.read(64));
    part.close();
    // Guards the test itself: if Qt could decode the cut file, the factor might come from its
    // pixels.
    QVERIFY(QImage(cut).isNull());

    FakeConverter fake;
    draw window;
    fake.clearRuns();
    window.m_currentFile = cut;
    const QString target = window.m_tempDir + QStringLiteral("/cut.png");
    QCOMPARE(window.makeScaledPreview(target), 2.0);
    QCOMPARE(fake.normalizedRuns(), (QList<QStringList>{{reached(cut), "-auto-orient", "+repage", "-resize", "369x140!",
                                                          FakeConverter::staged(target)}}));

    window.m_currentFile = m_files.filePath(QStringLiteral("missing.png"));
    QCOMPARE(window.makeScaledPreview(target), 0.0);
}

// Builds a row for each page with the effect (index 0) and with the original (index 1). Pages 0 to
// 2 expect no run in either case, and page 5 is split into text and picture, which makes 14 rows.
// With the original chosen the expected list is empty throughout.
void PreviewArgumentsTest::pageByOriginalMatrix_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("watermarkPage");
    QTest::addColumn<int>("comboIndex");
    QTest::addColumn<QStringList>("expectedKinds");
    const QStringList pageNames{"format", "format2", "compress", "size", "beautify", "watermark"};
    for (int page = 0; page <= 5; ++page) {
        QStringList effect;
        if (page == 3)
            effect = QStringList{"-rotate"};
        else if (page == 4)
            effect = QStringList{"-resize", "-brightness-contrast"};
        for (int watermarkPage = 0; watermarkPage <= (page == 5 ? 1 : 0); ++watermarkPage) {
            if (page == 5)
                effect = watermarkPage == 0 ? QStringList{"-resize", "-font"}
                                            : QStringList{"-resize", "-resize", "alpha", "composite"};
            const QString name = pageNames.at(page) + (page == 5 ? (watermarkPage ? "/picture" : "/text") : "");
            QTest::newRow(qPrintable(name + " effect")) << page << watermarkPage << 0 << effect;
            QTest::newRow(qPrintable(name + " original")) << page << watermarkPage << 1 << QStringList();
        }
    }
}

// Checks which runs dealOriginal() starts on each page, and that a picture is shown even where no
// run is expected.
void PreviewArgumentsTest::pageByOriginalMatrix()
{
    QFETCH(int, page);
    QFETCH(int, watermarkPage);
    QFETCH(int, comboIndex);
    QFETCH(QStringList, expectedKinds);
    const QString source = image(QStringLiteral("photo.png"));
    const QString picture = image(QStringLiteral("logo.png"), 100, 50);

    FakeConverter fake;
    draw window;
    window.m_currentFile = source;
    window.m_pageIndex = page;
    window.m_text = QStringLiteral("Hi");
    window.ui->lineEdit_2->setText(picture);
    window.ui->stackedWidget_5->setCurrentIndex(watermarkPage);
    // Emptied so that the picture found at the end must have been put there by dealOriginal().
    window.ui->label->clear();
    fake.clearRuns();
    window.dealOriginal(comboIndex);

    QCOMPARE(window.m_showOriginal, comboIndex == 1);
    QCOMPARE(kinds(fake.runs()), expectedKinds);
    QVERIFY(!window.ui->label->pixmap(Qt::ReturnByValue).isNull());
}

// Calls the previews one after another in the same window with the original chosen. The order
// matters: the text preview makes the scaled copy, and the picture preview is expected to start no
// run because that copy exists.
void PreviewArgumentsTest::originalChosenStillRotatesButHidesEffects()
{
    const QString source = image(QStringLiteral("photo.png"));
    const QString picture = image(QStringLiteral("logo.png"), 100, 50);
    FakeConverter fake;
    draw window;
    window.m_currentFile = source;
    window.m_text = QStringLiteral("Hi");
    window.ui->lineEdit_2->setText(picture);
    window.dealOriginal(1);

    fake.clearRuns();
    window.previewRotate(QStringLiteral("180"), source);
    QCOMPARE(kinds(fake.runs()), QStringList{"-rotate"});
    fake.clearRuns();
    window.previewBeautify();
    QCOMPARE(kinds(fake.runs()), QStringList());
    fake.clearRuns();
    window.previewTextWatermark();
    QCOMPARE(kinds(fake.runs()), QStringList{"-resize"});
    // The copy that the text preview scaled serves the picture preview too.
    fake.clearRuns();
    window.previewImageWatermark();
    QCOMPARE(kinds(fake.runs()), QStringList());
    QVERIFY(QFileInfo(window.m_imagePreview).size() > 0);
}

// Leaves m_currentFile unset and goes through all pages. The runs are never cleared here, so one
// started while the window is being built would fail the test as well.
void PreviewArgumentsTest::nothingRunsBeforeAFileIsListed()
{
    FakeConverter fake;
    draw window;
    window.m_text = QStringLiteral("Hi");
    window.ui->lineEdit_2->setText(image(QStringLiteral("logo.png"), 100, 50));
    for (int page = 0; page <= 5; ++page) {
        window.m_pageIndex = page;
        window.dealOriginal(0);
    }
    // The page index is still 5 after the loop, so this call covers the picture half of the
    // watermark page.
    window.ui->stackedWidget_5->setCurrentIndex(1);
    window.dealOriginal(0);
    QCOMPARE(fake.runs(), QList<QStringList>());
}

QTEST_MAIN(PreviewArgumentsTest)
#include "tst_previewarguments.moc"
