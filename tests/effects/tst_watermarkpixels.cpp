/*
 * Runs the real converter through EffectsJob::watermarkImage() and reads the result back to see
 * where the watermark's pixels lie. Most sources are plain white, so a coloured or dark pixel
 * belongs to the watermark, and its edges can be tested one pixel inside and one pixel outside.
 * The folder and the converter are made anew for each test and data row, and each run gets a new
 * job whose parameters are set before the call.
 */
#include "effectsjob.h"
#include "fakeconverter.h"
#include "fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace EffectsCheck;

namespace {
// Adds the column and the two rows for both data functions; the numbers go straight into
// watermarkKind.
void addWatermarkKinds()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("text") << 0;
    QTest::newRow("picture") << 1;
}
}

// Real converter runs, judged by the pixels they leave.
class WatermarkPixelsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void chineseTextAtSoutheast();
    void percentInTextIsNotExpanded();
    void pictureAtNorthwestWithMargins();
    void defaultScaleKeepsFullSize();
    void icoSourceUsesFirstImageOnly_data();
    void icoSourceUsesFirstImageOnly();
    void percentInOutputFolder_data();
    void percentInOutputFolder();

private:
    QString whiteImage(const QString &name, int w, int h);
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RealConverter> m_real;
};

void WatermarkPixelsTest::initTestCase()
{
    // A missing converter is a failure here, not a skip.
    QVERIFY2(RealConverter::available(), "ImageMagick's convert is needed");
}

void WatermarkPixelsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_real = std::make_unique<RealConverter>();
}

void WatermarkPixelsTest::cleanup()
{
    m_real.reset();
    m_dir.reset();
}

QString WatermarkPixelsTest::whiteImage(const QString &name, int w, int h)
{
    return Fixtures::makeImage(m_dir->filePath(name), w, h, Qt::white);
}

void WatermarkPixelsTest::chineseTextAtSoutheast()
{
    const int pointSize = 40;
    const QString source = whiteImage(QStringLiteral("white.png"), 400, 300);
    // Stamps the same white source with a new job at each call. The output is loaded into memory
    // before the lambda returns, so a later call cannot change an earlier picture. Any answer but
    // "yes" gives a null image, which the caller must check.
    auto stamp = [&](const QString &text) {
        EffectsJob job(m_dir->filePath(QStringLiteral("out")));
        ImageJobParameters &p = job.parameters();
        p.text = text;
        p.fontSize = QString::number(pointSize);
        p.gravity = QStringLiteral("southeast");
        p.marginH = QStringLiteral("10");
        p.marginV = QStringLiteral("10");
        const QString answer = job.watermarkImage(source);
        return answer == QLatin1String("yes") ? QImage(job.lastOutput) : QImage();
    };
    // The default font is used: it must carry the Chinese glyphs.
    const QImage stamped = stamp(QStringLiteral("水印 abc"));
    const QImage latinOnly = stamp(QStringLiteral("abc"));
    QVERIFY(!stamped.isNull() && !latinOnly.isNull());

    const int allInk = inkIn(stamped, stamped.rect());
    QVERIFY(allInk > 0);
    // Finding as much ink in the bottom right quarter, x from 200 and y from 150, as in the whole
    // picture means that no ink lies elsewhere.
    QCOMPARE(inkIn(stamped, QRect(200, 150, 200, 150)), allInk);

    // Both texts end at the same place, so the Chinese glyphs stand left of where "abc" starts.
    const int latinStart = firstInkColumn(latinOnly);
    // This also keeps the zone below inside the picture, as its left edge lies 100 columns further
    // left.
    QVERIFY(latinStart > 200);
    // At size 40 the zone runs from 100 to 8 columns before "abc", which leaves out the gap next
    // to the Latin letters. With latinStart at 320 it spans 220 to 312, and each half is 46 wide,
    // about one glyph. The least ink is 1600 / 20 = 80 pixels a half, so a few stray pixels do not
    // pass for a glyph.
    const int zoneStart = latinStart - pointSize * 5 / 2;
    const int zoneEnd = latinStart - pointSize / 5;
    const int half = (zoneEnd - zoneStart) / 2;
    const int minimumInk = pointSize * pointSize / 20;
    QVERIFY2(inkIn(stamped, QRect(zoneStart, 150, half, 150)) >= minimumInk, "no ink where 水 stands");
    QVERIFY2(inkIn(stamped, QRect(zoneStart + half, 150, half, 150)) >= minimumInk, "no ink where 印 stands");
}

