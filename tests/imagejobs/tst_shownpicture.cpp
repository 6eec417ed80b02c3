// Every job mode on pictures whose stored pixels are not what a viewer shows: JPEGs
// turned by an EXIF orientation, CMYK and greyscale JPEGs. Each output must match the
// same job's output on what a viewer shows (the picture turned upright by
// "convert -auto-orient", or its sRGB form), and carry no tag that turns it again.
#include "fakeconverter.h"
#include "fixtures.h"
#include "jobtestsupport.h"
#include "orientedpictures.h"
#include "watermarkdefaults.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Twice as wide as high, so that a missed or doubled quarter turn already shows in the output's
// size.
const QSize kStored(60, 30);

// One fixture and what a viewer shows of it, as a file the jobs read alike.
struct Fixture
{
    QString name;
    QString shown;
};

// False when the program can't be started, takes over a minute or exits with an error; callers
// need no further detail.
bool runConvert(const QStringList &arguments)
{
    QProcess convert;
    convert.start(QStringLiteral("/usr/bin/convert"), arguments);
    return convert.waitForFinished(60000) && convert.exitCode() == 0;
}

// The stored pixels of an output (what a reader that ignores tags gets), or for a PDF,
// which may not be read here, an empty picture of the size its image declares.
QImage storedPixels(const QString &path)
{
    if (path.endsWith(QLatin1String(".pdf"))) {
        const QByteArray bytes = fileBytes(path);
        const QRegularExpression width(QStringLiteral("/Width (\\d+)"));
        const QRegularExpression height(QStringLiteral("/Height (\\d+)"));
        // Latin-1 maps each byte to one character, so the binary parts of the PDF can't upset the
        // search for the text entries.
        const QString text = QString::fromLatin1(bytes);
        const auto w = width.match(text);
        const auto h = height.match(text);
        // A PDF without both entries gives a null image, which the caller rejects before comparing
        // anything.
        if (!w.hasMatch() || !h.hasMatch())
            return QImage();
        QImage sized(w.captured(1).toInt(), h.captured(1).toInt(), QImage::Format_RGB32);
        // Two PDFs of equal size thus compare as equal pictures: for this format only the
        // dimensions are tested, not the content.
        sized.fill(Qt::white);
        return sized;
    }
    return OrientedPictures::storedPixels(path);
}

// True when the file's page is its picture: no canvas or offset of the stored picture
// that a viewer would place it by. A PDF's page must have the image's shape (its size
// follows the picture's resolution).
bool pageIsThePicture(const QString &path, const QSize &size)
{
    if (path.endsWith(QLatin1String(".pdf"))) {
        const QRegularExpression mediaBox(QStringLiteral("/MediaBox \\[0 0 ([\\d.]+) ([\\d.]+)\\]"));
        const auto box = mediaBox.match(QString::fromLatin1(fileBytes(path)));
        // The height is tested before it divides. For a 60x30 picture the ratio is 2, so a page
        // between 1.95 and 2.05 passes, whatever its size in points.
        return box.hasMatch() && box.captured(2).toDouble() > 0
            && qAbs(box.captured(1).toDouble() / box.captured(2).toDouble() - double(size.width()) / size.height())
                   < 0.05;
    }
    // "%g" prints the page geometry, which for a 60x30 picture without canvas or offset is
    // "60x30+0+0". "[0]" limits the answer to the first image, as a file may hold several.
    QProcess identify;
    identify.start(QStringLiteral("/usr/bin/identify"), {QStringLiteral("-format"), QStringLiteral("%g"),
                                                         path + QStringLiteral("[0]")});
    return identify.waitForFinished(30000) && identify.exitCode() == 0
        && QString::fromLatin1(identify.readAllStandardOutput()).trimmed()
               == QStringLiteral("%1x%2+0+0").arg(size.width()).arg(size.height());
}

