// CMYK and greyscale JPEGs: what is drawn on them keeps its colour, and every filter
// gives what it gives on the sRGB form of the picture.
#include "effectsjob.h"
#include "fakeconverter.h"
#include "fixtures.h"
#include "modefolders.h"
#include "orientedpictures.h"
#include "sourcereading.h"

#include <QDir>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using SourceReading::Colours;
// Lets the enum be a table column. The macro must be used at global scope, hence the qualified
// name.
Q_DECLARE_METATYPE(SourceReading::Colours)

namespace {

// Returns the path on success and an empty string on failure, so a call can stand directly in a
// table row; the test then stops at its check for an empty path.
QString writeJpeg(const QString &path, const QImage &image, bool progressive = false)
{
    QImageWriter writer(path, "jpg");
    writer.setProgressiveScanWrite(progressive);
    return writer.write(image) ? path : QString();
}

} // namespace

// The tests share the pictures that initTestCase writes into m_dir, which is deleted with the
// object. Names are relative to that folder, so a test that writes a file must not reuse the name
// of a shared one.
class ColourspacesTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void frameHeaderTellsTheColours_data();
    void frameHeaderTellsTheColours();
    void fifoIsNeverOpened();
    void onlyGreyAndCmykSourcesAreBroughtToSrgb_data();
    void onlyGreyAndCmykSourcesAreBroughtToSrgb();
    void drawnColoursStayAsChosen_data();
    void drawnColoursStayAsChosen();
    void filtersGiveWhatTheSrgbFormGives_data();
    void filtersGiveWhatTheSrgbFormGives();

private:
    QString fixture(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
    std::unique_ptr<RealConverter> m_converter;
};

// Qt Test runs this before the first test and before the _data functions, which may therefore name
// these files. If a check fails here, the tests do not run on half a set of pictures.
void ColourspacesTest::initTestCase()
{
    QVERIFY2(RealConverter::available(), "ImageMagick's convert is needed");
    m_converter = std::make_unique<RealConverter>();
    QImage light(60, 30, QImage::Format_RGB32);
    light.fill(QColor(225, 225, 215));
    // Flat colours: JPEG noise stays small, so the filters that amplify it (oil paint) compare.
    const QImage photo = OrientedPictures::asymmetric(60, 30);
    QVERIFY(!ColourPictures::writeCmykJpeg(fixture("cmyk.jpg"), photo).isEmpty());
    QVERIFY(!ColourPictures::writeGreyJpeg(fixture("grey.jpg"), photo).isEmpty());
    QVERIFY(!writeJpeg(fixture("rgb.jpg"), photo).isEmpty());
    QVERIFY(!ColourPictures::writeCmykJpeg(fixture("light-cmyk.jpg"), light).isEmpty());
    QVERIFY(!ColourPictures::writeGreyJpeg(fixture("light-grey.jpg"), light).isEmpty());
    QVERIFY(!writeJpeg(fixture("light-rgb.jpg"), light).isEmpty());
    // Gives "cmyk-srgb.jpg" and "grey-srgb.jpg". filtersGiveWhatTheSrgbFormGives builds the same
    // names from the "-srgb" suffix.
    for (const char *name : {"cmyk", "grey"})
        QVERIFY(!ColourPictures::writeSrgbForm(fixture(QStringLiteral("%1.jpg").arg(name)),
                                               fixture(QStringLiteral("%1-srgb.jpg").arg(name)))
                     .isEmpty());
}

