// Transparent pictures through the real converter: formats without alpha get the picture
// as it looks on white, the others keep their alpha, and the size estimate predicts the
// file the compression writes.
#include "compressedsize.h"
#include "converterfiles.h"
#include "fakeconverter.h"
#include "fixtures.h"
#include "imagefiletexts.h"
#include "jobtestsupport.h"
#include "mythread.h"
#include "sizetexts.h"
#include "whitebackground.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kBlock = 32; // whole JPEG blocks, so each patch is one flat colour there too

// The fixture's patches: fully transparent hiding red, 60 % black, and opaque grey.
// Writers that drop alpha naively give red, black and the grey; on white it is white,
// 102 grey and the grey. Greys, because a JPEG at low quality moves a strong colour by
// more than the few levels allowed here, with or without transparency.
const QList<QRgb> kPatches{qRgba(255, 0, 0, 0), qRgba(0, 0, 0, 153), qRgba(60, 60, 60, 255)};

QImage transparentPicture()
{
    QImage image(kBlock * kPatches.size(), kBlock, QImage::Format_ARGB32);
    for (int i = 0; i < kPatches.size(); ++i) {
        for (int y = 0; y < kBlock; ++y) {
            for (int x = 0; x < kBlock; ++x)
                image.setPixel(i * kBlock + x, y, kPatches.at(i));
        }
    }
    return image;
}

int onWhite(int channel, int alpha)
{
    return (channel * alpha + 255 * (255 - alpha) + 127) / 255;
}

// Compares the inner part of every patch (edges may blur in lossy formats) with the
// source: on white where the file holds no alpha, channel by channel (colour only where
// something shows) where it does. Answers a description of the first mismatch.
QString mismatch(const QImage &written, bool keepsAlpha, int tolerance = 3)
{
    if (written.size() != QSize(kBlock * kPatches.size(), kBlock))
        return QStringLiteral("size %1x%2").arg(written.width()).arg(written.height());
    if (keepsAlpha != written.hasAlphaChannel())
        return keepsAlpha ? QStringLiteral("alpha lost") : QStringLiteral("alpha where the format has none");
    const QImage image = written.convertToFormat(QImage::Format_ARGB32);
    for (int i = 0; i < kPatches.size(); ++i) {
        const QRgb source = kPatches.at(i);
        const int a = qAlpha(source);
        const QList<int> expected = keepsAlpha
            ? QList<int>{qRed(source), qGreen(source), qBlue(source), a}
            : QList<int>{onWhite(qRed(source), a), onWhite(qGreen(source), a), onWhite(qBlue(source), a), 255};
        for (int y = 4; y < kBlock - 4; ++y) {
            for (int x = i * kBlock + 4; x < (i + 1) * kBlock - 4; ++x) {
                const QRgb pixel = image.pixel(x, y);
                const QList<int> actual{qRed(pixel), qGreen(pixel), qBlue(pixel), qAlpha(pixel)};
                const int channels = keepsAlpha && a == 0 ? 1 : 4; // a hidden colour may be anything
                for (int c = 4 - channels; c < 4; ++c) {
                    if (qAbs(actual.at(c) - expected.at(c)) > tolerance)
                        return QStringLiteral("patch %1 at %2,%3: %4 instead of %5")
                            .arg(i).arg(x).arg(y)
                            .arg(QColor::fromRgba(pixel).name(QColor::HexArgb),
                                 QColor(expected.at(0), expected.at(1), expected.at(2), expected.at(3)).name(QColor::HexArgb));
                }
            }
        }
    }
    return QString();
}

QString writePicture(const QString &path, const char *format = nullptr)
{
    return transparentPicture().save(path, format) ? path : QString();
}

} // namespace

class TransparencyTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void writtenFiles_data();
    void writtenFiles();
    void sampleIsTakenOnWhite();
    void estimateMatchesTheCompressedFile();

private:
    std::unique_ptr<RealConverter> m_converter;
};

void TransparencyTest::initTestCase()
{
    if (!RealConverter::available())
        QSKIP("ImageMagick's convert is not installed");
    m_converter = std::make_unique<RealConverter>();
    QVERIFY(hasTransparency(transparentPicture()));
}