// Differences of single pixels (JPEG noise, a dither pattern) average out at a fifth of
// the size; a picture turned or mirrored the wrong way differs by far more.
double shownDifference(const QImage &a, const QImage &b)
{
    // A 60x30 picture shrinks to 12x6. The lower bound of 1x1 keeps tiny pictures from scaling to
    // nothing, and both images are brought to the size of the first so that they can be compared
    // pixel by pixel.
    const QSize small = (a.size() / 5).expandedTo(QSize(1, 1));
    return Fixtures::meanDifference(a.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                                    b.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// The one output of the batch whose name starts with stem.
QString outputOf(const QString &folder, const QString &stem)
{
    // The time stamp starts with the year, hence "_2". This keeps "o6" from also finding
    // "o6-shown_2...", which has a dash after the stem. No match and several matches both give an
    // empty string.
    const QStringList found = QDir(folder).entryList({stem + QStringLiteral("_2*")}, QDir::Files);
    return found.size() == 1 ? QDir(folder).filePath(found.first()) : QString();
}

// Fills in what both kinds of watermark need, but leaves text, kind and picture path to the
// caller. A job passed through here unchanged therefore has an empty text, which the copy rows
// rely on.
ImageJobParameters withWatermarkDefaults(ImageJobParameters p)
{
    p.textStyle = WatermarkDefaults::textStyle();
    p.textColor = WatermarkDefaults::textColor();
    p.fontPath = WatermarkDefaults::fontPath();
    p.fontSize = QStringLiteral("14");
    p.textOpacity = WatermarkDefaults::textOpacity();
    p.gravity = QStringLiteral("southeast");
    // The 2 pixel margins are used again as numbers in the corner test, which works out where the
    // picture lies; change them together.
    p.marginH = QStringLiteral("2");
    p.marginV = QStringLiteral("2");
    p.imageScale = QStringLiteral("100%");
    p.imageOpacity = WatermarkDefaults::imageOpacity();
    return p;
}

} // namespace

Q_DECLARE_METATYPE(ImageJobParameters)

class ShownPictureTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs before the data functions as well, which is why those may already use m_root,
    // m_fixtures and m_picture.
    void initTestCase();
    void everyModeWorksOnTheShownPicture_data();
    void everyModeWorksOnTheShownPicture();
    void copiesKeepTheSourceAsItIs_data();
    void copiesKeepTheSourceAsItIs();
    void untaggedPicturesKeepTheirPixels_data();
    void untaggedPicturesKeepTheirPixels();
    void watermarkLandsInTheUprightCorner_data();
    void watermarkLandsInTheUprightCorner();
    void turnedWatermarkPictureIsLaidUpright();

private:
    // Returns an empty string on success and a message on failure. QVERIFY can't be used inside,
    // since it returns without a value; initTestCase turns the message into a failed check.
    QString makeFixtures();
    std::unique_ptr<RealConverter> m_converter;
    // One folder tree shared by all the tests, so outputs of earlier rows are still there when a
    // later row runs.
    std::unique_ptr<JobRoot> m_root;
    QList<Fixture> m_fixtures;
    QString m_picture;
};

