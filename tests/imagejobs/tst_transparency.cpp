// Transparent pictures through the real converter: formats without alpha get the picture
// as it looks on white, the others keep their alpha, and the size estimate predicts the
// file the compression writes. Only a picture whose header leaves room for transparency
// is decoded to look for it.
#include "compressedsize.h"
#include "converterfiles.h"
#include "fakeconverter.h"
#include "filebytes.h"
#include "fixtures.h"
#include "imagefiletexts.h"
#include "jobtestsupport.h"
#include "mythread.h"
#include "peakmemory.h"
#include "pngchunks.h"
#include "sizetexts.h"
#include "whitebackground.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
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

// The first page of a PDF as Ghostscript renders it on white at 96 dpi, the density Qt
// gives the source picture and the converter keeps for the page, so one pixel is one
// pixel of the source; null when it cannot be rendered.
QImage renderPdfPage(const QString &pdf, const QString &folder)
{
    const QString png = QDir(folder).filePath(QStringLiteral("page.png"));
    QProcess gs;
    gs.start(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                                    QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=png16m"),
                                    QStringLiteral("-r96"), QStringLiteral("-dFirstPage=1"),
                                    QStringLiteral("-dLastPage=1"), QStringLiteral("-sOutputFile=") + png, pdf});
    if (!gs.waitForFinished(60000) || gs.exitStatus() != QProcess::NormalExit || gs.exitCode() != 0)
        return QImage();
    return QImage(png);
}

QString writeWith(const QString &path, const QImage &image, int quality = -1)
{
    QImageWriter writer(path);
    writer.setQuality(quality);
    return writer.write(image) ? path : QString();
}

QImage filled(QImage::Format format, const QColor &colour, int side = 8)
{
    QImage image(side, side, format);
    image.fill(colour);
    return image;
}

// A palette picture: with one see-through entry or none.
QImage palettePicture(bool seeThrough)
{
    QImage image(8, 8, QImage::Format_Indexed8);
    image.setColorTable({qRgb(200, 40, 40), seeThrough ? qRgba(0, 0, 0, 0) : qRgb(40, 40, 200)});
    image.fill(0);
    image.setPixel(3, 3, 1);
    return image;
}

// An 8 x 8 RGB picture, blue with one red pixel at (3, 3), chunk by chunk: its header,
// then the chunks given, then its data and end.
QByteArray truecolourPng(const QByteArray &beforeData)
{
    using namespace PngChunks;
    QByteArray rows;
    for (int y = 0; y < 8; ++y) {
        rows += '\0'; // no filter
        for (int x = 0; x < 8; ++x)
            rows += x == 3 && y == 3 ? QByteArray("\xc8\x28\x28", 3) : QByteArray("\x28\x28\xc8", 3);
    }
    return signature() + chunk("IHDR", header(8, 8, 2)) + beforeData + chunk("IDAT", imageData(rows))
        + chunk("IEND", QByteArray());
}

// The transparency chunk of an RGB picture: its red pixel's colour is see-through.
QByteArray redIsSeeThrough()
{
    return PngChunks::chunk("tRNS", QByteArray("\x00\xc8\x00\x28\x00\x28", 6));
}

// count chunks that no reader knows and every reader may skip.
QByteArray privateChunks(int count)
{
    QByteArray chunks;
    for (int i = 0; i < count; ++i)
        chunks += PngChunks::chunk("vaRo", QByteArray::number(i));
    return chunks;
}

// A chunk whose length runs past the end of any file here.
QByteArray chunkLongerThanTheFile(quint32 length)
{
    QByteArray chunk = PngChunks::chunk("vaRo", "x");
    qToBigEndian<quint32>(length, chunk.data());
    return chunk;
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
    void headerTellsWhatIsDecoded_data();
    void headerTellsWhatIsDecoded();
    void pngHeaderWalk_data();
    void pngHeaderWalk();
    void opaquePictureIsNotDecodedForTheCheck();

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

    QImage written;
    if (target == QLatin1String(".pdf")) {
        // Neither Qt nor the converter (its policy) reads PDF: Ghostscript renders the page,
        // on white, so a kept alpha shows as the picture on white and a lost one does not.
        written = renderPdfPage(outcome.lastOutput, root.path());
        QVERIFY2(!written.isNull(), "Ghostscript cannot render the PDF");
        keepsAlpha = false;
    } else {
        QImageReader reader(outcome.lastOutput);
        written = reader.read();
        QVERIFY2(!written.isNull(), qPrintable(reader.errorString()));
    }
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

void TransparencyTest::headerTellsWhatIsDecoded_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<int>("quality");
    QTest::addColumn<bool>("allows");

    const QImage opaque = filled(QImage::Format_RGB32, QColor(200, 40, 40));
    const QImage seeThrough = filled(QImage::Format_ARGB32, QColor(0, 0, 0, 100));
    QTest::newRow("png without alpha") << "a.png" << opaque << -1 << false;
    QTest::newRow("png with alpha") << "b.png" << seeThrough << -1 << true;
    // Its header claims alpha, whatever the pixels hold.
    QTest::newRow("png with alpha, all opaque") << "c.png" << filled(QImage::Format_ARGB32, Qt::blue) << -1 << true;
    QTest::newRow("png palette") << "d.png" << palettePicture(false) << -1 << false;
    QTest::newRow("png palette with a see-through entry") << "e.png" << palettePicture(true) << -1 << true;
    QTest::newRow("png named jpg") << "f.jpg" << seeThrough << -1 << true;
    QTest::newRow("jpeg") << "g.jpg" << opaque << -1 << false;
    QTest::newRow("lossy webp") << "h.webp" << opaque << 80 << false;
    QTest::newRow("lossy webp with alpha") << "i.webp" << seeThrough << 80 << true;
    QTest::newRow("lossless webp") << "j.webp" << opaque << 100 << false;
    QTest::newRow("lossless webp with alpha") << "k.webp" << seeThrough << 100 << true;
    QTest::newRow("bmp") << "l.bmp" << opaque << -1 << false;
    QTest::newRow("xbm") << "m.xbm" << opaque << -1 << false;
    QTest::newRow("ico") << "n.ico" << seeThrough << -1 << true;
}

