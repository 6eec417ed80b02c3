// Previews and thumbnails that ImageMagick draws show a turned photo as a viewer shows it,
// and colours drawn on a CMYK or grey JPEG as chosen.
#include "draw.h"
#include "ui_draw.h"

#include "fakeconverter.h"
#include "fixtures.h"
#include "icondraw.h"
#include "orientedpictures.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// 120 x 60 stored; turned sideways it shows 60 x 120, which the 369 x 140 preview area
// shows at 70 x 140.
const QSize kStored(120, 60);

// Scales the reference to the image's size without keeping its shape, so any two pictures can be
// compared pixel by pixel. A wrong shape is therefore not noticed here, and callers check the size
// themselves.
double differenceAtSizeOf(const QImage &image, const QImage &upright)
{
    return Fixtures::meanDifference(image, upright.scaled(image.size(), Qt::IgnoreAspectRatio,
                                                          Qt::SmoothTransformation));
}

// The data rows use this to pick which preview method of the window runs. Its number goes into the
// names of saved shots (Rotate is 0, Picture is 3), so a new order renames those files.
enum class Preview { Rotate, Beautify, Text, Picture };

// With VAROTESK_SHOT_DIR set, the preview label is saved there to look at.
void saveShot(draw &window, const QString &name)
{
    const QString folder = qEnvironmentVariable("VAROTESK_SHOT_DIR");
    if (!folder.isEmpty())
        window.ui->label->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace

// Needed for QFETCH and addColumn to carry a Preview inside a QVariant. It specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Preview)

class UprightPreviewsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void previewShowsTheUprightPicture_data();
    void previewShowsTheUprightPicture();
    void watermarkPreviewMarksTheUprightCorner_data();
    void watermarkPreviewMarksTheUprightCorner();
    void previewColoursOnCmykAndGrey_data();
    void previewColoursOnCmykAndGrey();
    void beautifyPreviewOfCmykAndGrey_data();
    void beautifyPreviewOfCmykAndGrey();
    void thumbnailIsUpright_data();
    void thumbnailIsUpright();

private:
    // Writes stored as a JPEG tagged with orientation into m_files and returns its path; an empty
    // path means the writing failed.
    QString turned(int orientation, const QImage &stored, const QString &stem);
    QTemporaryDir m_files;
    QTemporaryDir m_noFonts;
    QImage m_stored;
    std::unique_ptr<RealConverter> m_converter;
};

void UprightPreviewsTest::initTestCase()
{
    // A failure in initTestCase makes Qt Test skip every test function, so without convert the run
    // stops here with one clear message.
    QVERIFY2(RealConverter::available(), "ImageMagick's convert is needed");
    QVERIFY(m_files.isValid());
    // Set before the first window is built, with a fresh and thus empty folder as the only entry.
    draw::setFontFoldersForTesting({m_noFonts.path()});
    m_converter = std::make_unique<RealConverter>();
    // The picture has to be asymmetric: on a symmetric one, a mirrored or half-turned result would
    // look the same as a correct one.
    m_stored = OrientedPictures::asymmetric(kStored.width(), kStored.height());
}

// The orientation is part of the file name, so stem "photo" at orientation 6 gives photo6.jpg.
// Rows that share both stem and orientation write the same file again.
QString UprightPreviewsTest::turned(int orientation, const QImage &stored, const QString &stem)
{
    return OrientedPictures::writeTaggedJpeg(m_files.filePath(QStringLiteral("%1%2.jpg").arg(stem).arg(orientation)),
                                             stored, orientation);
}

void UprightPreviewsTest::previewShowsTheUprightPicture_data()
{
    QTest::addColumn<Preview>("preview");
    QTest::addColumn<int>("orientation");
    const QList<QPair<const char *, Preview>> previews{{"rotate", Preview::Rotate},
                                                       {"beautify", Preview::Beautify},
                                                       {"text watermark", Preview::Text},
                                                       {"picture watermark", Preview::Picture}};
    // Four previews by eight EXIF orientations give 32 rows. Orientations 5 to 8 swap width and
    // height; 1 to 4 keep them.
    for (const auto &preview : previews)
        for (int orientation = 1; orientation <= 8; ++orientation)
            QTest::addRow("%s, orientation %d", preview.first, orientation) << preview.second << orientation;
}