void ShownPictureTest::initTestCase()
{
    // A missing converter fails the suite here instead of skipping it.
    QVERIFY2(RealConverter::available(), "ImageMagick's convert is needed");
    m_converter = std::make_unique<RealConverter>();
    m_root = std::make_unique<JobRoot>();
    const QString failure = makeFixtures();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

QString ShownPictureTest::makeFixtures()
{
    // The picture has no symmetry, so each of the eight orientations shows it differently and a
    // wrong turn can't pass for the right one.
    const QImage stored = OrientedPictures::asymmetric(kStored.width(), kStored.height());
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const QString name = QStringLiteral("o%1").arg(orientation);
        const QString path = m_root->source(name + QStringLiteral(".jpg"));
        // Odd orientations are written big-endian and even ones little-endian, so both byte orders
        // of the EXIF block get read without doubling the number of fixtures.
        const auto order = orientation % 2 ? OrientedPictures::ByteOrder::BigEndian
                                           : OrientedPictures::ByteOrder::LittleEndian;
        if (OrientedPictures::writeTaggedJpeg(path, stored, orientation, order).isEmpty())
            return QStringLiteral("cannot write ") + path;
        const QString shown = m_root->source(name + QStringLiteral("-shown.jpg"));
        // The reference is turned by ImageMagick itself. It is encoded as a JPEG again, so later
        // comparisons with it need a tolerance.
        if (!runConvert({path, QStringLiteral("-auto-orient"), QStringLiteral("-quality"), QStringLiteral("95"), shown}))
            return QStringLiteral("cannot turn ") + path;
        m_fixtures << Fixture{name, shown};
    }
    const QString cmyk = ColourPictures::writeCmykJpeg(m_root->source(QStringLiteral("cmyk.jpg")), stored);
    const QString grey = ColourPictures::writeGreyJpeg(m_root->source(QStringLiteral("grey.jpg")), stored);
    if (cmyk.isEmpty() || grey.isEmpty())
        return QStringLiteral("cannot write the colour JPEGs");
    // Same naming as above, "x.jpg" beside "x-shown.jpg": the main test builds both paths from the
    // fixture's name alone.
    for (const QString &name : {QStringLiteral("cmyk"), QStringLiteral("grey")}) {
        const QString shown = ColourPictures::writeSrgbForm(m_root->source(name + QStringLiteral(".jpg")),
                                                            m_root->source(name + QStringLiteral("-shown.jpg")));
        if (shown.isEmpty())
            return QStringLiteral("cannot write the sRGB form of ") + name;
        m_fixtures << Fixture{name, shown};
    }
    // Blue, 12x6, with a green 4x3 block at the top left. The block marks one corner, so a turned
    // or mirrored stamp can be told from an upright one.
    QImage picture(12, 6, QImage::Format_RGB32);
    picture.fill(QColor(0, 0, 255));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            picture.setPixel(x, y, qRgb(0, 255, 0));
    m_picture = m_root->source(QStringLiteral("stamp.png"));
    return picture.save(m_picture) ? QString() : QStringLiteral("cannot write the watermark picture");
}

