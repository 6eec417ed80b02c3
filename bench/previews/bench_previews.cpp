// Live previews of a 12-megapixel JPEG against the bare convert commands each preview
// needs, in one run on the same files; typing a watermark text and moving a beautify
// slider on a 24-megapixel JPEG against the bare commands on its small copy; then adding
// 20 12-megapixel files (import, thumbnails and size samples) against the bare commands
// of that work.
#include "draw.h"
#include "ui_draw.h"

#include "benchsandbox.h"
#include "converterenvironment.h"
#include "fixtures.h"
#include "watermarkarguments.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <algorithm>
#include <functional>

namespace {
constexpr int kWidth = 4000; // 4000 x 3000: 12 megapixels
constexpr int kHeight = 3000;
constexpr int kRounds = 5;
constexpr int kAddedFiles = 20;
constexpr double kPreviewGoal = 1.1;
constexpr int kTypingWidth = 6000; // 6000 x 4000: 24 megapixels
constexpr int kTypingHeight = 4000;
constexpr int kKeystrokes = 10;
constexpr int kUncachedKeystrokes = 3;
constexpr double kKeystrokeGoal = 1.2;       // against the bare annotate of the small copy
constexpr double kKeystrokeGainGoal = 0.1;   // against a keystroke that scales the picture anew
constexpr double kSliderGoal = 1.2;          // against the bare step on the small copy
const QString kConvert = QStringLiteral("/usr/bin/convert");

QTextStream out(stdout);

// Runs the bare commands one after another, in the environment the program gives the
// converter (its locale alone changes a run's time); false when one failed.
bool runBare(const QList<QStringList> &commands)
{
    for (const QStringList &arguments : commands) {
        QProcess convert;
        convert.setProcessEnvironment(Platform::converterEnvironment());
        convert.start(kConvert, arguments);
        if (!convert.waitForFinished(120000) || convert.exitStatus() != QProcess::NormalExit || convert.exitCode() != 0)
            return false;
    }
    return true;
}

double seconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// A figure against its goal, printed; true when met.
bool report(const QString &label, double ratio, double goal, const QString &detail)
{
    const bool met = ratio <= goal;
    out << QStringLiteral("  %1: %2, ratio %3 (goal <= %4): %5\n")
               .arg(label, detail)
               .arg(ratio, 0, 'f', 3)
               .arg(goal, 0, 'f', 2)
               .arg(met ? QStringLiteral("met") : QStringLiteral("MISSED"));
    out.flush();
    return met;
}

// Ten characters typed into the watermark text of a 24-megapixel JPEG, one preview a
// keystroke, and a beautify slider moved on the same file: each after the first preview
// of the file costs only the work on the small copy.
bool typingAndSliders(const QString &files, const QString &bareWork)
{
    const QString photo =
        Fixtures::makePhotoLike(files + QStringLiteral("/typing.jpg"), kTypingWidth, kTypingHeight, 11);
    if (photo.isEmpty())
        return false;
    draw window;
    window.m_currentFile = photo;
    window.m_fontSize = QStringLiteral("400");
    window.ui->stackedWidget_5->setCurrentIndex(0);
    const QString typed = QStringLiteral("版权所有 Zorvane");

    // The bare annotate of the small copy, with the options the keystrokes use.
    const QSize small = QSize(kTypingWidth, kTypingHeight).scaled(window.ui->label->size(), Qt::KeepAspectRatio);
    const double factor = double(kTypingWidth) / small.width();
    const QString copy = bareWork + QStringLiteral("/typing-small.jpg");
    if (!runBare({{photo, "-resize", QStringLiteral("%1x%2!").arg(small.width()).arg(small.height()), copy}}))
        return false;
    WatermarkArguments::TextOptions options;
    options.fontPath = window.m_fontPath;
    options.pointSize = QString::number(400 / factor, 'g', 6);
    options.color = window.m_textColor;
    options.opacity = window.m_textOpacity;
    options.style = window.m_textStyle;
    options.gravity = window.m_gravity;
    options.marginH = window.m_marginH;
    options.marginV = window.m_marginV;
    options.pinDensity = false;
    const QString annotated = bareWork + QStringLiteral("/typing-text.jpg");
    const auto annotateBare = [&](const QString &text, bool *ok) {
        QFile::remove(annotated);
        QFile::copy(copy, annotated);
        options.text = text;
        return seconds([&] { *ok = runBare({WatermarkArguments::text(annotated, options, annotated)}); });
    };

    // The first keystroke makes the small copy; the others draw on it. Each keystroke is
    // paired with a bare annotate of the same text, in alternating order, so that both
    // meet the same load of the machine.
    QList<double> keystrokes;
    QList<double> bare;
    for (int i = 1; i <= kKeystrokes; ++i) {
        const auto keystroke = [&] { return seconds([&] { window.ui->lineEdit->setText(typed.left(i)); }); };
        if (i == 1) {
            keystroke();
            continue;
        }
        bool ok = true;
        if (i % 2 == 0) {
            keystrokes << keystroke();
            bare << annotateBare(typed.left(i), &ok);
        } else {
            bare << annotateBare(typed.left(i), &ok);
            keystrokes << keystroke();
        }
        if (!ok)
            return false;
    }
    // As before the copy was kept: the picture scaled anew for each keystroke.
    QList<double> uncached;
    for (int i = 0; i < kUncachedKeystrokes; ++i) {
        QFile touched(photo);
        if (!touched.open(QIODevice::Append)
            || !touched.setFileTime(QDateTime::currentDateTime().addSecs(i + 1), QFileDevice::FileModificationTime))
            return false;
        touched.close();
        uncached << seconds([&] { window.ui->lineEdit->setText(typed.left(kKeystrokes - 1 - i)); });
    }

    const double keystroke = median(keystrokes);
    const double before = median(uncached);
    const double bareAnnotate = median(bare);
    out << "typing and sliders: one " << kTypingWidth << "x" << kTypingHeight << " JPEG, median of "
        << kKeystrokes - 1 << " keystrokes after the first\n";
    bool met = report(QStringLiteral("keystroke / bare annotate"), keystroke / bareAnnotate, kKeystrokeGoal,
                      QStringLiteral("keystroke %1 s, bare annotate %2 s").arg(keystroke, 0, 'f', 3)
                          .arg(bareAnnotate, 0, 'f', 3));
    met = report(QStringLiteral("keystroke / keystroke scaling anew"), keystroke / before, kKeystrokeGainGoal,
                 QStringLiteral("keystroke %1 s, scaling anew %2 s").arg(keystroke, 0, 'f', 3).arg(before, 0, 'f', 3))
        && met;

    // A beautify slider: each change one brightness-contrast step on the small copy.
    window.previewBeautify();
    QList<double> slider;
    QList<double> bareSlider;
    const QString stepped = bareWork + QStringLiteral("/typing-beautify.jpg");
    for (int value = 52; value < 52 + 2 * kKeystrokes; value += 2) {
        const auto move = [&] { slider << seconds([&] { window.ui->spinBox_3->setValue(value); }); };
        bool ok = true;
        const auto step = [&] {
            QFile::remove(stepped);
            QFile::copy(copy, stepped);
            const QString amount = QString::number((value - 50) * 2) + QLatin1Char('x') + window.m_contrast;
            bareSlider << seconds([&] { ok = runBare({{stepped, "-brightness-contrast", amount, stepped}}); });
        };
        if (value % 4 == 0) {
            move();
            step();
        } else {
            step();
            move();
        }
        if (!ok)
            return false;
    }
    const double sliderTime = median(slider);
    const double bareStep = median(bareSlider);
    met = report(QStringLiteral("beautify slider / bare step"), sliderTime / bareStep, kSliderGoal,
                 QStringLiteral("slider %1 s, bare step %2 s").arg(sliderTime, 0, 'f', 3).arg(bareStep, 0, 'f', 3))
        && met;
    return met;
}

struct PreviewCase
{
    QString label;
    std::function<void(draw &)> setUp;
    std::function<void(draw &)> preview;
    std::function<QList<QStringList>(const QString &work)> bare;
};
} // namespace

