// Jobs with ImageMagick's real converter: what lands on disk.
#include "fakeconverter.h"
#include "fixtures.h"
#include "jobtestsupport.h"
#include "../workers/multiimageicon.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

namespace {
// identify's answer for one image, e.g. "%wx%h" or "%Q"; empty on failure.
QString identify(const QString &path, const QString &format)
{
    QProcess process;
    // The arguments go to the program as a list with no shell between, so percent signs and odd
    // characters in the path need no quoting.
    process.start(QStringLiteral("/usr/bin/identify"), {QStringLiteral("-format"), format, path});
    // waitForFinished also answers false when the program could not be started, so an absent
    // identify and one that takes over 30 seconds both end in the empty string.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}
} // namespace

// Runs whole jobs with the installed ImageMagick and judges them by the files they leave. Each
// test makes its sources in a fresh JobRoot, takes a job from root.batch(), sets the fields its
// mode needs and passes it to runOne() with the source path. The output named by the outcome is
// then examined with identify or by its bytes, which keeps the checks independent of the code that
// wrote it.
class RealConvertTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void formatConversionWritesTheTarget_data();
    void formatConversionWritesTheTarget();
    void iconConvertedByTheConverterGivesOneFile();
    void compressionLowersQuality_data();
    void compressionLowersQuality();
    void keepRatioUsesTheImagesOwnRatio_data();
    void keepRatioUsesTheImagesOwnRatio();
    void userFilesSurviveAJob_data();
    void userFilesSurviveAJob();

private:
    // Null until initTestCase has found the converter, then kept as long as the test object, so
    // that it covers all the test functions.
    std::unique_ptr<RealConverter> m_converter;
};

void RealConvertTest::initTestCase()
{
    // QSKIP inside initTestCase skips all the tests of the class, so none of them needs its own
    // check for the converter.
    if (!RealConverter::available())
        QSKIP("ImageMagick's convert is not installed");
    m_converter = std::make_unique<RealConverter>();
}

// Two sources times ten targets make 20 rows. They take in the same-format cases, such as
// photo.jpg to .jpg, and both ways of writing: Qt's own and the converter's.
void RealConvertTest::formatConversionWritesTheTarget_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("format"); // identify's name; "PDF" is checked by its magic bytes

    // The names are identify's, which can be finer than the suffix: a version 3 bitmap is reported
    // as "BMP3".
    const char *targets[][2] = {{".jpg", "JPEG"}, {".jpeg", "JPEG"}, {".jpe", "JPEG"}, {".bmp", "BMP3"},
                                {".png", "PNG"},  {".ico", "ICO"},   {".xbm", "XBM"},  {".xpm", "XPM"},
                                {".pdf", "PDF"},  {".webp", "WEBP"}};
    for (const char *source : {"photo.png", "photo.jpg"}) {
        for (const auto &target : targets)
            QTest::addRow("%s to %s", source, target[0]) << source << target[0] << target[1];
    }
}

void RealConvertTest::formatConversionWritesTheTarget()
{
    QFETCH(QString, source);
    QFETCH(QString, suffix);
    QFETCH(QString, format);

    JobRoot root;
    const QString sourcePath = Fixtures::makePhotoLike(root.source(source), 120, 80);
    QVERIFY(!sourcePath.isEmpty());
    ImageJobParameters job = root.batch(JobModeFormat, {});
    job.targetSuffix = suffix;
    const JobOutcome outcome = runOne(job, sourcePath);

    QCOMPARE(outcome.failed, 0);
    QVERIFY(outcome.lastOutput.endsWith(suffix));
    // The size is checked before the format so that an empty or missing file fails with its path
    // in the message.
    QVERIFY2(QFileInfo(outcome.lastOutput).size() > 0, qPrintable(outcome.lastOutput));
    if (format == QLatin1String("PDF"))
        QCOMPARE(fileBytes(outcome.lastOutput).left(4), QByteArray("%PDF")); // policy forbids reading PDF
    else
        QCOMPARE(Fixtures::identifyFormat(outcome.lastOutput), format);
}

void RealConvertTest::iconConvertedByTheConverterGivesOneFile()
{
    // Qt has no writer for ".jpe": the converter writes it, and would number one file
    // per image of the icon, none of them under the name the job reports.
    JobRoot root;
    const QString photo = Fixtures::makePhotoLike(root.source(QStringLiteral("photo.png")), 64, 64);
    const QString icon = makeMultiImageIcon(root.source(QStringLiteral("three.ico")), photo);
    QVERIFY(!icon.isEmpty());
    ImageJobParameters job = root.batch(JobModeFormat, {});
    job.targetSuffix = QStringLiteral(".jpe");
    const JobOutcome outcome = runOne(job, icon);

    QCOMPARE(outcome.failed, 0);
    QCOMPARE(Fixtures::identifyFormat(outcome.lastOutput), QStringLiteral("JPEG"));
    // The icon was built from a 64x64 photo, and the single JPEG must have that full size, not
    // that of a smaller image of the icon.
    QCOMPARE(identify(outcome.lastOutput, QStringLiteral("%wx%h")), QStringLiteral("64x64"));
    // The folder is fresh, so a second file could only come from the converter numbering its
    // outputs.
    QCOMPARE(QDir(QFileInfo(outcome.lastOutput).path()).entryList(QDir::Files).size(), 1);
}

void RealConvertTest::compressionLowersQuality_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("jpeg source") << "photo.jpg";
    QTest::newRow("png source via work file") << "photo.png";
}