// Ten target formats and six other jobs make 16 modes, each run on the ten fixtures: 160 rows.
void ShownPictureTest::everyModeWorksOnTheShownPicture_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<ImageJobParameters>("job");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<double>("tolerance");

    QList<QPair<QString, ImageJobParameters>> modes;
    for (const char *target : {".jpg", ".jpeg", ".jpe", ".bmp", ".png", ".ico", ".xbm", ".xpm", ".pdf", ".webp"}) {
        ImageJobParameters p = m_root->batch(JobModeFormat, {});
        p.targetSuffix = QLatin1String(target);
        modes << qMakePair(QStringLiteral("format ") + QLatin1String(target), p);
    }
    ImageJobParameters compress = m_root->batch(JobModeCompress, {});
    compress.compressLevel = 10;
    modes << qMakePair(QStringLiteral("compress"), compress);
    ImageJobParameters proportion = m_root->batch(JobModeSize, {});
    proportion.proportion = QStringLiteral("50%");
    proportion.rotateAngle = QStringLiteral("90");
    modes << qMakePair(QStringLiteral("resize 50% and rotate"), proportion);
    ImageJobParameters keepRatio = m_root->batch(JobModeSize, {});
    keepRatio.sizeMode = QStringLiteral("size");
    // On a 60x30 picture the 40x40 box gives 40x20, but on one shown as 30x60 it gives 40x80. A
    // job that took the ratio from the stored pixels of a sideways JPEG would end with the wrong
    // size.
    keepRatio.width = 40;
    keepRatio.height = 40;
    keepRatio.keepRatio = true;
    keepRatio.rotateAngle = QStringLiteral("-90");
    modes << qMakePair(QStringLiteral("resize keeping ratio"), keepRatio);
    ImageJobParameters beautify = m_root->batch(JobModeBeautify, {});
    beautify.brightness = QStringLiteral("10");
    beautify.contrast = QStringLiteral("20");
    beautify.moonlight = QStringLiteral("0.5");
    beautify.exposure = QStringLiteral("8");
    beautify.oilPaint = QStringLiteral("0");
    beautify.colorMode = QStringLiteral("color");
    beautify.noise = QStringLiteral("0");
    modes << qMakePair(QStringLiteral("beautify"), beautify);
    ImageJobParameters text = withWatermarkDefaults(m_root->batch(JobModeWatermark, {}));
    text.text = QStringLiteral("Ab");
    modes << qMakePair(QStringLiteral("text watermark"), text);
    ImageJobParameters picture = withWatermarkDefaults(m_root->batch(JobModeWatermark, {}));
    picture.watermarkKind = 1;
    picture.picturePath = m_picture;
    modes << qMakePair(QStringLiteral("picture watermark"), picture);

    // Maps each mode to the folder its outputs go to. The test appends the value to the root path
    // without a separator, so the string has to bring its own.
    const QHash<int, QString> folders{{JobModeFormat, ModeFolders::format()},
                                      {JobModeCompress, ModeFolders::compress()},
                                      {JobModeSize, ModeFolders::size()},
                                      {JobModeBeautify, ModeFolders::beautify()},
                                      {JobModeWatermark, ModeFolders::watermark()}};
    for (const auto &mode : qAsConst(modes)) {
        // A monochrome XBM keeps only a dither of the picture.
        const double tolerance = mode.second.targetSuffix == QLatin1String(".xbm") ? 25.0 : 8.0;
        for (const Fixture &fixture : qAsConst(m_fixtures))
            QTest::addRow("%s, %s", qPrintable(mode.first), qPrintable(fixture.name))
                << fixture.name << mode.second << folders.value(mode.second.mode) << tolerance;
    }
}

// Runs the fixture and its shown form through the same job and compares the two outputs, so no
// expected picture has to be stored for any mode.
void ShownPictureTest::everyModeWorksOnTheShownPicture()
{
    QFETCH(QString, fixture);
    QFETCH(ImageJobParameters, job);
    QFETCH(QString, folder);
    QFETCH(double, tolerance);

    // The fixture and what a viewer shows of it, in one batch.
    const QString source = m_root->source(fixture + QStringLiteral(".jpg"));
    const QString shown = m_root->source(fixture + QStringLiteral("-shown.jpg"));
    const QString outputFolder = m_root->path() + folder;
    // Rows of one mode share this folder. An output left from an earlier run with the same stem
    // would make outputOf() find two files and answer with nothing.
    for (const QString &old : QDir(outputFolder).entryList(QDir::Files))
        QFile::remove(QDir(outputFolder).filePath(old));
    job.paths = QStringList{source, shown};
    job.sourcePath = source;
    TestablePush push;
    push.setParameters(job);
    const JobOutcome outcome = runJobHere(push);
    QCOMPARE(outcome.failed, 0);

    const QString output = outputOf(outputFolder, fixture);
    const QString expected = outputOf(outputFolder, fixture + QStringLiteral("-shown"));
    QVERIFY2(!output.isEmpty() && !expected.isEmpty(), qPrintable(QDir(outputFolder).entryList().join(' ')));
    // 1 is EXIF's value for an upright picture. With 2 to 8 a viewer would turn or mirror pixels
    // that the job has already put upright.
    QVERIFY2(OrientedPictures::orientationTag(output) <= 1, "the output still carries a turning tag");

    const QImage result = storedPixels(output);
    const QImage reference = storedPixels(expected);
    QVERIFY(!reference.isNull());
    // Compared before the difference, because shownDifference() scales both pictures to one size
    // and would hide a swapped width and height.
    QCOMPARE(result.size(), reference.size());
    QVERIFY2(pageIsThePicture(output, result.size()), "the output keeps the page of the stored picture");
    const double difference = shownDifference(result, reference);
    QVERIFY2(difference <= tolerance, qPrintable(QStringLiteral("differs by %1").arg(difference)));
}

