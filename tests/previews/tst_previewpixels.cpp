// Real previews through ImageMagick: the label shows a picture that fits the preview
// area and carries the page's effect.
#include "draw.h"
#include "ui_draw.h"

#include "fakeconverter.h"
#include "fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Runs the preview methods of a window with the real converter and judges the result by size and
// by the colour at chosen spots. Each test sets the window's fields, calls a preview method
// directly and mostly reads the label back with shown(); the last two also look at the output
// files and their folder. The converter object is created before the window in each test, so it
// outlives it. The tests share one folder of source pictures and therefore use different file
// names, but each has a window of its own.
const QSize kPreviewArea(369, 140);

// RGB32 has no alpha, so the colours compare as plain opaque ones. A label without a picture gives
// a null image, which fitsPreviewArea() refuses.
QImage shown(const draw &window)
{
    return window.ui->label->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_RGB32);
}

// Staying inside the area is not enough: one side must meet it exactly. 369 x 123 passes by its
// width and 47 x 140 by its height, while a picture left too small both ways fails.
bool fitsPreviewArea(const QImage &image)
{
    return !image.isNull() && image.width() <= kPreviewArea.width() && image.height() <= kPreviewArea.height()
        && (image.width() == kPreviewArea.width() || image.height() == kPreviewArea.height());
}

int countPixels(const QImage &image, const std::function<bool(QColor)> &test)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += test(image.pixelColor(x, y)) ? 1 : 0;
    return count;
}

// With VAROTESK_SHOT_DIR set, the label and the whole window are saved there to look at.
void saveShot(draw &window, const QString &name)
{
    const QString folder = qEnvironmentVariable("VAROTESK_SHOT_DIR");
    // Covers an unset variable as well as an empty one, so an ordinary run writes nothing and
    // never shows the window.
    if (folder.isEmpty())
        return;
    window.ui->label->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    // Showing the window may lay it out anew; callers therefore take their image with shown()
    // before they call this.
    window.show();
    if (QTest::qWaitForWindowExposed(&window))
        window.grab().save(QDir(folder).filePath(name + QStringLiteral("-window.png")));
}
} // namespace

class PreviewPixelsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void rotationTurnsThePicture();
    void greyBeautify();
    void textWatermarkLeavesInk();
    void pictureWatermarkShowsThePicturesColour();
    void multiImageIconPreviewsItsFirstImage();
    void noWorkFileInTheCurrentFolder();

private:
    QTemporaryDir m_files;
    // Stays empty. It is handed over as the only font folder before any window is built.
    QTemporaryDir m_noFonts;
    QString m_wide; // 600 x 200: red left half, blue right half
};

void PreviewPixelsTest::initTestCase()
{
    // A skip in initTestCase() skips every test of the class, so the tests themselves need no
    // check of their own.
    if (!RealConverter::available())
        QSKIP("ImageMagick's converter is not installed");
    QVERIFY(m_files.isValid());
    draw::setFontFoldersForTesting({m_noFonts.path()});
    QImage wide(600, 200, QImage::Format_RGB32);
    QPainter painter(&wide);
    painter.fillRect(0, 0, 300, 200, Qt::red);
    painter.fillRect(300, 0, 300, 200, Qt::blue);
    painter.end();
    m_wide = m_files.filePath(QStringLiteral("wide.jpg"));
    // JPEG is lossy even at 95, which is why the tests on this picture ask for a channel above 200
    // and not for exact red or blue.
    QVERIFY(wide.save(m_wide, "JPG", 95));
}