// Rgb is also the expected answer wherever no JPEG frame header can be read, so it means "leave as
// it is" and not that the file really holds RGB.
void ColourspacesTest::frameHeaderTellsTheColours_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<Colours>("colours");

    const QImage photo = Fixtures::photoLike(40, 20, 5);
    QTest::newRow("CMYK JPEG") << fixture("cmyk.jpg") << Colours::Cmyk;
    QTest::newRow("greyscale JPEG") << fixture("grey.jpg") << Colours::Grey;
    QTest::newRow("RGB JPEG") << fixture("rgb.jpg") << Colours::Rgb;
    // A progressive JPEG opens its frame with a different marker from a baseline one, and both
    // have to be recognised.
    QTest::newRow("progressive greyscale JPEG")
        << writeJpeg(fixture("progressive.jpg"), photo.convertToFormat(QImage::Format_Grayscale8), true)
        << Colours::Grey;
    // The EXIF block stands before the frame header and is stepped over.
    QTest::newRow("turned greyscale JPEG")
        << OrientedPictures::writeTaggedJpeg(fixture("turned-grey.jpg"), photo.convertToFormat(QImage::Format_Grayscale8), 6)
        << Colours::Grey;
    // The pixels are grey, but the file is no JPEG, so the answer stays Rgb. A failed save puts an
    // empty path in the row.
    QTest::newRow("greyscale PNG") << (photo.convertToFormat(QImage::Format_Grayscale8).save(fixture("grey.png"))
                                           ? fixture("grey.png") : QString())
                                   << Colours::Rgb;
    QTest::newRow("no picture") << Fixtures::makeBogusImage(fixture("bogus.jpg")) << Colours::Rgb;
    QTest::newRow("missing file") << fixture("gone.jpg") << Colours::Rgb;

    // A header that is nothing but segments, or ends inside one, is no frame.
    QByteArray endless("\xff\xd8", 2);
    // Each round adds a comment segment of length 2, which counts just the length field, so it has
    // no content. The file ends after 20002 bytes without a frame. The explicit size 4 is needed
    // because the bytes include a zero.
    for (int i = 0; i < 5000; ++i)
        endless += QByteArray("\xff\xfe\x00\x02", 4);
    QFile many(fixture("endless.jpg"));
    QVERIFY(many.open(QIODevice::WriteOnly) && many.write(endless) == endless.size());
    // Closing writes the buffered bytes out before the test opens the file by name.
    many.close();
    QTest::newRow("endless comments") << fixture("endless.jpg") << Colours::Rgb;
    QFile cut(fixture("cut.jpg"));
    QVERIFY(cut.open(QIODevice::WriteOnly));
    // The segment announces 0xfff0, or 65520 bytes, but four follow its length field. The text is
    // a separate piece because a hex escape takes in each hex digit after it, and the "E" of
    // "Exif" is one.
    cut.write(QByteArray("\xff\xd8\xff\xe1\xff\xf0", 6) + QByteArray("Exif"));
    cut.close();
    QTest::newRow("cut inside a segment") << fixture("cut.jpg") << Colours::Rgb;
}

void ColourspacesTest::frameHeaderTellsTheColours()
{
    QFETCH(QString, path);
    QFETCH(Colours, colours);
    // An empty path means that the fixture could not be written, which would otherwise pass as Rgb
    // in the rows that expect it.
    QVERIFY(!path.isEmpty());
    QCOMPARE(SourceReading::coloursOf(path), colours);
}

// The name ends in ".jpg" and the owner may read it, so neither the suffix nor the permissions can
// be what keeps the reader away. Reading it wrongly shows as a hang, not as a failed comparison.
void ColourspacesTest::fifoIsNeverOpened()
{
    // Opened, a FIFO without a writer would hold the reader for ever.
    const QString fifo = fixture("pipe.jpg");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QCOMPARE(SourceReading::coloursOf(fifo), Colours::Rgb);
    // The drawing step must likewise fall back to the plain upright arguments without opening the
    // pipe.
    QCOMPARE(SourceReading::forDrawing(fifo), SourceReading::upright());
}

// Three sources times two kinds of mark give six rows. The sRGB arguments come after the upright
// ones, and an RGB source must get none of them.
void ColourspacesTest::onlyGreyAndCmykSourcesAreBroughtToSrgb_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("afterSource");
    const QStringList upright{"-auto-orient", "+repage"};
    const QStringList toSrgb{"-colorspace", "sRGB", "-type", "TrueColor"};
    // Kind 0 draws text and 1 a picture, as watermarkImage tells them apart.
    for (int kind : {0, 1}) {
        const char *kindName = kind == 0 ? "text" : "picture";
        QTest::addRow("%s on RGB: as before", kindName) << "rgb.jpg" << kind << upright;
        QTest::addRow("%s on CMYK", kindName) << "cmyk.jpg" << kind << upright + toSrgb;
        QTest::addRow("%s on grey", kindName) << "grey.jpg" << kind << upright + toSrgb;
    }
}

void ColourspacesTest::onlyGreyAndCmykSourcesAreBroughtToSrgb()
{
    QFETCH(QString, source);
    QFETCH(int, kind);
    QFETCH(QStringList, afterSource);
    FakeConverter fake;
    EffectsJob job(fixture("fake-out"));
    job.parameters().watermarkKind = kind;
    job.parameters().text = QStringLiteral("A");
    job.parameters().picturePath = fixture("rgb.jpg");
    QCOMPARE(job.watermarkImage(fixture(source)), QStringLiteral("yes"));

    // The run that draws on the source: its name, then how it is read.
    const QList<QStringList> runs = fake.resolvedRuns();
    QVERIFY(!runs.isEmpty());
    // Earlier runs may prepare the mark; the last one reads the source and draws on it.
    const QStringList drawing = runs.last();
    QCOMPARE(drawing.first(), QFileInfo(fixture(source)).canonicalFilePath());
    // Position 0 is the source, so the reading arguments start at 1: two for RGB, six for CMYK and
    // grey.
    QCOMPARE(drawing.mid(1, afterSource.size()), afterSource);
    // For RGB this shows that no conversion was slipped in later, and for the others that there is
    // no second one.
    QVERIFY(!drawing.mid(1 + afterSource.size()).contains(QStringLiteral("-colorspace")));
}