// Jobs that have nothing to apply: compression level 0, a text watermark without text and a
// picture watermark without a picture. One turned and one CMYK source show that such a copy is not
// normalised on the way.
void ShownPictureTest::copiesKeepTheSourceAsItIs_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<ImageJobParameters>("job");
    QTest::addColumn<int>("failed");

    ImageJobParameters levelZero = m_root->batch(JobModeCompress, {});
    levelZero.compressLevel = 0;
    ImageJobParameters noText = withWatermarkDefaults(m_root->batch(JobModeWatermark, {}));
    ImageJobParameters noPicture = withWatermarkDefaults(m_root->batch(JobModeWatermark, {}));
    noPicture.watermarkKind = 1;
    for (const char *fixture : {"o6", "cmyk"}) {
        QTest::addRow("compression level 0, %s", fixture) << fixture << levelZero << 0;
        // Copied, yet counted as failed.
        QTest::addRow("empty watermark text, %s", fixture) << fixture << noText << 1;
        QTest::addRow("no watermark picture, %s", fixture) << fixture << noPicture << 1;
    }
}

void ShownPictureTest::copiesKeepTheSourceAsItIs()
{
    QFETCH(QString, fixture);
    QFETCH(ImageJobParameters, job);
    QFETCH(int, failed);
    const QString source = m_root->source(fixture + QStringLiteral(".jpg"));
    const JobOutcome copied = runOne(job, source);
    QCOMPARE(copied.failed, failed);
    QCOMPARE(fileBytes(copied.lastOutput), fileBytes(source));
    // Here the turning tag must survive, the opposite of the other modes: the pixels are still
    // stored sideways, so the copy needs the tag to be shown properly.
    QCOMPARE(OrientedPictures::orientationTag(copied.lastOutput), OrientedPictures::orientationTag(source));
}

// The "before" column holds the options for a plain convert run, without -auto-orient and +repage.
// On pictures with no tag the job must give the very same pixels as that run.
void ShownPictureTest::untaggedPicturesKeepTheirPixels_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<ImageJobParameters>("job");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("before"); // the converter's options as they were, between source and output
    QTest::addColumn<QString>("suffix");

    ImageJobParameters jpe = m_root->batch(JobModeFormat, {});
    jpe.targetSuffix = QStringLiteral(".jpe");
    ImageJobParameters compress = m_root->batch(JobModeCompress, {});
    compress.compressLevel = 10;
    ImageJobParameters resize = m_root->batch(JobModeSize, {});
    resize.proportion = QStringLiteral("50%");
    resize.rotateAngle = QStringLiteral("90");
    ImageJobParameters beautify = m_root->batch(JobModeBeautify, {});
    beautify.brightness = QStringLiteral("10");
    beautify.contrast = QStringLiteral("20");
    // The values from here to noise leave no trace in the expected options: only brightness and
    // contrast appear there, joined as "10x20".
    beautify.moonlight = QStringLiteral("0");
    beautify.exposure = QStringLiteral("4");
    beautify.oilPaint = QStringLiteral("0");
    beautify.colorMode = QStringLiteral("original");
    beautify.noise = QStringLiteral("0");
    ImageJobParameters text = withWatermarkDefaults(m_root->batch(JobModeWatermark, {}));
    text.text = QStringLiteral("Ab");
    // Spells out the watermark defaults as converter options: size 14, and both margins of 2 as
    // the offset "+2+2" from the bottom-right corner.
    const QStringList textOptions{"-font", WatermarkDefaults::fontPath(), "-density", "72", "-pointsize", "14",
                                  "-fill", "rgba(255,0,0,1)", "-gravity", "southeast", "-annotate", "0x0+2+2", "Ab"};

    for (const char *name : {"photo.jpg", "photo.png"}) {
        // The part after the first dot, such as "jpg"; it gives the comparison file the same
        // format as the job's output.
        const QString suffix = QString::fromLatin1(name).section(QLatin1Char('.'), 1);
        QTest::addRow("%s: format .jpe", name) << name << jpe << ModeFolders::format() << QStringList() << "jpe";
        QTest::addRow("%s: resize and rotate", name) << name << resize << ModeFolders::size()
                                                      << QStringList{"-resize", "50%", "-rotate", "90"} << suffix;
        QTest::addRow("%s: beautify", name) << name << beautify << ModeFolders::beautify()
                                             << QStringList{"-brightness-contrast", "10x20"} << suffix;
        QTest::addRow("%s: text watermark", name) << name << text << ModeFolders::watermark() << textOptions << suffix;
    }
    // Level 10 gives 50 - 10 * 0.49 = 45.1, the quality the plain run must use to reach equal
    // pixels.
    QTest::newRow("photo.jpg: compress") << "photo.jpg" << compress << ModeFolders::compress()
                                         << QStringList{"-quality", "45.1"} << "jpg";
}