void PreviewPixelsTest::rotationTurnsThePicture()
{
    RealConverter real;
    draw window;
    // The file is set directly instead of through addImageFile(), so the window has a current file
    // but no table row for it.
    window.m_currentFile = m_wide;
    window.previewRotate(QStringLiteral("90"), m_wide);
    const QImage image = shown(window);
    saveShot(window, QStringLiteral("rotate"));
    QVERIFY(fitsPreviewArea(image));
    // 600 x 200 turned by a quarter is 200 x 600; scaled to the height of 140 it is about 47 wide.
    QVERIFY2(image.height() > image.width(), "the wide picture stands upright");
    // Turned clockwise, the left (red) half is now on top.
    QVERIFY(image.pixelColor(image.width() / 2, 5).red() > 200);
    // The colours meet near the middle, at about 70 of 140 rows, so five pixels from either end is
    // well clear of the blended border.
    QVERIFY(image.pixelColor(image.width() / 2, image.height() - 5).blue() > 200);
}

void PreviewPixelsTest::greyBeautify()
{
    RealConverter real;
    draw window;
    window.m_currentFile = m_wide;
    window.m_colorMode = QStringLiteral("Rec709Luma");
    window.m_brightness = QStringLiteral("10");
    window.previewBeautify();
    const QImage image = shown(window);
    saveShot(window, QStringLiteral("grey"));
    QVERIFY(fitsPreviewArea(image));
    // The width decides: 369 / 600 is 0.615, and 200 * 0.615 gives 123. Filling the height of 140
    // would need a width of 420, which is more than the area has.
    QCOMPARE(image.size(), QSize(369, 123));
    QVERIFY(Fixtures::isGrey(image));
    QVERIFY(QFileInfo(window.m_beautifyPreview).path() == window.m_tempDir);
}

void PreviewPixelsTest::textWatermarkLeavesInk()
{
    const QString white = Fixtures::makeImage(m_files.filePath(QStringLiteral("white.png")), 1200, 400, Qt::white);
    RealConverter real;
    draw window;
    QVERIFY(window.addImageFile(white, true));
    window.dealWatermark();
    // Characters outside ASCII, a percent sign, which ImageMagick can read as the start of an
    // escape, and an at sign. The count below proves that there is ink, not which characters it
    // forms.
    window.m_text = QStringLiteral("水印 %d @x");
    window.m_fontSize = QStringLiteral("120");
    window.m_textColor = QStringLiteral("0,0,0,");
    window.m_gravity = QStringLiteral("center");
    window.previewTextWatermark();
    const QImage image = shown(window);
    saveShot(window, QStringLiteral("text"));
    QVERIFY(fitsPreviewArea(image));
    // Lightness runs from 0 to 255. Pale edge pixels of the letters are not counted, only clearly
    // dark ones.
    const int ink = countPixels(image, [](QColor c) { return c.lightness() < 100; });
    // The preview is 369 x 123, or 45387 pixels, so 200 asks for less than half a percent of dark
    // pixels.
    QVERIFY2(ink > 200, qPrintable(QString::number(ink)));
    // The text keeps to the middle: the corners stay white.
    QCOMPARE(image.pixelColor(2, 2), QColor(Qt::white));
}

void PreviewPixelsTest::pictureWatermarkShowsThePicturesColour()
{
    const QString white = Fixtures::makeImage(m_files.filePath(QStringLiteral("plain.png")), 1200, 400, Qt::white);
    const QString green = Fixtures::makeImage(m_files.filePath(QStringLiteral("green.png")), 300, 200, Qt::green);
    RealConverter real;
    draw window;
    QVERIFY(window.addImageFile(white, true));
    window.dealWatermark();
    window.ui->stackedWidget_5->setCurrentIndex(1);
    window.ui->lineEdit_2->setText(green);
    window.m_gravity = QStringLiteral("center");
    window.previewImageWatermark(); // the default scale "0%" keeps the picture's size
    const QImage image = shown(window);
    saveShot(window, QStringLiteral("picture"));
    QVERIFY(fitsPreviewArea(image));
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    QVERIFY2(centre.green() > 200 && centre.red() < 60 && centre.blue() < 60, qPrintable(centre.name()));
    QCOMPARE(image.pixelColor(2, 2), QColor(Qt::white));
    // The picture is scaled like the image: a quarter of the width.
    const int greenColumns = countPixels(image.copy(0, image.height() / 2, image.width(), 1),
                                         [](QColor c) { return c.green() > 200 && c.red() < 60; });
    // 300 of 1200 columns is a quarter, and 369 / 4 is about 92. The strip is one pixel high, so
    // its pixel count is a column count; the margin of 3 allows for blended edges.
    QVERIFY2(qAbs(greenColumns - 92) <= 3, qPrintable(QString::number(greenColumns)));
}

