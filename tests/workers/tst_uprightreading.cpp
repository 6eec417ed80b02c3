// A picture is what a viewer shows: a JPEG whose EXIF orientation turns it is read
// upright by every Qt reading of a source (its size from the header without decoding,
// its pixels, a copy decoded straight to a smaller size) and format conversion's Qt
// writer writes the upright pixels without a tag; pictures without the tag read as they
// always did.
#include "../imagejobs/jobtestsupport.h"
#include "fixtures.h"
#include "modefolders.h"
#include "orientedpictures.h"
#include "picturefile.h"
#include "pixellimits.h"

#include <QDir>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using OrientedPictures::ByteOrder;
Q_DECLARE_METATYPE(OrientedPictures::ByteOrder)

namespace {

const QSize kStored(60, 30);

// What ImageMagick shows of source, written as a PNG.
QImage convertedUpright(const QString &source, const QString &target)
{
    QProcess convert;
    convert.start(QStringLiteral("/usr/bin/convert"), {source, QStringLiteral("-auto-orient"), target});
    if (!convert.waitForFinished(60000) || convert.exitCode() != 0)
        return QImage();
    return QImage(target).convertToFormat(QImage::Format_RGB32);
}

QSize shownSize(int orientation)
{
    return orientation >= 5 ? kStored.transposed() : kStored;
}

} // namespace

class UprightReadingTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void readerGivesTheShownPicture_data();
    void readerGivesTheShownPicture();
    void untaggedPicturesKeepTheirPixels_data();
    void untaggedPicturesKeepTheirPixels();
    void formatConversionWritesTheShownPicture_data();
    void formatConversionWritesTheShownPicture();

private:
    QTemporaryDir m_dir;
};

void UprightReadingTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void UprightReadingTest::readerGivesTheShownPicture_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<ByteOrder>("order");
    for (int orientation = 1; orientation <= 8; ++orientation)
        QTest::addRow("orientation %d", orientation) << orientation << ByteOrder::BigEndian;
    QTest::newRow("orientation 6, little-endian EXIF") << 6 << ByteOrder::LittleEndian;
    QTest::newRow("orientation 7, little-endian EXIF") << 7 << ByteOrder::LittleEndian;
}

void UprightReadingTest::readerGivesTheShownPicture()
{
    QFETCH(int, orientation);
    QFETCH(ByteOrder, order);
    const QString path = OrientedPictures::writeTaggedJpeg(
        m_dir.filePath(QStringLiteral("turned-%1.jpg").arg(orientation)), OrientedPictures::asymmetric(60, 30),
        orientation, order);
    QVERIFY(!path.isEmpty());
    const QImage shown = OrientedPictures::upright(OrientedPictures::storedPixels(path), orientation);

    // The header alone tells the shown size.
    QCOMPARE(PictureFile(path).size(), shownSize(orientation));
    QCOMPARE(uprightSize(path), shownSize(orientation));

    // The same decoded pixels, turned.
    const QImage decoded = loadWithinPixelLimits(path).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(decoded.size(), shownSize(orientation));
    QCOMPARE(decoded, shown);

    // Decoded straight to half the shown size: the shown picture, smaller.
    const QSize half = shownSize(orientation) / 2;
    const QImage small = PictureFile(path).readScaled(half).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(small.size(), half);
    const double difference =
        Fixtures::meanDifference(small, shown.scaled(half, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    QVERIFY2(difference < 12, qPrintable(QString::number(difference)));
}

void UprightReadingTest::untaggedPicturesKeepTheirPixels_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("JPEG without EXIF") << "jpeg";
    QTest::newRow("JPEG tagged 1") << "tagged 1";
    QTest::newRow("PNG") << "png";
}

void UprightReadingTest::untaggedPicturesKeepTheirPixels()
{
    QFETCH(QString, kind);
    QString path;
    if (kind == QLatin1String("jpeg"))
        path = Fixtures::makePhotoLike(m_dir.filePath(QStringLiteral("plain.jpg")), 60, 30);
    else if (kind == QLatin1String("png"))
        path = Fixtures::makePhotoLike(m_dir.filePath(QStringLiteral("plain.png")), 60, 30);
    else
        path = OrientedPictures::writeTaggedJpeg(m_dir.filePath(QStringLiteral("one.jpg")),
                                                 OrientedPictures::asymmetric(60, 30), 1);
    QVERIFY(!path.isEmpty());
    QCOMPARE(uprightSize(path), kStored);
    QCOMPARE(loadWithinPixelLimits(path).convertToFormat(QImage::Format_RGB32), OrientedPictures::storedPixels(path));
    QImageReader plain(path);
    plain.setScaledSize(QSize(30, 15));
    QCOMPARE(PictureFile(path).readScaled(QSize(30, 15)), plain.read());
}

void UprightReadingTest::formatConversionWritesTheShownPicture_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QString>("target");
    // The targets Qt's writer writes itself.
    for (const QString &target : {QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".webp"),
                                  QStringLiteral(".bmp")}) {
        for (int orientation = 1; orientation <= 8; ++orientation)
            QTest::addRow("%s, orientation %d", qPrintable(target), orientation) << orientation << target;
    }
}

void UprightReadingTest::formatConversionWritesTheShownPicture()
{
    QFETCH(int, orientation);
    QFETCH(QString, target);
    JobRoot root;
    const QString source = OrientedPictures::writeTaggedJpeg(root.source(QStringLiteral("photo.jpg")),
                                                             OrientedPictures::asymmetric(60, 30), orientation);
    QVERIFY(!source.isEmpty());
    ImageJobParameters job = root.batch(JobModeFormat, {});
    job.targetSuffix = target;
    const JobOutcome outcome = runOne(job, source);
    QCOMPARE(outcome.failed, 0);
    QVERIFY(outcome.lastOutput.endsWith(target));

    QVERIFY2(OrientedPictures::orientationTag(outcome.lastOutput) <= 1, "the output carries a turning tag");
    const QImage written = OrientedPictures::storedPixels(outcome.lastOutput);
    const QImage expected = convertedUpright(source, root.source(QStringLiteral("expected.png")));
    QVERIFY(!expected.isNull());
    QCOMPARE(written.size(), expected.size());
    // JPEG noise (a second encoding for .jpg) stays far below a wrong turn or mirror.
    const double difference = Fixtures::meanDifference(written, expected);
    QVERIFY2(difference < 6, qPrintable(QString::number(difference)));
}

QTEST_MAIN(UprightReadingTest)
#include "tst_uprightreading.moc"