void ShownPictureTest::untaggedPicturesKeepTheirPixels()
{
    QFETCH(QString, source);
    QFETCH(ImageJobParameters, job);
    QFETCH(QString, folder);
    QFETCH(QStringList, before);
    QFETCH(QString, suffix);
    const QString path = m_root->source(source);
    // Created by the first row that needs it and reused by the later ones, since the root outlives
    // the rows. The null format lets Qt choose by the suffix.
    if (!QFileInfo::exists(path))
        QVERIFY(Fixtures::photoLike(kStored.width(), kStored.height(), 7).save(path, nullptr, 90));

    const JobOutcome outcome = runOne(job, path);
    QCOMPARE(outcome.failed, 0);
    const QString earlier = m_root->path() + QStringLiteral("/before.") + suffix;
    // The order is source, options, output, as convert applies its options to the image already
    // read. The file is overwritten from row to row.
    QVERIFY(runConvert(QStringList{path} + before + QStringList{earlier}));
    const QImage result = storedPixels(outcome.lastOutput);
    QVERIFY(!result.isNull());
    // Compared without a tolerance: both files come from the same source with the same settings,
    // so a single differing pixel means the job did something more.
    QCOMPARE(result, storedPixels(earlier));
}

void ShownPictureTest::watermarkLandsInTheUprightCorner_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("kind");
    for (int orientation = 1; orientation <= 8; ++orientation) {
        QTest::addRow("text, orientation %d", orientation) << orientation << 0;
        QTest::addRow("picture, orientation %d", orientation) << orientation << 1;
    }
}