void PreviewPixelsTest::multiImageIconPreviewsItsFirstImage()
{
    // Two images: 48 x 48 red first, 16 x 16 blue second.
    const QString icon = m_files.filePath(QStringLiteral("two.ico"));
    const QString red = Fixtures::makeImage(m_files.filePath(QStringLiteral("r.png")), 48, 48, Qt::red);
    const QString blue = Fixtures::makeImage(m_files.filePath(QStringLiteral("b.png")), 16, 16, Qt::blue);
    QProcess make;
    make.start(QStringLiteral("/usr/bin/convert"), {red, blue, icon});
    // waitForFinished() also returns false when the program could not be started, and the exit
    // code is only read once it has ended.
    QVERIFY(make.waitForFinished(30000) && make.exitCode() == 0);

    RealConverter real;
    draw window;
    window.m_currentFile = icon;
    window.m_text = QStringLiteral("I");
    window.previewTextWatermark();
    QCOMPARE(window.m_textPreview, window.m_tempDir + QStringLiteral("/1.png"));
    // The preview file itself is enlarged to the label: 48 grows to the height of 140, and a
    // square stays square.
    QCOMPARE(QImage(window.m_textPreview).size(), QSize(140, 140));
    // The 16 x 16 image would also scale to 140 x 140, so only the colour tells which image was
    // taken.
    QVERIFY(QImage(window.m_textPreview).pixelColor(3, 3).red() > 200);

    window.previewRotate(QStringLiteral("90"), icon);
    // The rotation's file keeps the size of its source, so here the size does tell: the second
    // image would give 16 x 16.
    QCOMPARE(QImage(window.m_rotatePreview).size(), QSize(48, 48));
    // No numbered outputs of the other image.
    const QStringList rest = QDir(window.m_tempDir).entryList({QStringLiteral("two-*")});
    QVERIFY2(rest.isEmpty(), qPrintable(rest.join(QLatin1Char(','))));
}

void PreviewPixelsTest::noWorkFileInTheCurrentFolder()
{
    // An empty working folder of its own: nothing may appear in it.
    QTemporaryDir workingFolder;
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(workingFolder.path()));
    const QString green = Fixtures::makeImage(m_files.filePath(QStringLiteral("mark.png")), 60, 40, Qt::green);
    RealConverter real;
    {
        // The inner block destroys the window before the folder is listed, so files left by its
        // destruction would count too.
        draw window;
        window.m_currentFile = m_wide;
        window.m_text = QStringLiteral("T");
        window.ui->lineEdit_2->setText(green);
        window.previewRotate(QStringLiteral("90"), m_wide);
        window.previewBeautify();
        window.previewTextWatermark();
        window.previewImageWatermark();
        // A level other than 0 is needed: at 0 the sample is a plain "0" without a unit.
        window.ui->label_35->setText(QStringLiteral("50"));
        QVERIFY(window.sampleCompressedSize(m_wide).endsWith(QLatin1String("KB")));
        // Every preview output is in the private preview folder.
        for (const QString &output : {window.m_rotatePreview, window.m_beautifyPreview, window.m_textPreview,
                                      window.m_imagePreview})
            QCOMPARE(QFileInfo(output).path(), window.m_tempDir);
        QCOMPARE(QFile(window.m_tempDir).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
    }
    const QStringList left = QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // Restored before the comparison, because a failing QCOMPARE returns at once, and before the
    // temporary folder is removed.
    QDir::setCurrent(previous);
    QCOMPARE(left, QStringList());
}

QTEST_MAIN(PreviewPixelsTest)
#include "tst_previewpixels.moc"