void ColourspacesTest::drawnColoursStayAsChosen_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("kind");
    for (const char *source : {"light-rgb.jpg", "light-cmyk.jpg", "light-grey.jpg"}) {
        QTest::addRow("red text on %s", source) << source << 0;
        QTest::addRow("green picture on %s", source) << source << 1;
    }
}

void ColourspacesTest::drawnColoursStayAsChosen()
{
    QFETCH(QString, source);
    QFETCH(int, kind);
    // The mark is a flat 16x8 PNG, which is lossless, so its green reaches the converter exactly.
    const QString green = Fixtures::makeImage(fixture("green.png"), 16, 8, QColor(0, 200, 0));
    EffectsJob job(fixture("out"));
    ImageJobParameters &p = job.parameters();
    p.watermarkKind = kind;
    // A full block fills its cell, so the pixel tested in the middle lies on the glyph; a letter
    // could leave a gap there.
    p.text = QStringLiteral("█");
    p.textColor = QStringLiteral("255,0,0,");
    p.fontSize = QStringLiteral("24");
    p.picturePath = green;
    p.imageScale = QStringLiteral("100%");
    p.gravity = QStringLiteral("center");
    QCOMPARE(job.watermarkImage(fixture(source)), QStringLiteral("yes"));

    // The middle of the picture holds the mark, in the colour chosen.
    const QImage result = OrientedPictures::storedPixels(job.lastOutput);
    QCOMPARE(result.size(), QSize(60, 30));
    // A 16x8 mark centred on 60x30 covers columns 22 to 37 and rows 11 to 18, so (30,15) is well
    // inside.
    const QColor middle = result.pixelColor(30, 15);
    const QColor expected = kind == 0 ? QColor(255, 0, 0) : QColor(0, 200, 0);
    // 40 leaves room for JPEG loss and still tells the cases apart: the light ground (225,225,215)
    // is 225 away from red in the green channel, and a mark turned grey would miss as well.
    QVERIFY2(EffectsCheck::near(middle, expected, 40), qPrintable(middle.name()));
    // And the rest of the picture keeps its own colours.
    QVERIFY2(EffectsCheck::near(result.pixelColor(2, 2), OrientedPictures::storedPixels(fixture(source)).pixelColor(2, 2), 8),
             qPrintable(result.pixelColor(2, 2).name()));
}

void ColourspacesTest::filtersGiveWhatTheSrgbFormGives_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("options"); // brightness, contrast, moonlight, exposure, oil, colour, noise
    // Each of the first seven entries moves one filter off its skip value, or two for brightness
    // and contrast, so a failing row names its cause. The last turns them on together to cover
    // their order.
    const QList<QPair<QString, QStringList>> filters{
        {"brightness and contrast", {"20", "-30", "0", "4", "0", "original", "0"}},
        {"moonlight", {"0", "0", "0.5", "4", "0", "original", "0"}},
        {"exposure", {"0", "0", "0", "8", "0", "original", "0"}},
        {"oil paint", {"0", "0", "0", "4", "3", "original", "0"}},
        {"colour depth", {"0", "0", "0", "4", "0", "color", "0"}},
        {"grey by luma", {"0", "0", "0", "4", "0", "Rec709Luma", "0"}},
        {"noise", {"0", "0", "0", "4", "0", "original", "10"}},
        {"all of them", {"-10", "25", "0.8", "8", "2", "Rec709Luminance", "10"}},
    };
    // Two sources times eight filter sets give 16 rows.
    for (const char *source : {"cmyk", "grey"})
        for (const auto &filter : filters)
            QTest::addRow("%s, %s", qPrintable(filter.first), source) << QString::fromLatin1(source) << filter.second;
}

// Runs the same filters on the CMYK or grey file and on its sRGB form, then compares the two
// results instead of checking against fixed colours.
void ColourspacesTest::filtersGiveWhatTheSrgbFormGives()
{
    QFETCH(QString, source);
    QFETCH(QStringList, options);
    QImage results[2];
    const QString sources[2] = {fixture(source + QStringLiteral(".jpg")), fixture(source + QStringLiteral("-srgb.jpg"))};
    for (int i = 0; i < 2; ++i) {
        // A fresh job for each pass keeps the parameters of the first from reaching the second.
        // Both write to the same folder.
        EffectsJob job(fixture("filtered"));
        job.setFilters(options);
        QCOMPARE(job.beautifyImage(sources[i]), QStringLiteral("yes"));
        results[i] = OrientedPictures::storedPixels(job.lastOutput);
    }
    // The sizes must agree first, since the difference below is taken between the two pictures.
    QCOMPARE(results[0].size(), results[1].size());
    // The two sources were encoded as JPEG separately, so equal pixels cannot be expected; the
    // mean has to stay below 4.
    const double difference = Fixtures::meanDifference(results[0], results[1]);
    QVERIFY2(difference < 4.0, qPrintable(QStringLiteral("differs by %1").arg(difference)));
}

QTEST_GUILESS_MAIN(ColourspacesTest)
#include "tst_colourspaces.moc"
