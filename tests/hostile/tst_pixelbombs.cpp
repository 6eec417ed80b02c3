// Pictures whose header claims more pixels than the converter's limits are refused as
// unreadable before anything decodes them: in every step, at import and in the
// estimates, quickly and with little memory.
#include "addfilethread.h"
#include "compressedsize.h"
#include "fakeconverter.h"
#include "hostilejobs.h"
#include "imagefiletexts.h"
#include "mythread.h"
#include "peakmemory.h"
#include "pixelbombs.h"
#include "pixellimits.h"
#include "watermarkarguments.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest>
#include <functional>

namespace {

// Growth in peak memory allowed for one measured call. 20,000 x 20,000 pixels at 4 bytes each make
// the 1,600 MB, so the bound lies far below a decoded picture yet leaves room for ordinary work.
constexpr qint64 kBoundMegabytes = 64; // a decoded bomb would take 1,600 MB and more

} // namespace

// The first cases pin down how the limits are read and applied, the later ones send bombs through
// each entry point. Those use a FakeConverter, whose record of runs must stay empty, and two of
// them measure the growth in peak memory around the calls.
class PixelBombsTest : public QObject
{
    Q_OBJECT
private slots:
    void limitsFromTheListing_data();
    void limitsFromTheListing();
    void systemLimitsAreDebians();
    void stepsRefuseBombs_data();
    void stepsRefuseBombs();
    void importAndEstimatesRefuseBombs_data();
    void importAndEstimatesRefuseBombs();
    void bombIsNoWatermarkPicture();

private:
    QString bomb(const QString &kind, const QString &folder);
};

QString PixelBombsTest::bomb(const QString &kind, const QString &folder)
{
    if (kind == QLatin1String("jpeg 20000"))
        return PixelBombs::truncatedJpeg(folder + QStringLiteral("/bomb.jpg"), 20000);
    if (kind == QLatin1String("png 50000"))
        return PixelBombs::hugePngHeader(folder + QStringLiteral("/bomb.png"), 50000);
    // Reached by each kind not named above, so a new kind needs its own branch before this line.
    // 16,001 is one more than the default width limit of 16,000.
    return PixelBombs::hugePngHeader(folder + QStringLiteral("/wide.png"), 16001);
}

void PixelBombsTest::limitsFromTheListing_data()
{
    QTest::addColumn<QString>("listing");
    QTest::addColumn<qint64>("width");
    QTest::addColumn<qint64>("height");
    QTest::addColumn<qint64>("area");
    // The suffixes count in thousands, not 1,024s: 16KP is 16,000 and 128MP is 128,000,000. The
    // other lines, such as the memory one, must not disturb the result.
    QTest::newRow("debian policy") << "Resource limits:\n  Width: 16KP\n  Height: 16KP\n  Area: 128MP\n  Memory: 256MiB\n"
                                   << qint64(16000) << qint64(16000) << qint64(128000000);
    QTest::newRow("decimal fractions") << "  Width: 1.5MP\n  Height: 300P\n  Area: 2GP\n"
                                       << qint64(1500000) << qint64(300) << qint64(2000000000);
    // -1 stands for no limit, which keeps it apart from a value that was not found; that one falls
    // back to the defaults, as the next row shows.
    QTest::newRow("unlimited") << "  Width: unlimited\n  Height: unlimited\n  Area: unlimited\n"
                               << qint64(-1) << qint64(-1) << qint64(-1);
    QTest::newRow("nothing said keeps the defaults") << "convert: unrecognized option" << qint64(16000)
                                                     << qint64(16000) << qint64(128000000);
}

void PixelBombsTest::limitsFromTheListing()
{
    QFETCH(QString, listing);
    QFETCH(qint64, width);
    QFETCH(qint64, height);
    QFETCH(qint64, area);
    const PixelLimits limits = PixelLimits::parse(listing);
    QCOMPARE(limits.width, width);
    QCOMPARE(limits.height, height);
    QCOMPARE(limits.area, area);
}

void PixelBombsTest::systemLimitsAreDebians()
{
    if (!RealConverter::available())
        QSKIP("ImageMagick's converter is not installed");
    const PixelLimits limits = PixelLimits::system();
    // 16,000 x 8,000 is exactly 128,000,000, so a picture right at the width and area limits is
    // still allowed.
    QVERIFY(limits.allows(QSize(16000, 8000)));
    // One pixel too wide, with an area of only 160,010: each side is checked by itself, not just
    // the product.
    QVERIFY(!limits.allows(QSize(16001, 10)));
    QVERIFY(!limits.allows(QSize(10, 16001)));
    // Both sides are within 16,000 here, so the area alone refuses it.
    QVERIFY(!limits.allows(QSize(12000, 12000))); // 144 megapixels
    QVERIFY(limits.allows(QSize()));              // a header that tells nothing
}