// Runs one preview method on a tagged photo with no mark set, then compares the file it wrote with
// a reference that the test turns itself from the stored pixels.
void UprightPreviewsTest::previewShowsTheUprightPicture()
{
    QFETCH(Preview, preview);
    QFETCH(int, orientation);
    const QString source = turned(orientation, m_stored, QStringLiteral("photo"));
    QVERIFY(!source.isEmpty());

    draw window;
    window.m_currentFile = source;
    // Nothing drawn on it: the preview file is the picture as the preview shows it.
    window.m_text.clear();
    window.ui->lineEdit_2->clear();
    QString file;
    switch (preview) {
    case Preview::Rotate:
        // An angle of 0 adds no turn of its own, so whatever turning the file shows comes from the
        // orientation tag alone.
        window.previewRotate(QStringLiteral("0"), source);
        file = window.m_rotatePreview;
        break;
    case Preview::Beautify:
        window.previewBeautify();
        file = window.m_beautifyPreview;
        break;
    case Preview::Text:
        window.previewTextWatermark();
        file = window.m_textPreview;
        break;
    case Preview::Picture:
        window.previewImageWatermark();
        file = window.m_imagePreview;
        break;
    }
    saveShot(window, QStringLiteral("upright-%1-%2").arg(int(preview)).arg(orientation));
    const QImage image = OrientedPictures::storedPixels(file);
    // Upright pixels that still carried a tag above 1 would be turned a second time by a viewer,
    // so the tag is checked as well as the pixels. 1 is EXIF's value for a picture that needs no
    // turning.
    QVERIFY2(OrientedPictures::orientationTag(file) <= 1, "the preview file still carries a turning tag");
    const QImage upright = OrientedPictures::upright(OrientedPictures::storedPixels(source), orientation);
    // The rotate preview keeps the photo's full size, while the others are fitted into the preview
    // area. At orientation 1 the 120 x 60 photo is limited by the height: 120 * 140 / 60 gives 280
    // x 140.
    const QSize expected =
        preview == Preview::Rotate ? upright.size() : upright.size().scaled(369, 140, Qt::KeepAspectRatio);
    QCOMPARE(image.size(), expected);
    // The size alone can't tell orientation 1 from 3 or 6 from 8, as both of each pair have the
    // same shape; only the pixels can. The tolerance of 8 leaves room for scaling and JPEG loss.
    const double difference = differenceAtSizeOf(image, upright);
    QVERIFY2(difference < 8, qPrintable(QString::number(difference)));
    // The label shows that file.
    QCOMPARE(window.ui->label->pixmap(Qt::ReturnByValue).size(),
             expected.scaled(window.ui->label->size(), Qt::KeepAspectRatio));
}

void UprightPreviewsTest::watermarkPreviewMarksTheUprightCorner_data()
{
    QTest::addColumn<Preview>("preview");
    QTest::addColumn<int>("orientation");
    // Orientations 1 and 3 keep the photo landscape and 5 to 8 make it portrait, so the mark is
    // tried on both shapes.
    for (int orientation : {1, 3, 5, 6, 7, 8}) {
        QTest::addRow("text, orientation %d", orientation) << Preview::Text << orientation;
        QTest::addRow("picture, orientation %d", orientation) << Preview::Picture << orientation;
    }
}