void TransparencyTest::writtenFiles_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("source"); // its name; a ".jpg" name still holds a PNG
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("keepsAlpha");
    QTest::addColumn<int>("tolerance");

    for (const char *target : {".jpg", ".jpeg", ".jpe", ".bmp"})
        QTest::addRow("format %s", target) << int(JobModeFormat) << "t.png" << target << false << 3;
    for (const char *target : {".png", ".webp", ".ico", ".pdf"})
        QTest::addRow("format %s", target) << int(JobModeFormat) << "t.png" << target << true << 3;
    QTest::newRow("compress level 50") << int(JobModeCompress) << "t.png" << ".jpg" << false << 3;
    QTest::newRow("compress a PNG named jpg") << int(JobModeCompress) << "t.jpg" << ".jpg" << false << 3;
    QTest::newRow("size of an icon") << int(JobModeSize) << "t.ico" << ".jpg" << false << 3;
}

void TransparencyTest::writtenFiles()
{
    QFETCH(int, mode);
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(bool, keepsAlpha);
    QFETCH(int, tolerance);

    JobRoot root;
    const QString sourcePath = writePicture(root.source(source), source.endsWith(".ico") ? "ico" : "png");
    QVERIFY(!sourcePath.isEmpty());
    ImageJobParameters job = root.batch(mode, {});
    job.targetSuffix = target;
    const JobOutcome outcome = runOne(job, sourcePath);
    QCOMPARE(outcome.failed, 0);
    QVERIFY2(outcome.lastOutput.endsWith(target), qPrintable(outcome.lastOutput));

    QImageReader reader(outcome.lastOutput);
    const QImage written = reader.read();
    if (target == QLatin1String(".pdf") && written.isNull())
        QSKIP("this machine cannot read PDF back");
    QVERIFY2(!written.isNull(), qPrintable(reader.errorString()));
    const QString wrong = mismatch(written, keepsAlpha, tolerance);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TransparencyTest::sampleIsTakenOnWhite()
{
    // The first estimate of an added file samples it as a JPEG; that JPEG is the picture on white.
    QTemporaryDir work;
    const QString source = writePicture(work.filePath(QStringLiteral("t.png")));
    const QString sample = work.filePath(QStringLiteral("13.jpg"));
    {
        ConverterFiles files(work.path());
        convertToJpeg(files, source, sample);
    }
    const QImage written(sample);
    QVERIFY(!written.isNull());
    const QString wrong = mismatch(written, false);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TransparencyTest::estimateMatchesTheCompressedFile()
{
    // A photo whose left third is transparent (the photo hidden under it) and whose middle
    // third is half transparent, beside the same picture already composed on white.
    JobRoot root;
    QImage picture = Fixtures::photoLike(640, 480, 7).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            const int alpha = x < 200 ? 0 : x < 400 ? 128 : 255;
            picture.setPixel(x, y, qRgba(qRed(pixel), qGreen(pixel), qBlue(pixel), alpha));
        }
    }
    const QString transparent = root.source(QStringLiteral("photo.png"));
    const QString twin = root.source(QStringLiteral("twin.png"));
    QVERIFY(picture.save(transparent));
    QVERIFY(composedOnWhite(picture).save(twin));
    QVERIFY(!QImage(twin).hasAlphaChannel());

    QStringList files;
    for (const QString &source : {transparent, twin}) {
        ImageJobParameters job = root.batch(JobModeCompress, {});
        job.compressLevel = 50;
        const JobOutcome outcome = runOne(job, source);
        QCOMPARE(outcome.failed, 0);
        files << outcome.lastOutput;
    }
    // The compression wrote the picture on white.
    QCOMPARE(fileBytes(files.at(0)), fileBytes(files.at(1)));

    QTemporaryDir work;
    MyThread estimate;
    QStringList reports;
    QObject::connect(&estimate, &MyThread::SendSize, &estimate, [&](QString size, QString) { reports << size; },
                     Qt::DirectConnection);
    estimate.setParameters({transparent, twin}, estimateQualityText(50), work.path());
    estimate.setKeepRunning(true);
    estimate.start();
    QVERIFY(estimate.wait(120000));
    QCOMPARE(reports.size(), 2);
    // The estimate measured that same picture on white...
    QCOMPARE(reports.at(0), reports.at(1));
    // ...through its own intermediate JPEG at the converter's default quality, which keeps
    // full colour resolution: for a PNG it runs up to about half above the file.
    const double estimated = bytesOf(reports.at(0));
    const double written = QFileInfo(files.at(0)).size();
    QVERIFY2(estimated >= written * 0.9 && estimated <= written * 1.6,
             qPrintable(QStringLiteral("estimate %1, file %2 bytes").arg(reports.at(0)).arg(written)));
}

QTEST_MAIN(TransparencyTest)
#include "tst_transparency.moc"