void PixelBombsTest::stepsRefuseBombs_data()
{
    QTest::addColumn<Step>("step");
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"jpeg 20000", "png 50000", "png 16001 wide"}) {
        for (Step step : everyStep())
            QTest::addRow("%s, %s", kind, stepLabel(step)) << step << QString::fromLatin1(kind);
    }
}

void PixelBombsTest::stepsRefuseBombs()
{
    QFETCH(Step, step);
    QFETCH(QString, kind);
    JobRoot root;
    const QString source = bomb(kind, root.sourceFolder());
    QVERIFY(!source.isEmpty());
    // An ordinary, readable picture, so that the watermark step fails because of its source and
    // not because of this one.
    const QString picture = Fixtures::makeImage(root.source(QStringLiteral("logo.png")), 4, 4);
    FakeConverter fake;

    TestablePush push;
    push.setParameters(jobFor(step, root, source, picture));
    JobOutcome outcome;
    // The job runs inside the measured call and its outcome is carried out by reference, so the
    // checks themselves do not count towards the growth.
    const qint64 growth = PeakMemory::growthMegabytes([&] { outcome = runJobHere(push); });
    QCOMPARE(outcome.failed, 1);
    // Refused as unreadable, before any converter run.
    QCOMPARE(outcome.sizes, QList<int>{0});
    QVERIFY(fake.runs().isEmpty());
    QVERIFY(!QFileInfo::exists(outcome.lastOutput));
    // A negative growth means there was no measurement; the memory check is then left out while
    // the others still hold.
    if (growth >= 0)
        QVERIFY2(growth < kBoundMegabytes, qPrintable(QString::number(growth)));
}

void PixelBombsTest::importAndEstimatesRefuseBombs_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("jpeg 20000") << QStringLiteral("jpeg 20000");
    QTest::newRow("png 50000") << QStringLiteral("png 50000");
}

void PixelBombsTest::importAndEstimatesRefuseBombs()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString source = bomb(kind, dir.path());
    QVERIFY(!source.isEmpty());
    FakeConverter fake;

    // Both start with a text that is not empty, so the empty results checked below prove that the
    // calls ran and answered nothing.
    QString dimensions = QStringLiteral("unset");
    QString sample = QStringLiteral("unset");
    QList<QList<QVariant>> reports;
    QList<QList<QVariant>> estimates;
    // One measurement spans all four ways in: the dimensions text, the sample, the import thread
    // and the estimate thread. The peak therefore covers the worst of them.
    const qint64 growth = PeakMemory::growthMegabytes([&] {
        dimensions = imageDimensionsText(source);
        sample = sampleCompressedSize(source, 50);

        AddFileThread import;
        AddFileThread::setReportPauseForTesting(0);
        import.setParameters(QString(), {source}, false);
        QSignalSpy reported(&import, &AddFileThread::SendFileSize);
        import.start();
        import.wait();
        // Copied out because the spy ends with this block; the thread has finished by then, so
        // nothing is added while copying.
        reports = reported;

        MyThread estimate;
        QTemporaryDir work;
        estimate.setParameters({source}, estimateQualityText(50), work.path());
        QSignalSpy sizes(&estimate, &MyThread::SendSize);
        // The thread is started and waited for while its work folder still exists; both go away at
        // the end of the block.
        estimate.start();
        estimate.wait();
        estimates = sizes;
    });

    // Import: no dimensions, so the file is refused as unreadable ("导入失败!").
    QCOMPARE(dimensions, QString());
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.at(0).at(3).toString(), QString());
    QCOMPARE(reports.at(0).at(5).toBool(), false);
    // Estimates: no size.
    QCOMPARE(sample, QString());
    QCOMPARE(estimates.size(), 1);
    // Even with a known original size of "5.7 KB", the reported estimate must lead to an empty
    // text and not to some made-up size.
    QCOMPARE(expectedSizeText(QStringLiteral("5.7 KB"), estimates.at(0).at(0).toString()), QString());
    QVERIFY(fake.runs().isEmpty());
    if (growth >= 0)
        QVERIFY2(growth < kBoundMegabytes, qPrintable(QString::number(growth)));
}

void PixelBombsTest::bombIsNoWatermarkPicture()
{
    QTemporaryDir dir;
    QVERIFY(!WatermarkArguments::isReadablePicture(bomb(QStringLiteral("jpeg 20000"), dir.path())));
    // The counterpart: an ordinary small picture is accepted, so the refusal above is not simply a
    // function that says no to everything.
    QVERIFY(WatermarkArguments::isReadablePicture(Fixtures::makeImage(dir.filePath(QStringLiteral("ok.png")), 4, 4)));
}

QTEST_GUILESS_MAIN(PixelBombsTest)
#include "tst_pixelbombs.moc"