int main(int argc, char **argv)
{
    // The sandbox lives in the system's temporary folder, made before TMPDIR moves into it.
    QTemporaryDir sandbox(QDir::temp().filePath(QStringLiteral("bench-previews-XXXXXX")));
    if (!sandbox.isValid())
        return 1;
    isolate(sandbox.path());
    QApplication app(argc, argv);
    if (!QFileInfo(kConvert).isExecutable()) {
        fprintf(stderr, "bench_previews: %s is missing\n", qPrintable(kConvert));
        return 1;
    }

    const QString files = sandbox.filePath(QStringLiteral("files"));
    const QString bareWork = sandbox.filePath(QStringLiteral("bare"));
    QDir().mkpath(files);
    QDir().mkpath(bareWork);
    const QString photo = Fixtures::makePhotoLike(files + QStringLiteral("/photo.jpg"), kWidth, kHeight, 7);
    const QString logo = Fixtures::makePhotoLike(files + QStringLiteral("/logo.png"), 1200, 600, 3);
    if (photo.isEmpty() || logo.isEmpty()) {
        fprintf(stderr, "bench_previews: cannot write the source images\n");
        return 1;
    }

    // The system's fonts do not matter here; the default watermark font serves.
    QTemporaryDir noFonts;
    draw::setFontFoldersForTesting({noFonts.path()});
    draw window;
    window.m_currentFile = photo;

    // The preview label takes a 4000 x 3000 picture at 186 x 140: factor 4000 / 186.
    const QString small = QStringLiteral("186x140!");
    const double factor = 4000.0 / 186.0;
    const auto scaledCopy = [&](const QString &target) { return QStringList{photo, "-auto-orient", "+repage", "-resize", small, target}; };

    const QList<PreviewCase> cases{
        {QStringLiteral("rotate 90"),
         [](draw &) {},
         [&](draw &w) { w.previewRotate(QStringLiteral("90"), photo); },
         [&](const QString &work) {
             return QList<QStringList>{{photo, "-auto-orient", "+repage", "-rotate", "90", work + "/rotated.jpg"}};
         }},
        {QStringLiteral("beautify, every step"),
         [](draw &w) {
             w.m_brightness = QStringLiteral("10");
             w.m_contrast = QStringLiteral("10");
             w.m_moonlight = QStringLiteral("0.5");
             w.m_exposure = QStringLiteral("8");
             w.m_oilPaint = QStringLiteral("3");
             w.m_colorMode = QStringLiteral("Rec709Luma");
             w.m_noise = QStringLiteral("10");
         },
         [](draw &w) { w.previewBeautify(); },
         [&](const QString &work) {
             const QString t = work + "/beautify.jpg";
             return QList<QStringList>{scaledCopy(t),
                                       {t, "-brightness-contrast", "10x10", t},
                                       {t, "-blue-shift", "0.5", t},
                                       {t, "-evaluate", "Multiply", "8", t},
                                       {t, "-paint", "3", t},
                                       {t, "-grayscale", "Rec709Luma", t},
                                       {t, "-noise", "10", t}};
         }},
        {QStringLiteral("text watermark"),
         [](draw &w) {
             w.m_text = QStringLiteral("Varotesk 水印");
             w.m_fontSize = QStringLiteral("200");
         },
         [](draw &w) { w.previewTextWatermark(); },
         [&](const QString &work) {
             const QString t = work + "/text.jpg";
             WatermarkArguments::TextOptions options;
             options.fontPath = window.m_fontPath;
             options.pointSize = QString::number(200 / factor, 'g', 6);
             options.color = QStringLiteral("255,0,0,");
             options.opacity = QStringLiteral("1");
             options.style = QStringLiteral("dange");
             options.gravity = QStringLiteral("northwest");
             options.marginH = options.marginV = QStringLiteral("0");
             options.text = QStringLiteral("Varotesk 水印");
             options.pinDensity = false;
             return QList<QStringList>{scaledCopy(t), WatermarkArguments::text(t, options, t)};
         }},
        {QStringLiteral("picture watermark"),
         [&](draw &w) {
             w.ui->lineEdit_2->setText(logo);
             w.m_imageScale = QStringLiteral("50%");
         },
         [](draw &w) { w.previewImageWatermark(); },
         [&](const QString &work) {
             const QString t = work + "/picture.jpg";
             const QString s = work + "/resized_setphoto.png";
             return QList<QStringList>{
                 scaledCopy(t),
                 {logo, "-auto-orient", "+repage", "-resize",
                  QString::number(1200 / factor, 'g', 6) + "x" + QString::number(600 / factor, 'g', 6) + "!", s},
                 WatermarkArguments::pictureScaling(s, "50%", "1", s),
                 WatermarkArguments::pictureComposite(t, {}, s, "northwest", "0", "0", t)};
         }},
    };

    // One converter run first, so neither side pays for a cold start.
    runBare({{photo, "-resize", "10%", bareWork + "/warm.png"}});

    out << "previews: one " << kWidth << "x" << kHeight << " JPEG, preview time / bare convert time (best of "
        << kRounds << ")\n";
    bool allMet = true;
    for (const PreviewCase &c : cases) {
        c.setUp(window);
        double preview = 1e9;
        double bare = 1e9;
        bool failed = false;
        for (int round = 0; round < kRounds && !failed; ++round) {
            // Alternate which side goes first, so neither always meets a warmer machine.
            const auto timeBare = [&] {
                bool ok = true;
                bare = qMin(bare, seconds([&] { ok = runBare(c.bare(bareWork)); }));
                return ok;
            };
            const auto timePreview = [&] {
                window.ui->label->clear();
                preview = qMin(preview, seconds([&] { c.preview(window); }));
                return !window.ui->label->pixmap(Qt::ReturnByValue).isNull();
            };
            failed = round % 2 == 0 ? !(timeBare() && timePreview()) : !(timePreview() && timeBare());
        }
        if (failed) {
            out << "  " << c.label << ": FAILED\n";
            allMet = false;
            continue;
        }
        const double ratio = preview / bare;
        const bool met = ratio <= kPreviewGoal;
        allMet = allMet && met;
        out << QStringLiteral("  %1: preview %2 s, bare %3 s, ratio %4 (goal <= %5): %6\n")
                   .arg(c.label, -22)
                   .arg(preview, 6, 'f', 3)
                   .arg(bare, 6, 'f', 3)
                   .arg(ratio, 0, 'f', 3)
                   .arg(kPreviewGoal, 0, 'f', 2)
                   .arg(met ? QStringLiteral("met") : QStringLiteral("MISSED"));
        out.flush();
    }

    allMet = typingAndSliders(files, bareWork) && allMet;

    // Adding files: the import thread's reports, each with a thumbnail, a size sample at
    // level 50 and the format page's preview, against the converter work of that.
    QStringList added;
    for (int i = 0; i < kAddedFiles; ++i) {
        const QString path = QStringLiteral("%1/add%2.jpg").arg(files).arg(i + 1, 2, 10, QLatin1Char('0'));
        if (!QFile::copy(photo, path)) {
            fprintf(stderr, "bench_previews: cannot copy the source image\n");
            return 1;
        }
        added << path;
    }
    draw adding;
    adding.ui->label_35->setText(QStringLiteral("50"));
    const double addTime = seconds([&] {
        adding.addDroppedPaths(added);
        waitFor([&] { return !adding.m_importThread && adding.m_fileCount == kAddedFiles; }, 600000);
    });
    const bool addedAll = adding.m_fileCount == kAddedFiles;
    const double addBare = seconds([&] {
        for (const QString &path : added) {
            const QString sample = bareWork + QStringLiteral("/13.jpg");
            runBare({{path, "-resize", "72x76!", bareWork + "/thumb.jpg"},
                     {path, sample},
                     {"-quality", "35.8", sample, sample}});
        }
    });
    out << QStringLiteral("  add %1 files: %2 s (%3 s a file), bare %4 s, ratio %5%6\n")
               .arg(kAddedFiles)
               .arg(addTime, 0, 'f', 2)
               .arg(addTime / kAddedFiles, 0, 'f', 2)
               .arg(addBare, 0, 'f', 2)
               .arg(addTime / addBare, 0, 'f', 3)
               .arg(addedAll ? QString() : QStringLiteral(" (FAILED: only %1 added)").arg(adding.m_fileCount));
    out << "  (the import thread paces its reports 500 ms apart)\n";
    out.flush();
    return allMet && addedAll ? 0 : 2;
}