void WatermarkPixelsTest::percentInTextIsNotExpanded()
{
    // Expanded, "%w" would print each image's width: "300" and "400" differ, the literal text does not.
    QImage stamped[2];
    const int widths[2] = {300, 400};
    for (int i = 0; i < 2; ++i) {
        const QString source = whiteImage(QStringLiteral("w%1.png").arg(widths[i]), widths[i], 60);
        EffectsJob job(m_dir->filePath(QStringLiteral("out")));
        job.parameters().text = QStringLiteral("%w");
        job.parameters().fontSize = QStringLiteral("30");
        QCOMPARE(job.watermarkImage(source), QStringLiteral("yes"));
        // Pictures of different widths would differ anyway, so the same 150x60 corner is cut from
        // both and brought to one pixel format before they are compared.
        stamped[i] = QImage(job.lastOutput).copy(0, 0, 150, 60).convertToFormat(QImage::Format_RGB32);
    }
    // Two blank corners would be equal too, so there must be some text to compare.
    QVERIFY(inkIn(stamped[0], stamped[0].rect()) > 0);
    QVERIFY(stamped[0] == stamped[1]);
}

void WatermarkPixelsTest::pictureAtNorthwestWithMargins()
{
    const QString source = whiteImage(QStringLiteral("white.png"), 100, 80);
    const QString picture = Fixtures::makeImage(m_dir->filePath(QStringLiteral("lime.png")), 5, 5, QColor(0, 255, 0));
    EffectsJob job(m_dir->filePath(QStringLiteral("out")));
    ImageJobParameters &p = job.parameters();
    p.watermarkKind = 1;
    p.picturePath = picture;
    p.imageScale = QStringLiteral("200%");
    p.gravity = QStringLiteral("northwest");
    p.marginH = QStringLiteral("5");
    p.marginV = QStringLiteral("8");

    QCOMPARE(job.watermarkImage(source), QStringLiteral("yes"));
    const QImage result(job.lastOutput);
    QCOMPARE(result.size(), QSize(100, 80));
    const QColor lime(0, 255, 0);
    // The 5x5 picture at 200% is 10x10, and with the margins 5 and 8 it covers x 5 to 14 and y 8
    // to 17. These two pixels are its opposite corners; the four after them lie one step outside
    // the left, top, right and bottom edges.
    QVERIFY(near(result.pixelColor(5, 8), lime));
    QVERIFY(near(result.pixelColor(14, 17), lime));
    QVERIFY(near(result.pixelColor(4, 8), Qt::white));
    QVERIFY(near(result.pixelColor(5, 7), Qt::white));
    QVERIFY(near(result.pixelColor(15, 17), Qt::white));
    QVERIFY(near(result.pixelColor(14, 18), Qt::white));
}

void WatermarkPixelsTest::defaultScaleKeepsFullSize()
{
    // "-resize 0%" makes the converter complain, yet it writes the picture unscaled.
    const QString source = whiteImage(QStringLiteral("white.png"), 60, 40);
    const QString picture = Fixtures::makeImage(m_dir->filePath(QStringLiteral("blue.png")), 12, 6, Qt::blue);
    EffectsJob job(m_dir->filePath(QStringLiteral("out")));
    job.parameters().watermarkKind = 1;
    job.parameters().picturePath = picture;
    // The rest of the test relies on this default, so a change to it must show up here first.
    QCOMPARE(job.parameters().imageScale, QStringLiteral("0%"));

    // The converter's complaint about the scale must not turn the answer into an error.
    QCOMPARE(job.watermarkImage(source), QStringLiteral("yes"));
    const QImage result(job.lastOutput);
    // The picture is 12x6 and starts at the top left corner, so it covers x 0 to 11 and y 0 to 5.
    // Column 12 and row 6 are the first ones outside.
    QVERIFY(near(result.pixelColor(0, 0), Qt::blue));
    QVERIFY(near(result.pixelColor(11, 5), Qt::blue));
    QVERIFY(near(result.pixelColor(12, 0), Qt::white));
    QVERIFY(near(result.pixelColor(0, 6), Qt::white));
}

