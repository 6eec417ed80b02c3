// Batch jobs against the bare convert commands a user would type for the same work,
// on the same 20 photo-like JPEGs in one run, and one phone photo stored sideways with
// an EXIF orientation. Prints one ratio per case.
//   bench_imagejobs [label-part...]   only the cases whose label holds one of the parts
#include "allpush.h"
#include "fixtures.h"
#include "modefolders.h"
#include "orientedpictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {
constexpr int kImages = 20;
constexpr int kWidth = 2400; // 2400 x 1800: 4.3 megapixels
constexpr int kHeight = 1800;
constexpr int kTurnedWidth = 4000; // 4000 x 3000 stored, shown 3000 x 4000: 12 megapixels
constexpr int kTurnedHeight = 3000;
const QString kConvert = QStringLiteral("/usr/bin/convert");

QTextStream out(stdout);

struct Case
{
    QString label;
    ImageJobParameters job;                                   // mode and options; paths are added
    std::function<QStringList(const QString &, const QString &)> bareArguments; // (source, target)
    QString bareSuffix;
    double goal;      // the ratio must stay at or below this
    bool strictGoal;  // true: must be below the goal
    int rounds;       // close calls are measured more often; the best time of each side counts
    QStringList sources = {}; // the 20 photos when empty
};

// Wall time of one batch job over every source, or -1 when an image failed.
double timeJob(const Case &c)
{
    AllPush push;
    ImageJobParameters job = c.job;
    if (!c.sources.isEmpty())
        job.paths = c.sources;
    push.setParameters(job);
    int failed = -1;
    QObject::connect(&push, &AllPush::Pushfinished, &push,
                     [&failed](const QString &, int, int falsenum, const QString &) { failed = falsenum; },
                     Qt::DirectConnection);
    QElapsedTimer timer;
    timer.start();
    push.start();
    push.wait();
    const double seconds = timer.nsecsElapsed() / 1e9;
    return failed == 0 ? seconds : -1.0;
}

// Wall time of the bare commands, one after another, or -1 when one failed.
double timeBare(const Case &c, const QStringList &photos, const QString &targetFolder)
{
    const QStringList &sources = c.sources.isEmpty() ? photos : c.sources;
    QElapsedTimer timer;
    timer.start();
    for (const QString &source : sources) {
        const QString target = targetFolder + QLatin1Char('/') + QFileInfo(source).completeBaseName() + c.bareSuffix;
        QProcess convert;
        convert.start(kConvert, c.bareArguments(source, target));
        if (!convert.waitForFinished(120000) || convert.exitStatus() != QProcess::NormalExit || convert.exitCode() != 0)
            return -1.0;
    }
    return timer.nsecsElapsed() / 1e9;
}