// Puts a mark at "southeast" on a plain white photo and counts the marked pixels by place. A mark
// drawn before the picture is turned would end up in another corner; at orientation 3, for
// example, in the upper left.
void UprightPreviewsTest::watermarkPreviewMarksTheUprightCorner()
{
    QFETCH(Preview, preview);
    QFETCH(int, orientation);
    // On a pure white photo, any clearly darker or coloured pixel must come from the mark.
    QImage white(kStored, QImage::Format_RGB32);
    white.fill(Qt::white);
    const QString source = turned(orientation, white, QStringLiteral("white"));
    const QString stamp = Fixtures::makeImage(m_files.filePath(QStringLiteral("stamp.png")), 20, 10, Qt::blue);

    draw window;
    window.m_currentFile = source;
    window.m_text = QStringLiteral("AB");
    window.m_fontSize = QStringLiteral("16");
    window.m_gravity = QStringLiteral("southeast");
    window.m_marginH = window.m_marginV = QStringLiteral("2");
    window.m_imageScale = QStringLiteral("100%");
    window.ui->lineEdit_2->setText(stamp);
    QString file;
    if (preview == Preview::Text) {
        window.previewTextWatermark();
        file = window.m_textPreview;
    } else {
        window.previewImageWatermark();
        file = window.m_imagePreview;
    }
    saveShot(window, QStringLiteral("corner-%1-%2").arg(int(preview)).arg(orientation));
    const QImage image = OrientedPictures::storedPixels(file);
    QVERIFY2(OrientedPictures::orientationTag(file) <= 1, "the preview file still carries a turning tag");
    // Makes sure that the picture really was turned before the corner is judged: landscape below
    // orientation 5, portrait from 5 on.
    QVERIFY(orientation < 5 ? image.width() > image.height() : image.height() > image.width());
    // The lower right quarter. The rectangle starts at the middle and reaches past the image's
    // edge, which does no harm because the loops stay inside the image. For 70 x 140 it starts at
    // (35, 70).
    const QRect corner(image.width() / 2, image.height() / 2, image.width(), image.height());
    int inCorner = 0;
    int elsewhere = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The lowest channel decides, so a blue pixel counts as much as a black one: (0, 0,
            // 255) gives 0 and is counted, while JPEG noise on white such as (250, 248, 252) gives
            // 248 and is not.
            const QColor c = image.pixelColor(x, y);
            (corner.contains(x, y) ? inCorner : elsewhere) += qMin(c.red(), qMin(c.green(), c.blue())) < 160 ? 1 : 0;
        }
    }
    QVERIFY2(inCorner > 10, qPrintable(QString::number(inCorner)));
    // Not one pixel is allowed outside the corner, so a mark that merely reaches over the middle
    // fails too.
    QCOMPARE(elsewhere, 0);
}

void UprightPreviewsTest::previewColoursOnCmykAndGrey_data()
{
    QTest::addColumn<QString>("colours");
    QTest::addColumn<Preview>("preview");
    for (const char *colours : {"cmyk", "grey"}) {
        QTest::addRow("red text on %s", colours) << colours << Preview::Text;
        QTest::addRow("green picture on %s", colours) << colours << Preview::Picture;
    }
}

// Draws a coloured mark in the middle of a CMYK or grey photo and reads the middle pixel back. If
// the mark were reduced to the photo's own colour space, red on grey would come out with three
// equal channels.
void UprightPreviewsTest::previewColoursOnCmykAndGrey()
{
    QFETCH(QString, colours);
    QFETCH(Preview, preview);
    QImage light(kStored, QImage::Format_RGB32);
    // The light background is far from both expected colours, so a preview without a mark fails:
    // its green of about 225 is well off the 0 of red.
    light.fill(QColor(225, 225, 215));
    const QString path = m_files.filePath(colours + QStringLiteral(".jpg"));
    const QString source = colours == QLatin1String("cmyk") ? ColourPictures::writeCmykJpeg(path, light)
                                                            : ColourPictures::writeGreyJpeg(path, light);
    QVERIFY(!source.isEmpty());
    // At 60 x 30, half the photo's width and height, the centred picture covers the middle pixel.
    const QString green = Fixtures::makeImage(m_files.filePath(QStringLiteral("green.png")), 60, 30, QColor(0, 200, 0));

    draw window;
    window.m_currentFile = source;
    // A full block has no gaps, so the middle pixel falls on the glyph; a letter could leave
    // background there.
    window.m_text = QStringLiteral("█");
    window.m_textColor = QStringLiteral("255,0,0,");
    window.m_fontSize = QStringLiteral("40");
    window.m_gravity = QStringLiteral("center");
    window.m_imageScale = QStringLiteral("100%");
    window.ui->lineEdit_2->setText(green);
    if (preview == Preview::Text)
        window.previewTextWatermark();
    else
        window.previewImageWatermark();
    const QImage image = OrientedPictures::storedPixels(preview == Preview::Text ? window.m_textPreview : window.m_imagePreview);
    const QColor middle = image.pixelColor(image.width() / 2, image.height() / 2);
    const QColor expected = preview == Preview::Text ? QColor(255, 0, 0) : QColor(0, 200, 0);
    // Each channel may be off by less than 40, which allows for JPEG loss but not for lost colour:
    // a grey of (76, 76, 76) misses red by 179.
    QVERIFY2(qAbs(middle.red() - expected.red()) < 40 && qAbs(middle.green() - expected.green()) < 40
                 && qAbs(middle.blue() - expected.blue()) < 40,
             qPrintable(middle.name()));
}