void WatermarkPixelsTest::icoSourceUsesFirstImageOnly_data()
{
    addWatermarkKinds();
}

void WatermarkPixelsTest::icoSourceUsesFirstImageOnly()
{
    QFETCH(int, kind);
    const QString icon = m_dir->filePath(QStringLiteral("two.ico"));
    QProcess make;
    // The first image is red and large, the second blue and small, so size and colour both tell
    // which one was used.
    make.start(QStringLiteral("/usr/bin/convert"), {"-size", "32x32", "xc:red", "-size", "16x16", "xc:blue", icon});
    QVERIFY(make.waitForFinished(30000) && make.exitCode() == 0);
    // Makes sure the source really holds two images; with one, the test would prove nothing.
    QCOMPARE(Fixtures::imageCount(icon), 2);
    const QString picture = Fixtures::makeImage(m_dir->filePath(QStringLiteral("lime.png")), 8, 8, QColor(0, 255, 0));

    EffectsJob job(m_dir->filePath(QStringLiteral("out")));
    ImageJobParameters &p = job.parameters();
    p.watermarkKind = kind;
    // Text and picture are both set in both rows, so the kind alone decides which is used.
    p.text = QStringLiteral("A");
    p.fontSize = QStringLiteral("10");
    p.picturePath = picture;
    p.marginH = QStringLiteral("2");
    p.marginV = QStringLiteral("2");

    QCOMPARE(job.watermarkImage(icon), QStringLiteral("yes"));
    QVERIFY(job.lastOutput.endsWith(QLatin1String(".ico")));
    QCOMPARE(Fixtures::imageCount(job.lastOutput), 1);
    const QImage result(job.lastOutput);
    QCOMPARE(result.size(), QSize(32, 32));
    // Far from the watermark: the 8x8 picture with margins of 2 covers 2 to 9 both ways, so this
    // pixel keeps the source's red while (4, 4) below is inside the picture.
    QVERIFY(near(result.pixelColor(30, 30), Qt::red));
    if (kind != 0)
        QVERIFY(near(result.pixelColor(4, 4), QColor(0, 255, 0)));
    else
        QVERIFY(inkIn(result, QRect(0, 0, 16, 16)) > 0);
}

void WatermarkPixelsTest::percentInOutputFolder_data()
{
    addWatermarkKinds();
}

void WatermarkPixelsTest::percentInOutputFolder()
{
    QFETCH(int, kind);
    const QString source = whiteImage(QStringLiteral("white.png"), 50, 40);
    const QString picture = Fixtures::makeImage(m_dir->filePath(QStringLiteral("blue.png")), 4, 4, Qt::blue);
    // Unescaped, "%d" in an output path would become a frame number and miss the folder.
    EffectsJob job(m_dir->filePath(QStringLiteral("root%d")));
    job.parameters().watermarkKind = kind;
    job.parameters().text = QStringLiteral("x");
    job.parameters().picturePath = picture;

    QCOMPARE(job.watermarkImage(source), QStringLiteral("yes"));
    QVERIFY2(job.lastOutput.contains(QStringLiteral("/root%d/Zorvane/水印/white_")), qPrintable(job.lastOutput));
    // Loading the file by that path shows that it lies in the folder with the percent sign and was
    // not just named so.
    QCOMPARE(QImage(job.lastOutput).size(), QSize(50, 40));
}

QTEST_GUILESS_MAIN(WatermarkPixelsTest)
#include "tst_watermarkpixels.moc"
