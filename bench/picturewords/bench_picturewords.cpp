// One picture-with-words send end to end against the local stand-in with a 4 MB JPEG
// (Base64, signing, vision request, upload, record) against the bare work: the same
// Base64 and form encoding with base64 and sed, and the same three requests with curl.
#include "fixtures.h"
#include "imageandwordthread.h"
#include "picturewordsfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

#include <functional>

namespace {
constexpr int kRounds = 5;
// The thread may take at most 10 percent longer than the bare work: against 0.200 s, 0.220 s is
// the limit.
constexpr double kGoal = 1.1;
// Decimal megabytes, matching the division by 1e6 in the printed size.
constexpr qint64 kTargetBytes = 4 * 1000 * 1000;

QTextStream out(stdout);

// Times one call and folds its result into *ok. work() stands first in the condition so that it
// runs even after an earlier failure, and *ok never returns to true. A failed call still yields a
// time, so callers check ok before using it.
double seconds(const std::function<bool()> &work, bool *ok)
{
    QElapsedTimer timer;
    timer.start();
    *ok = work() && *ok;
    return timer.nsecsElapsed() / 1e9;
}

// Blocks until the program ends, for 120 s at most. A program that cannot start, times out,
// crashes or exits non-zero gives false. No shell is involved, so arguments need no quoting.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// A photo-like JPEG of about 4 MB.
QString makeJpeg(const QString &folder)
{
    // Grows the picture until the file is big enough, starting at 2666 x 2000 and adding 200 to
    // the height each time. Every try writes the same path, so only the last one remains.
    for (int side = 2000; side <= 4000; side += 200) {
        const QString path = Fixtures::makePhotoLike(folder + QStringLiteral("/photo.jpg"), side * 4 / 3, side, 5, 97);
        if (QFileInfo(path).size() >= kTargetBytes)
            return path;
    }
    // Even the 4000-pixel height stayed below the target; main takes the empty path as a failure.
    return QString();
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    // The HTTP client's own debug lines would drown the figures.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    // The stand-in services are built beside the programs.
    if (qEnvironmentVariableIsEmpty("VAROTESK_BIN_DIR"))
        qputenv("VAROTESK_BIN_DIR", QFile::encodeName(QCoreApplication::applicationDirPath() + "/../bin"));
    // Checked before the services start, since a missing tool would otherwise show only as a
    // failed run.
    if (QStandardPaths::findExecutable("curl").isEmpty() || QStandardPaths::findExecutable("base64").isEmpty()) {
        fprintf(stderr, "bench_picturewords: curl and base64 are needed\n");
        return 1;
    }
    PictureWordsFixture fixture;
    if (!fixture.start()) {
        fprintf(stderr, "bench_picturewords: %s\n", qPrintable(fixture.error()));
        return 1;
    }
    const QString work = fixture.workPath(QStringLiteral("bench"));
    QDir().mkpath(work);
    const QString photo = makeJpeg(work);
    if (photo.isEmpty()) {
        fprintf(stderr, "bench_picturewords: cannot write the picture\n");
        return 1;
    }
    const QString base = fixture.services().base();
    const QString host = fixture.visionHost();
    const QString ca = fixture.caFile();
    const QString body = work + QStringLiteral("/body");

    // One send through a fresh thread object. It counts as done only when SendWord brought some
    // content and a positive id; without that signal the result stays false.
    const auto thread = [&] {
        ImageAndWordThread request;
        request.m_imagePath = photo;
        request.m_uid = 9;
        request.m_visionHost = host;
        request.m_imageServiceBase = base;
        bool answered = false;
        // Connected without a context object, the lambda runs directly in the emitting thread. It
        // therefore needs no event loop here, and wait() makes sure the flag is written before it
        // is read.
        QObject::connect(&request, &ImageAndWordThread::SendWord, [&](const QString &content, QString, QString, int id) {
            answered = !content.isEmpty() && id > 0;
        });
        request.start();
        request.wait();
        return answered;
    };

    // The same work by hand, ending at the first step that fails. Besides letters and digits,
    // Base64 uses only +, / and =, so three sed replacements complete the form encoding: a+b/c=
    // becomes a%2Bb%2Fc%3D. -w0 keeps the output on one line. In the bash call "encode" fills $0,
    // which makes the photo $1 and the body file $2.
    const auto bare = [&] {
        // Base64 and form encoding of the picture.
        if (!run(QStringLiteral("bash"),
                 {"-c", "{ printf image_base64=; base64 -w0 \"$1\" | sed 's/+/%2B/g; s|/|%2F|g; s/=/%3D/g'; } > \"$2\"",
                  "encode", photo, body}))
            return false;
        QFile file(body);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        // Signed anew on each run, with the current UTC time and the very bytes curl sends below.
        const auto signedRequest =
            ImageAndWordThread::signRequest(host, file.readAll(), PictureWordsFixture::kAccessKeyId,
                                            PictureWordsFixture::kSecretAccessKey.toUtf8(),
                                            QDateTime::currentDateTimeUtc());
        // --fail turns an HTTP error status into a non-zero exit code, which run() reports as
        // false. Without it an error answer would count as a success.
        QStringList vision{"-sS", "--fail", "--cacert", ca, "-o", work + "/vision.json"};
        for (const std::string &line : signedRequest.headerLines)
            vision << "-H" << QString::fromStdString(line);
        // --data-binary sends the file byte for byte, so the request body stays equal to the one
        // that was signed.
        vision << "--data-binary" << "@" + body
               << QStringLiteral("https://%1/?Action=PoemMaterial&Version=2020-08-26").arg(host);
        if (!run("curl", vision))
            return false;
        if (!run("curl", {"-sS", "--fail", "--cacert", ca, "-o", work + "/upload.json", "-F", "file=@" + photo,
                          base + "/index.php/api/Pelvarin/addImages"}))
            return false;
        // The answers to the first two requests are not parsed. The record is built from
        // constants, with the same uid 9 as the thread's run.
        const QJsonObject record{{"answer", "a_"}, {"ask", "photo_20260101120000"}, {"link", "x"},
                                 {"typename", "jpg"}, {"uid", 9}};
        return run("curl", {"-sS", "--fail", "--cacert", ca, "-o", work + "/record.json", "-H",
                            "Content-Type: application/json", "--data-binary",
                            QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)),
                            base + "//index.php/api/Pelvarin/addImageCaption"});
    };

    bool ok = true;
    // These times are dropped, but a failure here still clears ok and skips the measured rounds.
    seconds(bare, &ok); // warm both sides once
    seconds(thread, &ok);
    // Larger than any real time, so the first measured round replaces it.
    double threadBest = 1e9;
    double bareBest = 1e9;
    // The minimum of the rounds counts because other load on the machine can only add time.
    for (int round = 0; round < kRounds && ok; ++round) {
        // Alternate which side goes first, so neither always meets a warmer machine.
        if (round % 2 == 0) {
            bareBest = qMin(bareBest, seconds(bare, &ok));
            threadBest = qMin(threadBest, seconds(thread, &ok));
        } else {
            threadBest = qMin(threadBest, seconds(thread, &ok));
            bareBest = qMin(bareBest, seconds(bare, &ok));
        }
    }
    // Tested before the ratio, because a failed round may have left a misleadingly short time in
    // the minimum.
    if (!ok) {
        out << "picture-with-words send: FAILED\n";
        return 1;
    }
    // Best times of 0.210 s and 0.200 s give 1.05 and meet the goal; 0.230 s would give 1.15 and
    // miss it.
    const double ratio = threadBest / bareBest;
    const bool met = ratio <= kGoal;
    out << QStringLiteral("picture-with-words send of a %1 MB JPEG (best of %2): thread %3 s, bare %4 s, ratio %5 "
                          "(goal <= %6): %7\n")
               .arg(QFileInfo(photo).size() / 1e6, 0, 'f', 1)
               .arg(kRounds)
               .arg(threadBest, 0, 'f', 3)
               .arg(bareBest, 0, 'f', 3)
               .arg(ratio, 0, 'f', 3)
               .arg(kGoal, 0, 'f', 2)
               .arg(met ? QStringLiteral("met") : QStringLiteral("MISSED"));
    // A missed goal shares exit code 1 with the setup failures, so only the printed text tells
    // them apart.
    return met ? 0 : 1;
}