// Dimensions must stay as they were while the quality falls. The PNG row also goes through the
// work file and must still end as a JPEG.
void RealConvertTest::compressionLowersQuality()
{
    QFETCH(QString, source);
    JobRoot root;
    const QString sourcePath = Fixtures::makePhotoLike(root.source(source), 320, 240);
    ImageJobParameters job = root.batch(JobModeCompress, {});
    job.compressLevel = 50; // quality 25.5
    const JobOutcome outcome = runOne(job, sourcePath);

    QCOMPARE(outcome.failed, 0);
    QCOMPARE(Fixtures::identifyFormat(outcome.lastOutput), QStringLiteral("JPEG"));
    QCOMPARE(identify(outcome.lastOutput, QStringLiteral("%wx%h")), QStringLiteral("320x240"));
    // identify estimates the quality from the JPEG's tables, and 25.5 is no whole number, so a
    // small range is accepted. If identify fails, toInt() turns the empty answer into 0, which is
    // outside the range.
    const int quality = identify(outcome.lastOutput, QStringLiteral("%Q")).toInt();
    QVERIFY2(quality >= 24 && quality <= 27, qPrintable(QString::number(quality)));
}

// The source is 400x200, so a 300x300 request keeps the width and gives 300 * 200 / 400 = 150. The
// quarter turn comes after the resize and swaps the sides to 150x300.
void RealConvertTest::keepRatioUsesTheImagesOwnRatio_data()
{
    QTest::addColumn<QString>("angle");
    QTest::addColumn<QString>("size");
    QTest::newRow("no rotation") << "0" << "300x150";
    QTest::newRow("quarter turn") << "90" << "150x300";
}

void RealConvertTest::keepRatioUsesTheImagesOwnRatio()
{
    QFETCH(QString, angle);
    QFETCH(QString, size);
    JobRoot root;
    const QString sourcePath = Fixtures::makeImage(root.source(QStringLiteral("wide.png")), 400, 200);
    ImageJobParameters job = root.batch(JobModeSize, {});
    job.sizeMode = QStringLiteral("size");
    job.keepRatio = true;
    job.width = 300;
    job.height = 300;
    // Were this ratio used, the result would be 300x300, which neither row accepts.
    job.aspectRatio = 1.0; // the record's value must not matter
    job.rotateAngle = angle;
    const JobOutcome outcome = runOne(job, sourcePath);

    QCOMPARE(outcome.failed, 0);
    QCOMPARE(identify(outcome.lastOutput, QStringLiteral("%wx%h")), size);
}

// The suffix column is that of the output expected from a .png source: compression changes it to
// .jpg, resizing keeps .png.
void RealConvertTest::userFilesSurviveAJob_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("format to pdf") << int(JobModeFormat) << ".pdf";
    QTest::newRow("compress") << int(JobModeCompress) << ".jpg";
    QTest::newRow("resize") << int(JobModeSize) << ".png";
}

void RealConvertTest::userFilesSurviveAJob()
{
    QFETCH(int, mode);
    QFETCH(QString, suffix);

    // A folder of the user's holding a 5.jpg is the current folder while the job runs.
    QTemporaryDir userFolder;
    // The same file name as the compress step's work file. A step that wrote its work file to the
    // current folder would overwrite this one, and the byte comparison at the end would show it.
    const QString userWorkName = userFolder.filePath(QStringLiteral("5.jpg"));
    QVERIFY(!Fixtures::makePhotoLike(userWorkName, 50, 50, 7).isEmpty());
    const QByteArray userWorkBytes = fileBytes(userWorkName);
    const QString previousFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(userFolder.path()));

    JobRoot root;
    const QString sourcePath = Fixtures::makePhotoLike(root.source(QStringLiteral("50%off.png")), 90, 60);
    const QByteArray sourceBytes = fileBytes(sourcePath);
    // The fields of all three modes are filled in whatever the row, and the mode decides which of
    // them matter.
    ImageJobParameters job = root.batch(mode, {});
    job.targetSuffix = QStringLiteral(".pdf");
    job.compressLevel = 30;
    job.proportion = QStringLiteral("50%");
    const JobOutcome outcome = runOne(job, sourcePath);
    // Restored before the checks: a failing one returns at once, and the temporary folder is
    // removed on return, which would leave the process in a folder that is gone. For the same
    // reason no check stands between the two setCurrent calls.
    QDir::setCurrent(previousFolder);

    QCOMPARE(outcome.failed, 0);
    QVERIFY2(QFileInfo(outcome.lastOutput).isFile(), qPrintable(outcome.lastOutput));
    QVERIFY(QFileInfo(outcome.lastOutput).fileName().startsWith(QLatin1String("50%off_")));
    QVERIFY(outcome.lastOutput.endsWith(suffix));
    // Exactly one output, nothing under a name the converter made up.
    QCOMPARE(QFileInfo(outcome.lastOutput).dir().entryList(QDir::Files).size(), 1);
    QCOMPARE(fileBytes(sourcePath), sourceBytes);
    QCOMPARE(fileBytes(userWorkName), userWorkBytes);
    // The user's folder must hold just what it held before, so stray work files or outputs in the
    // current folder fail here.
    QCOMPARE(QDir(userFolder.path()).entryList(QDir::Files), QStringList{QStringLiteral("5.jpg")});
}

// The guiless main creates a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(RealConvertTest)
#include "tst_realconvert.moc"
