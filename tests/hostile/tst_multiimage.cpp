// Sources holding several images are read as their first image wherever the converter
// reads them: every step writes one output under the name it reports, never "-0"/"-1"
// siblings, and the estimates measure that one picture.
#include "compressedsize.h"
#include "fakeconverter.h"
#include "fixtures.h"
#include "hostilejobs.h"
#include "mythread.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

namespace {
// The two frames differ strongly in colour, so the colour at the centre tells which of them was
// used.
const QColor kFirst(230, 30, 30);
const QColor kSecond(30, 30, 230);

// Builds the test's own input files by calling the program directly, apart from the application's
// runner and its rules on which image to read.
bool convertFiles(const QStringList &arguments)
{
    QProcess convert;
    convert.start(QStringLiteral("/usr/bin/convert"), arguments);
    return convert.waitForFinished(30000) && convert.exitStatus() == QProcess::NormalExit && convert.exitCode() == 0;
}

// Hidden names are listed too, so a leftover temporary file breaks the comparison with the single
// expected output.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}
} // namespace

// initTestCase builds one two-frame animation that the WebP cases share; the step cases work on a
// copy in a folder of their own. The icon case makes its file itself, since there the several
// images sit in the watermark picture and not in the source.
class MultiImageTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void animatedWebpGivesOneOutput_data();
    void animatedWebpGivesOneOutput();
    void animatedWebpHasAnEstimate();
    void twoSizeIconAsWatermarkPicture();

private:
    QTemporaryDir m_frames;
    QString m_webp;
};

void MultiImageTest::initTestCase()
{
    if (!RealConverter::available())
        QSKIP("ImageMagick's converter is not installed");
    const QString first = Fixtures::makeImage(m_frames.filePath(QStringLiteral("1.png")), 60, 40, kFirst);
    const QString second = Fixtures::makeImage(m_frames.filePath(QStringLiteral("2.png")), 60, 40, kSecond);
    m_webp = m_frames.filePath(QStringLiteral("anim.webp"));
    QVERIFY(convertFiles({QStringLiteral("-delay"), QStringLiteral("10"), first, second, m_webp}));
    // With any other count the file would not put the choice of the first image to the test, so
    // the cases are skipped.
    if (Fixtures::imageCount(m_webp) != 2)
        QSKIP("this ImageMagick writes no animated WebP");
}

void MultiImageTest::animatedWebpGivesOneOutput_data()
{
    QTest::addColumn<Step>("step");
    for (Step step : everyStep())
        QTest::addRow("%s", stepLabel(step)) << step;
}

void MultiImageTest::animatedWebpGivesOneOutput()
{
    QFETCH(Step, step);
    RealConverter real;
    JobRoot root;
    const QString source = root.source(QStringLiteral("anim.webp"));
    QVERIFY(QFile::copy(m_webp, source));
    const QString picture = Fixtures::makeImage(root.source(QStringLiteral("logo.png")), 4, 4, Qt::green);

    TestablePush push;
    push.setParameters(jobFor(step, root, source, picture));
    const JobOutcome outcome = runJobHere(push);
    QCOMPARE(outcome.failed, 0);
    const QFileInfo output(outcome.lastOutput);
    QVERIFY2(output.isFile() && output.size() > 0, qPrintable(outcome.lastOutput));
    // A converter that wrote every frame would leave numbered files here, and the list would no
    // longer be just the reported name.
    QCOMPARE(filesIn(output.absolutePath()), QStringList{output.fileName()});
    if (step == Step::FormatPdf) {
        const QByteArray pdf = fileBytes(outcome.lastOutput);
        QVERIFY(pdf.startsWith("%PDF-"));
        // Each page object counts once; "[^s]" leaves out the "/Type /Pages" node of the page
        // tree. Two frames written as two pages would give 2. Latin-1 maps every byte to one
        // character, so the binary parts do no harm.
        QCOMPARE(QString::fromLatin1(pdf).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))), 1);
        return;
    }
    QCOMPARE(Fixtures::imageCount(outcome.lastOutput), 1);
    QVERIFY2(nearColour(centreColour(QImage(outcome.lastOutput)), kFirst),
             qPrintable(centreColour(QImage(outcome.lastOutput)).name()));
}

void MultiImageTest::animatedWebpHasAnEstimate()
{
    RealConverter real;
    QTemporaryDir work;
    QVERIFY(!sampleCompressedSize(m_webp, 50).isEmpty());

    MyThread estimate;
    estimate.setParameters({m_webp}, estimateQualityText(50), work.path());
    // Connected before start, so that a quick thread cannot report before anyone listens.
    QSignalSpy sizes(&estimate, &MyThread::SendSize);
    estimate.start();
    // The spy is filled from the worker thread, so it is read only after that thread has ended.
    QVERIFY(estimate.wait(60000));
    QCOMPARE(sizes.size(), 1);
    const QString size = sizes.at(0).at(0).toString();
    // A size text ends in its unit, as in "5.7 KB", so this rejects an empty answer without fixing
    // a number that depends on the encoder.
    QVERIFY2(size.endsWith(QLatin1String("B")), qPrintable(size));
}

void MultiImageTest::twoSizeIconAsWatermarkPicture()
{
    RealConverter real;
    JobRoot root;
    const QString stamp = Fixtures::makeImage(root.source(QStringLiteral("stamp.png")), 32, 32, kSecond);
    const QString icon = root.source(QStringLiteral("stamp.ico"));
    QVERIFY(convertFiles({stamp, QStringLiteral("-define"), QStringLiteral("icon:auto-resize=32,16"), icon}));
    // Makes sure the icon really holds both sizes; with a single image the case would prove
    // nothing.
    QCOMPARE(Fixtures::imageCount(icon), 2);
    const QString source = Fixtures::makeImage(root.source(QStringLiteral("photo.png")), 120, 90, kFirst);

    TestablePush push;
    push.setParameters(jobFor(Step::PictureWatermark, root, source, icon));
    const JobOutcome outcome = runJobHere(push);
    QCOMPARE(outcome.failed, 0);
    QCOMPARE(filesIn(QFileInfo(outcome.lastOutput).absolutePath()), QStringList{QFileInfo(outcome.lastOutput).fileName()});
    const QImage result(outcome.lastOutput);
    QCOMPARE(result.size(), QSize(120, 90));
    // The icon's first (32 pixel) image at the top left, the photo elsewhere.
    QVERIFY(nearColour(result.pixelColor(16, 16), kSecond));
    // 8 pixels right of where a 32 pixel stamp ends, so the stamp was neither enlarged nor
    // repeated. The centre at (60, 45) lies outside it too.
    QVERIFY(!nearColour(result.pixelColor(40, 16), kSecond));
    QVERIFY(nearColour(centreColour(result), kFirst));
}

QTEST_GUILESS_MAIN(MultiImageTest)
#include "tst_multiimage.moc"
