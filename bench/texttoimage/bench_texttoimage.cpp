// One text-to-image generation end to end against the local stand-in (access key,
// generation request, download of a 1024 x 1024 picture, clean copy, brand stamp), against
// the bare work it stands for: the same requests with curl and the same convert command.
// The thread's fixed 500 ms pause after its report is left out of its time.
#include "converterpath.h"
#include "generationstandin.h"
#include "programfolder.h"
#include "resultpicture.h"
#include "standinlogin.h"
#include "wordtoimagethread.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {
constexpr int kRounds = 5;
// The bar for thread time divided by bare time: 1.1 lets the program spend at most a tenth more
// than the plain commands.
constexpr double kGoal = 1.1;
// Subtracted from each timed run of the thread, so it has to match the pause the thread makes; if
// one changes without the other, the ratio no longer compares like with like.
constexpr double kFixedPauseSeconds = 0.5;
const QString kConvert = QStringLiteral("/usr/bin/convert");

// True only when the program started, ended by itself within 120 s and returned 0. The output is
// stored only on success, so after a failure the caller's buffer still holds the earlier answer.
bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qputenv("VAROTESK_BIN_DIR", VAROTESK_BIN_DIR);
    QTemporaryDir work;
    Platform::setProgramFolder(work.path());
    QDir(work.path()).mkpath(QStringLiteral("image"));
    Platform::setConverterPath(kConvert);

    GenerationStandIn standIn;
    if (!standIn.start()) {
        printf("stand-in services did not start: %s\n", qPrintable(standIn.error()));
        return 1;
    }
    // The 21 given here is handed to the thread again as m_uid below, so the two have to be
    // changed together.
    const QString token = loginOnStandIn(standIn.services(), 21);
    if (token.isEmpty()) {
        printf("no login at the stand-in\n");
        return 1;
    }
    const QString caFile = QString::fromStdString(standIn.caFile());
    // Model, prompt and size repeat what the thread gets in its fields below. Both sides must ask
    // for the same picture, or the times say nothing about each other.
    const QString body = QStringLiteral(
        R"({"guidance_scale":2.5,"model":"doubao-seedream-3-0-t2i-250415","prompt":"一只坐在月亮上的猫",)"
        R"("response_format":"url","seed":-1,"size":"1024x1024","watermark":false})");

    // Larger than any real run, so the first round replaces it. Keeping the smallest time of the
    // rounds drops those slowed by other load on the machine.
    double bestThread = 1e9;
    double bestBare = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        // The thread, as the page runs it.
        WordToImageThread thread;
        thread.m_userServiceBase = standIn.base();
        thread.m_imageGenerationBase = standIn.base();
        thread.m_model = QStringLiteral("doubao-seedream-3-0-t2i-250415");
        thread.m_prompt = QStringLiteral("一只坐在月亮上的猫");
        thread.m_size = QStringLiteral("1024x1024");
        // The round is padded to two digits, so round 3 writes a name ending in _03.jpeg and no
        // round finds the picture of an earlier one.
        thread.m_filePath = work.filePath(QStringLiteral("一只...#2025-01-31_14_05_%1.jpeg").arg(round, 2, 10, QLatin1Char('0')));
        thread.m_token = token.toStdString();
        thread.m_uid = 21;
        int reported = 0;
        // The main thread is blocked in wait() and runs no event loop, so a queued slot would not
        // be called before the check. The direct connection counts in the emitting thread, and the
        // counter is read only after wait() has returned.
        QObject::connect(&thread, &WordToImageThread::SendPath, &thread, [&reported] { ++reported; },
                         Qt::DirectConnection);
        QElapsedTimer timer;
        timer.start();
        thread.start();
        thread.wait();
        const double threadSeconds = timer.nsecsElapsed() / 1e9 - kFixedPauseSeconds;
        // Decoding the result proves that a whole picture was written. It happens after the time
        // was taken, so it costs the thread nothing.
        if (reported != 1 || QImage(thread.m_filePath).size() != QSize(1024, 1024)) {
            printf("the generation made no picture\n");
            return 1;
        }
        bestThread = std::min(bestThread, threadSeconds);

        // The bare work: the same requests with curl, then the same stamp.
        const QString bare = work.filePath(QStringLiteral("bare%1").arg(round));
        QDir().mkpath(bare);
        // Restarted after the folder is made, so only the three requests and the stamp are timed.
        timer.restart();
        QByteArray answer;
        const QStringList curl{"-sS", "--cacert", caFile, "-H", "Content-Type: application/json"};
        if (!run("curl", curl + QStringList{"-H", "token: " + token, "-d", R"({"id":3})",
                                            standIn.base() + "/index.php/api/User/ai_token"}, &answer))
            return 1;
        // Qt answers a missing JSON member with an empty object or string, so an answer of another
        // shape yields an empty key here and no crash.
        const QString key = QJsonDocument::fromJson(answer).object().value("data").toObject().value("access_token").toString();
        if (!run("curl", curl + QStringList{"-H", "Authorization: Bearer " + key, "-d", body,
                                            standIn.base() + "/api/v3/images/generations"}, &answer))
            return 1;
        const QString url = QJsonDocument::fromJson(answer).object().value("data").toArray().at(0).toObject().value("url").toString();
        const QString picture = bare + "/picture.png";
        // With -f curl fails on an HTTP error status; without it an error page would be saved as
        // the picture and only the stamp would notice.
        if (!run("curl", {"-sSf", "--cacert", caFile, "-o", picture, url}))
            return 1;
        if (!run(kConvert, ResultPicture::stampArguments(picture, bare + "/stamped.jpeg")))
            return 1;
        bestBare = std::min(bestBare, timer.nsecsElapsed() / 1e9);
    }

    const double ratio = bestThread / bestBare;
    printf("one generation of 1024x1024: thread %.3f s (without its 500 ms pause), curl + convert %.3f s, "
           "ratio %.2f (goal <= %.1f)\n",
           bestThread, bestBare, ratio, kGoal);
    // 0 means the goal was met and 2 that it was missed, while 1 above means nothing could be
    // measured: 1.2 s against 1.0 s gives 1.20 and exit code 2.
    return ratio <= kGoal ? 0 : 2;
}