bool emptyFolder(const QString &path)
{
    QDir dir(path);
    return dir.removeRecursively() && QDir().mkpath(path);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!QFileInfo(kConvert).isExecutable()) {
        fprintf(stderr, "bench_imagejobs: %s is missing\n", qPrintable(kConvert));
        return 1;
    }

    QTemporaryDir work;
    const QString sourceFolder = work.filePath(QStringLiteral("sources"));
    const QString root = work.filePath(QStringLiteral("root"));
    const QString bareFolder = work.filePath(QStringLiteral("bare"));
    QDir().mkpath(sourceFolder);
    QStringList sources;
    for (int i = 0; i < kImages; ++i) {
        const QString path = Fixtures::makePhotoLike(
            sourceFolder + QStringLiteral("/photo%1.jpg").arg(i + 1, 2, 10, QLatin1Char('0')), kWidth, kHeight, i + 1);
        if (path.isEmpty()) {
            fprintf(stderr, "bench_imagejobs: cannot write the source images\n");
            return 1;
        }
        sources << path;
    }
    // A phone's portrait photo: landscape pixels and Orientation 6.
    const QString turned = OrientedPictures::writeTaggedJpeg(
        sourceFolder + QStringLiteral("/turned.jpg"), Fixtures::photoLike(kTurnedWidth, kTurnedHeight, 99), 6,
        OrientedPictures::ByteOrder::BigEndian, 92);
    if (turned.isEmpty()) {
        fprintf(stderr, "bench_imagejobs: cannot write the turned photo\n");
        return 1;
    }

    auto job = [&](int mode) {
        ImageJobParameters p;
        p.mode = mode;
        p.outputRoot = root;
        p.paths = sources;
        p.single = false;
        return p;
    };
    auto toFormat = [&](const char *suffix) {
        ImageJobParameters p = job(JobModeFormat);
        p.targetSuffix = QString::fromLatin1(suffix);
        return p;
    };
    ImageJobParameters compress = job(JobModeCompress);
    compress.compressLevel = 50;
    ImageJobParameters resize = job(JobModeSize);
    resize.sizeMode = QStringLiteral("size");
    resize.keepRatio = true;
    resize.width = 1600;
    resize.height = 1600;
    resize.rotateAngle = QStringLiteral("90");

    const auto plain = [](const QString &s, const QString &t) { return QStringList{s, t}; };
    const QList<Case> cases{
        {QStringLiteral("format .png"), toFormat(".png"), plain, QStringLiteral(".png"), 1.0, true, 1},
        {QStringLiteral("format .webp"), toFormat(".webp"), plain, QStringLiteral(".webp"), 1.0, true, 1},
        {QStringLiteral("format .pdf"), toFormat(".pdf"), plain, QStringLiteral(".pdf"), 1.05, false, 3},
        {QStringLiteral("compress level 50"), compress,
         [](const QString &s, const QString &t) { return QStringList{QStringLiteral("-quality"), QStringLiteral("25.5"), s, t}; },
         QStringLiteral(".jpg"), 1.05, false, 3},
        // 4:3 sources in a 1600 x 1600 box keep their ratio: 1600 x 1200.
        {QStringLiteral("resize keep ratio"), resize,
         [](const QString &s, const QString &t) {
             return QStringList{s, QStringLiteral("-resize"), QStringLiteral("1600x1200!"),
                                QStringLiteral("-rotate"), QStringLiteral("90"), t};
         },
         QStringLiteral(".jpg"), 1.05, false, 3},
        // The photo as it shows, the same work by hand: turned upright, written as PNG.
        {QStringLiteral("turned 12 MP to .png"), toFormat(".png"),
         [](const QString &s, const QString &t) { return QStringList{s, QStringLiteral("-auto-orient"), t}; },
         QStringLiteral(".png"), 1.05, false, 3, {turned}},
    };

    // One converter run first, so neither side pays for a cold start.
    QProcess::execute(kConvert, {sources.first(), QStringLiteral("-resize"), QStringLiteral("10%"),
                                 work.filePath(QStringLiteral("warm.png"))});

    out << "imagejobs: " << kImages << " JPEGs of " << kWidth << "x" << kHeight
        << ", batch job time / bare convert time\n";
    bool allMet = true;
    // Arguments, when given, pick the cases whose label holds one of them.
    const QStringList picked = app.arguments().mid(1);
    for (const Case &c : cases) {
        if (!picked.isEmpty()
            && std::none_of(picked.begin(), picked.end(), [&c](const QString &p) { return c.label.contains(p); }))
            continue;
        double bare = -1.0;
        double jobTime = -1.0;
        bool failed = false;
        for (int round = 0; round < c.rounds && !failed; ++round) {
            for (const QString &folder : {ModeFolders::format(), ModeFolders::compress(), ModeFolders::size()})
                emptyFolder(root + folder);
            emptyFolder(bareFolder);
            // Alternate which side goes first, so neither always meets a warmer machine.
            double b = 0;
            double j = 0;
            if (round % 2 == 0) {
                b = timeBare(c, sources, bareFolder);
                j = timeJob(c);
            } else {
                j = timeJob(c);
                b = timeBare(c, sources, bareFolder);
            }
            failed = b < 0 || j < 0;
            bare = round == 0 ? b : qMin(bare, b);
            jobTime = round == 0 ? j : qMin(jobTime, j);
        }
        if (failed) {
            out << "  " << c.label << ": FAILED (" << (bare < 0 ? "bare convert" : "job") << ")\n";
            allMet = false;
            continue;
        }
        const double ratio = jobTime / bare;
        const bool met = c.strictGoal ? ratio < c.goal : ratio <= c.goal;
        allMet = allMet && met;
        out << QStringLiteral("  %1: job %2 s, bare %3 s, ratio %4 (goal %5 %6): %7\n")
                   .arg(c.label, -18)
                   .arg(jobTime, 6, 'f', 2)
                   .arg(bare, 6, 'f', 2)
                   .arg(ratio, 0, 'f', 3)
                   .arg(c.strictGoal ? QStringLiteral("<") : QStringLiteral("<="))
                   .arg(c.goal, 0, 'f', 2)
                   .arg(met ? QStringLiteral("met") : QStringLiteral("MISSED"));
        out.flush();
    }
    return allMet ? 0 : 2;
}