void TransparencyTest::headerTellsWhatIsDecoded()
{
    QFETCH(QString, name);
    QFETCH(QImage, picture);
    QFETCH(int, quality);
    QFETCH(bool, allows);
    QTemporaryDir work;
    const bool pngNamedJpeg = name == QLatin1String("f.jpg");
    const QString path = pngNamedJpeg ? (picture.save(work.filePath(name), "png") ? work.filePath(name) : QString())
                                      : writeWith(work.filePath(name), picture, quality);
    QVERIFY(!path.isEmpty());
    QCOMPARE(headerAllowsTransparency(path), allows);
    // What the header rules out the picture does not hold.
    if (!allows)
        QVERIFY(!hasTransparency(QImage(path)));
}

void TransparencyTest::pngHeaderWalk_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("allows");
    QTest::addColumn<bool>("holds"); // some pixel of the decoded picture is see-through

    const QByteArray whole = truecolourPng(QByteArray());
    const int headerEnd = 8 + 25; // signature, then the header chunk's 12 + 13 bytes
    QTest::newRow("truecolour") << whole << false << false;
    QTest::newRow("tRNS on truecolour") << truecolourPng(redIsSeeThrough()) << true << true;
    QTest::newRow("tRNS on truecolour after other chunks")
        << truecolourPng(privateChunks(50) + redIsSeeThrough()) << true << true;

    // The walk reads at most 1000 chunks, the header's included; a file with more before
    // its data cannot tell.
    QTest::newRow("data as the 1000th chunk") << truecolourPng(privateChunks(998)) << false << false;
    QTest::newRow("tRNS as the 1000th chunk") << truecolourPng(privateChunks(998) + redIsSeeThrough()) << true
                                              << true;
    QTest::newRow("more chunks than the walk reads before the data") << truecolourPng(privateChunks(999)) << true
                                                                     << false;

    QTest::newRow("signature only") << PngChunks::signature() << false << false;
    QTest::newRow("cut in the header's length") << whole.left(8 + 3) << false << false;
    QTest::newRow("cut in the header before its colour type") << whole.left(8 + 8 + 5) << false << false;
    QTest::newRow("cut after the header") << whole.left(headerEnd) << false << false;
    QTest::newRow("cut in the next chunk's head") << whole.left(headerEnd + 6) << false << false;

    QTest::newRow("a chunk length past the end before tRNS")
        << truecolourPng(chunkLongerThanTheFile(0x7fffffff) + redIsSeeThrough()) << false << false;
    QTest::newRow("a chunk length of 2^32 - 1 before tRNS")
        << truecolourPng(chunkLongerThanTheFile(0xffffffff) + redIsSeeThrough()) << false << false;
}

// What the header walk of a PNG says, and what follows from it: a picture whose header
// allows transparency and that holds some goes to the converter composed on white.
void TransparencyTest::pngHeaderWalk()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, allows);
    QFETCH(bool, holds);
    QTemporaryDir work;
    const QString path = work.filePath(QStringLiteral("walk.png"));
    QVERIFY(writeFile(path, file));
    QCOMPARE(hasTransparency(QImage(path)), holds);
    QCOMPARE(headerAllowsTransparency(path), allows);
    const OpaqueInput input(path, work.path());
    QCOMPARE(input.path() != path, holds);
    if (holds) {
        const QImage composed(input.path());
        QCOMPARE(composed.pixel(3, 3), qRgb(255, 255, 255));
        QCOMPARE(composed.pixel(0, 0), qRgb(40, 40, 200));
    }
}

void TransparencyTest::opaquePictureIsNotDecodedForTheCheck()
{
    // 3000 x 3000 pixels decode to 34 MB; the opaque picture must cost far less. Its twin
    // with an alpha channel (all opaque) is decoded, which shows the measure sees a decode.
    constexpr int kSide = 3000;
    QTemporaryDir work;
    const QString opaque = writeWith(work.filePath(QStringLiteral("opaque.png")),
                                     filled(QImage::Format_RGB32, QColor(90, 120, 30), kSide));
    const QString withAlpha = writeWith(work.filePath(QStringLiteral("alpha.png")),
                                        filled(QImage::Format_ARGB32, QColor(90, 120, 30), kSide));
    QVERIFY(!opaque.isEmpty() && !withAlpha.isEmpty());

    QString opaquePath;
    const qint64 opaqueGrowth =
        PeakMemory::growthMegabytes([&] { opaquePath = OpaqueInput(opaque, work.path()).path(); });
    QString alphaPath;
    const qint64 alphaGrowth =
        PeakMemory::growthMegabytes([&] { alphaPath = OpaqueInput(withAlpha, work.path()).path(); });
    // Both are read by the converter as they are: neither holds transparency.
    QCOMPARE(opaquePath, opaque);
    QCOMPARE(alphaPath, withAlpha);
    if (opaqueGrowth < 0)
        QSKIP("the peak memory cannot be reset here");
    QVERIFY2(alphaGrowth >= 24, qPrintable(QStringLiteral("the decode raised the peak by %1 MB").arg(alphaGrowth)));
    QVERIFY2(opaqueGrowth < 8, qPrintable(QStringLiteral("the opaque picture raised the peak by %1 MB").arg(opaqueGrowth)));
}

QTEST_MAIN(TransparencyTest)
#include "tst_transparency.moc"
