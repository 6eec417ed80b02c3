// Adding one 16000 x 8000 PNG (as many pixels as the converter takes) to the file list at
// compression level 50, once opaque and once with transparency: how long the window is
// held and how far the process's peak memory rises over what it held before. Only the
// transparent picture is to be decoded for the transparency check, so the opaque one
// costs what the add costs without that check: its thumbnail, size sample and preview.
//   bench_addlarge [rounds]
#include "draw.h"
#include "ui_draw.h"

#include "benchsandbox.h"
#include "peakmemory.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

namespace {
constexpr int kWidth = 16000;
constexpr int kHeight = 8000;
constexpr int kDefaultRounds = 3;
// The opaque picture is never decoded whole: its add stays far below one decoded copy
// (16000 x 8000 x 4 bytes, 488 MB).
constexpr qint64 kOpaquePeakGoalMegabytes = 64;

QTextStream out(stdout);

// A flat picture with a few shapes: large in pixels, small as a file (about half a megabyte).
QString makePicture(const QString &path, bool transparent)
{
    QImage image(kWidth, kHeight, transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(transparent ? QColor(Qt::transparent) : QColor(48, 112, 176));
    {
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(224, 160, 64));
        painter.drawEllipse(QPoint(kWidth / 2, kHeight / 2), kHeight / 3, kHeight / 3);
        painter.setBrush(QColor(20, 20, 20, transparent ? 128 : 255));
        painter.drawRect(kWidth / 8, kHeight / 8, kWidth / 4, kHeight / 4);
    }
    return image.save(path, "png") ? path : QString();
}

struct Figures
{
    double seconds = 0;
    qint64 peakMegabytes = 0;
    bool added = false;
};

Figures addOnce(const QString &path)
{
    Figures figures;
    draw window;
    window.ui->label_35->setText(QStringLiteral("50"));
    QElapsedTimer timer;
    figures.peakMegabytes = PeakMemory::growthMegabytes([&] {
        timer.start();
        figures.added = window.addImageFile(path, true);
        figures.seconds = timer.nsecsElapsed() / 1e9;
    });
    return figures;
}
} // namespace

int main(int argc, char **argv)
{
    // The sandbox lives in the system's temporary folder, made before TMPDIR moves into it.
    QTemporaryDir sandbox(QDir::temp().filePath(QStringLiteral("bench-addlarge-XXXXXX")));
    if (!sandbox.isValid())
        return 1;
    isolate(sandbox.path());
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : kDefaultRounds;

    const QString files = sandbox.filePath(QStringLiteral("files"));
    QDir().mkpath(files);
    // No fonts are needed here; an empty folder keeps the font list quick.
    draw::setFontFoldersForTesting({files});

    struct Case
    {
        QString label;
        QString path;
    };
    const QList<Case> cases{{QStringLiteral("opaque"), makePicture(files + QStringLiteral("/opaque.png"), false)},
                            {QStringLiteral("transparent"), makePicture(files + QStringLiteral("/transparent.png"), true)}};
    out << "add one " << kWidth << "x" << kHeight << " PNG at compression level 50 (best time of " << rounds
        << ", highest peak growth)\n";
    bool allAdded = true;
    bool allMet = true;
    for (const Case &c : cases) {
        if (c.path.isEmpty()) {
            fprintf(stderr, "bench_addlarge: cannot write the %s picture\n", qPrintable(c.label));
            return 1;
        }
        double best = 1e9;
        qint64 peak = 0;
        bool added = true;
        for (int round = 0; round < rounds; ++round) {
            const Figures figures = addOnce(c.path);
            best = qMin(best, figures.seconds);
            peak = qMax(peak, figures.peakMegabytes);
            added = added && figures.added;
        }
        allAdded = allAdded && added;
        QString goal;
        if (c.label == QLatin1String("opaque")) {
            const bool met = peak >= 0 && peak < kOpaquePeakGoalMegabytes;
            goal = QStringLiteral(" (goal < %1 MB): %2").arg(kOpaquePeakGoalMegabytes)
                       .arg(met ? QStringLiteral("met") : QStringLiteral("MISSED"));
            allMet = allMet && met;
        }
        out << QStringLiteral("  %1 (%2 KB): %3 s, peak memory +%4 MB%5%6\n")
                   .arg(c.label, -11)
                   .arg(QFileInfo(c.path).size() / 1024)
                   .arg(best, 0, 'f', 2)
                   .arg(peak)
                   .arg(goal, added ? QString() : QStringLiteral(" (FAILED: not added)"));
        out.flush();
    }
    return allAdded && allMet ? 0 : 2;
}