void UprightPreviewsTest::beautifyPreviewOfCmykAndGrey_data()
{
    QTest::addColumn<QString>("colours");
    // Qt Test turns the C string into a QString, which is the type this column needs.
    QTest::newRow("cmyk") << "cmyk";
    QTest::newRow("grey") << "grey";
}

void UprightPreviewsTest::beautifyPreviewOfCmykAndGrey()
{
    // The preview filters the picture as the job does: as its sRGB form.
    QFETCH(QString, colours);
    const QString path = m_files.filePath(QStringLiteral("filtered-") + colours + QStringLiteral(".jpg"));
    const QString source = colours == QLatin1String("cmyk") ? ColourPictures::writeCmykJpeg(path, m_stored)
                                                            : ColourPictures::writeGreyJpeg(path, m_stored);
    // The second picture is made from the finished CMYK or grey file and not from m_stored. Both
    // runs thus start from the same colours, and only the handling of the colour space can make
    // them differ.
    const QString srgb = ColourPictures::writeSrgbForm(
        source, m_files.filePath(QStringLiteral("filtered-") + colours + QStringLiteral("-srgb.jpg")));
    QVERIFY(!source.isEmpty() && !srgb.isEmpty());
    QImage previews[2];
    const QString sources[2] = {source, srgb};
    // Each source gets its own window, so no setting or preview of the first run reaches the
    // second.
    for (int i = 0; i < 2; ++i) {
        draw window;
        window.m_currentFile = sources[i];
        window.m_brightness = QStringLiteral("20");
        window.m_contrast = QStringLiteral("-30");
        window.m_moonlight = QStringLiteral("0.5");
        window.m_exposure = QStringLiteral("8");
        window.previewBeautify();
        previews[i] = OrientedPictures::storedPixels(window.m_beautifyPreview);
    }
    QCOMPARE(previews[0].size(), previews[1].size());
    const double difference = Fixtures::meanDifference(previews[0], previews[1]);
    // The limit is tighter than for the upright checks because the test scales neither picture.
    QVERIFY2(difference < 4, qPrintable(QString::number(difference)));
}

void UprightPreviewsTest::thumbnailIsUpright_data()
{
    QTest::addColumn<int>("orientation");
    for (int orientation = 1; orientation <= 8; ++orientation)
        QTest::addRow("orientation %d", orientation) << orientation;
}

void UprightPreviewsTest::thumbnailIsUpright()
{
    QFETCH(int, orientation);
    const QString source = turned(orientation, m_stored, QStringLiteral("tile"));
    // Declared before the tile, so the folder is removed only after the tile is gone.
    QTemporaryDir work;
    IconDraw tile;
    tile.setImage(QFileInfo(source).fileName(), source, work.path());
    const QImage thumbnail = OrientedPictures::storedPixels(tile.thumbnailFile());
    // The thumbnail has one fixed size whatever the photo's shape, so a missing turn shows only in
    // the pixels. The reference is squeezed to 72 x 76 in the same way.
    QCOMPARE(thumbnail.size(), QSize(72, 76));
    const QImage upright = OrientedPictures::upright(OrientedPictures::storedPixels(source), orientation);
    const double difference = differenceAtSizeOf(thumbnail, upright);
    QVERIFY2(difference < 8, qPrintable(QString::number(difference)));
}

QTEST_MAIN(UprightPreviewsTest)
#include "tst_uprightpreviews.moc"