void ShownPictureTest::watermarkLandsInTheUprightCorner()
{
    QFETCH(int, orientation);
    QFETCH(int, kind);
    // Every orientation stores the same plain white 80x40, so anything dark or coloured in the
    // result must come from the watermark.
    QImage white(80, 40, QImage::Format_RGB32);
    white.fill(Qt::white);
    const QString source = OrientedPictures::writeTaggedJpeg(
        m_root->source(QStringLiteral("white%1.jpg").arg(orientation)), white, orientation);
    QVERIFY(!source.isEmpty());

    ImageJobParameters job = withWatermarkDefaults(m_root->batch(JobModeWatermark, {}));
    // Text and picture path are both set in every row; only the kind decides which one is laid on.
    job.watermarkKind = kind;
    job.text = QStringLiteral("AB");
    job.picturePath = m_picture;
    const JobOutcome outcome = runOne(job, source);
    QCOMPARE(outcome.failed, 0);

    const QImage result = storedPixels(outcome.lastOutput);
    QCOMPARE(OrientedPictures::orientationTag(outcome.lastOutput) <= 1, true);
    // EXIF orientations 5 to 8 swap width and height, so the upright output is 40x80 although
    // 80x40 is stored.
    const bool sideways = orientation >= 5;
    QCOMPARE(result.size(), sideways ? QSize(40, 80) : QSize(80, 40));
    // Marks (anything not near white) only in the bottom-right quarter, and some there.
    const QRect corner(result.width() / 2, result.height() / 2, result.width() - result.width() / 2,
                       result.height() - result.height() / 2);
    int inCorner = 0;
    int elsewhere = 0;
    for (int y = 0; y < result.height(); ++y) {
        for (int x = 0; x < result.width(); ++x) {
            const QColor c = result.pixelColor(x, y);
            // The lowest channel is what counts: red text has green and blue near 0, and the blue
            // and green stamp has red near 0. JPEG noise on white stays well above 160.
            const bool mark = qMin(c.red(), qMin(c.green(), c.blue())) < 160;
            (corner.contains(x, y) ? inCorner : elsewhere) += mark ? 1 : 0;
        }
    }
    QVERIFY2(inCorner > 10, qPrintable(QString::number(inCorner)));
    QCOMPARE(elsewhere, 0);
    // On an 80x40 result the stamp covers x 66 to 77 and y 32 to 37. The pixel tested is (67, 33),
    // one step inside its top-left corner and so within the green 4x3 block.
    if (kind == 1) {
        // The picture lies as it shows: its green corner top left, 2 pixels off the margins.
        const QColor green = result.pixelColor(result.width() - 2 - 12 + 1, result.height() - 2 - 6 + 1);
        QVERIFY2(green.green() > 200 && green.blue() < 80, qPrintable(green.name()));
    }
}

void ShownPictureTest::turnedWatermarkPictureIsLaidUpright()
{
    // The watermark picture is stored sideways and tagged to show as the stamp.
    const QImage stamp(m_picture);
    // Orientations 6 and 8 are opposite quarter turns. Turning the stamp as for 8 stores it 6 wide
    // and 12 high, and the tag 6 tells a reader to turn it back to 12x6.
    const QString turned = OrientedPictures::writeTaggedJpeg(
        m_root->source(QStringLiteral("stamp6.jpg")), OrientedPictures::upright(stamp, 8), 6);
    QVERIFY(!turned.isEmpty());
    QImage white(80, 40, QImage::Format_RGB32);
    white.fill(Qt::white);
    const QString source = m_root->source(QStringLiteral("white.png"));
    QVERIFY(white.save(source));

    ImageJobParameters job = withWatermarkDefaults(m_root->batch(JobModeWatermark, {}));
    job.watermarkKind = 1;
    job.picturePath = turned;
    // With no margins the stamp starts at (0, 0), so the pixel positions below can be read
    // directly as positions in the stamp.
    job.gravity = QStringLiteral("northwest");
    job.marginH = job.marginV = QStringLiteral("0");
    const JobOutcome outcome = runOne(job, source);
    QCOMPARE(outcome.failed, 0);
    const QImage result(outcome.lastOutput);
    // 12 wide and 6 high, as the stamp shows.
    QVERIFY(result.pixelColor(10, 4).blue() > 200);
    // White is expected below the 6 rows of the stamp. Laid on as stored, 6 wide and 12 high, it
    // would cover (4, 10) and leave no red there.
    QVERIFY(result.pixelColor(4, 10).red() > 200);
    // Just past the 12 columns of the stamp, so one laid on too wide would show here.
    QVERIFY(result.pixelColor(13, 3).red() > 200);
}

QTEST_GUILESS_MAIN(ShownPictureTest)
#include "tst_shownpicture.moc"
