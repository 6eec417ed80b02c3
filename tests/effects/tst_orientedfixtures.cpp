/*
 * Writes JPEGs with each of the eight orientation tags in both byte orders, then compares the
 * fixture's own upright picture with what Qt and ImageMagick show. The expected picture is built
 * from the pixels read back from the JPEG, so its compression loss stands on both sides of the
 * comparison. A second test writes a CMYK and a grey JPEG and checks their colourspaces and their
 * sRGB forms. The rows share one temporary folder, so their file names must differ.
 */
#include "fixtures.h"
#include "orientedpictures.h"

#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using OrientedPictures::ByteOrder;
// QFETCH and addColumn carry the value in a QVariant, which needs the enum known to Qt's meta-type
// system. The macro belongs at global scope.
Q_DECLARE_METATYPE(OrientedPictures::ByteOrder)

// The test pictures themselves: a turned JPEG must turn in ImageMagick and in Qt exactly
// as the fixture's own upright picture says, and the colour JPEGs must be what they claim.
class OrientedFixturesTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void taggedJpegShowsAsUpright_data();
    void taggedJpegShowsAsUpright();
    void colourJpegs();

private:
    QTemporaryDir m_dir;
};

// A failed check here keeps QtTest from running the test functions at all.
void OrientedFixturesTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(QFileInfo(QStringLiteral("/usr/bin/convert")).isExecutable(), "ImageMagick's convert is needed");
}

void OrientedFixturesTest::taggedJpegShowsAsUpright_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<ByteOrder>("order");
    for (int orientation = 1; orientation <= 8; ++orientation) {
        QTest::addRow("%d big-endian", orientation) << orientation << ByteOrder::BigEndian;
        QTest::addRow("%d little-endian", orientation) << orientation << ByteOrder::LittleEndian;
    }
}

void OrientedFixturesTest::taggedJpegShowsAsUpright()
{
    QFETCH(int, orientation);
    QFETCH(ByteOrder, order);
    // Both row values go into the name, so orientation 6 with an order of value 1 gives o6-1.jpg
    // and no row reads another's file.
    const QString path = m_dir.filePath(QStringLiteral("o%1-%2.jpg").arg(orientation).arg(int(order)));
    QVERIFY(!OrientedPictures::writeTaggedJpeg(path, OrientedPictures::asymmetric(60, 30), orientation, order).isEmpty());
    QCOMPARE(OrientedPictures::orientationTag(path), orientation);

    QImageReader asStored(path);
    // With the transform off the tag is ignored, so the size is 60x30 even for the orientations
    // that swap the sides.
    asStored.setAutoTransform(false);
    const QImage stored = asStored.read();
    QCOMPARE(stored.size(), QSize(60, 30));
    const QImage expected = OrientedPictures::upright(stored, orientation);

    QImageReader shown(path);
    shown.setAutoTransform(true);
    const QImage qtUpright = shown.read();
    QCOMPARE(qtUpright.size(), expected.size());
    QVERIFY(Fixtures::meanDifference(qtUpright, expected) < 0.5);

    const QString turned = m_dir.filePath(QStringLiteral("turned-%1-%2.png").arg(orientation).arg(int(order)));
    QProcess convert;
    convert.start(QStringLiteral("/usr/bin/convert"), {path, QStringLiteral("-auto-orient"), turned});
    // waitForFinished() is also false when the program could not start, and the exit code is then
    // not asked for.
    QVERIFY(convert.waitForFinished(30000) && convert.exitCode() == 0);
    const QImage magickUpright(turned);
    QCOMPARE(magickUpright.size(), expected.size());
    const double difference = Fixtures::meanDifference(magickUpright, expected);
    // The limit is wider than the 0.5 above: here ImageMagick decoded the JPEG, while the expected
    // picture comes from Qt's decoder.
    QVERIFY2(difference < 1.5, qPrintable(QString::number(difference)));
    // A tag of 6, say, left on the turned pixels would make a reader that honours it turn them a
    // second time.
    QVERIFY(OrientedPictures::orientationTag(turned) <= 1);
}

void OrientedFixturesTest::colourJpegs()
{
    const QImage picture = OrientedPictures::asymmetric(60, 30);
    const QString cmyk = ColourPictures::writeCmykJpeg(m_dir.filePath(QStringLiteral("cmyk.jpg")), picture);
    const QString grey = ColourPictures::writeGreyJpeg(m_dir.filePath(QStringLiteral("grey.jpg")), picture);
    QVERIFY(!cmyk.isEmpty() && !grey.isEmpty());
    QCOMPARE(ColourPictures::colourspaceOf(cmyk), QStringLiteral("CMYK"));
    QCOMPARE(ColourPictures::colourspaceOf(grey), QStringLiteral("Gray"));

    // Their sRGB forms show the picture (in grey for the grey one).
    const QString cmykShown = ColourPictures::writeSrgbForm(cmyk, m_dir.filePath(QStringLiteral("cmyk-srgb.png")));
    const QString greyShown = ColourPictures::writeSrgbForm(grey, m_dir.filePath(QStringLiteral("grey-srgb.png")));
    QCOMPARE(ColourPictures::colourspaceOf(cmykShown), QStringLiteral("sRGB"));
    QCOMPARE(ColourPictures::colourspaceOf(greyShown), QStringLiteral("sRGB"));
    QVERIFY(Fixtures::meanDifference(QImage(cmykShown), picture) < 3);
    // The grey file has lost its colours, so it is measured against Qt's own grey conversion of
    // the picture.
    QVERIFY(Fixtures::meanDifference(QImage(greyShown), picture.convertToFormat(QImage::Format_Grayscale8)) < 3);
}

QTEST_GUILESS_MAIN(OrientedFixturesTest)
#include "tst_orientedfixtures.moc"
