// An update of three 20 MB files through the updater's window against the stand-in
// services, against the same durable work done by hand: the three downloads with curl, a
// sync of each file, three mv and a sync of each folder they went into. The updater's
// fixed pauses are left out. Prints the ratio; goal at most 1.1.
#include "extratrust.h"
#include "genxin.h"
#include "messagebox.h"
#include "programfolder.h"
#include "registrysettings.h"
#include "resourceloading.h"
#include "servicesprocess.h"
#include "testcerts.h"
#include "updaterutils.h"
#include "updateservice.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {
// 20,971,520 bytes, a multiple of 4 as randomBytes needs.
constexpr int kFileSize = 20 * 1024 * 1024;
constexpr int kRounds = 5;
constexpr double kGoal = 1.1;
// The three names lie in three different folders, so the update has to create nested staging
// folders and the bare run has three folders to sync.
const QStringList kFiles{QStringLiteral("Varotesk.dat"), QStringLiteral("lib/core.dat"), QStringLiteral("plugins/x/a.dat")};

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Fills the array as 32-bit words, so size must be a multiple of 4: up to three bytes at the end
// would otherwise stay uninitialized. The same seed gives the same bytes, which keeps runs
// comparable.
QByteArray randomBytes(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// A program folder at version 1: the three files in their old form.
bool makeProgramFolder(const QString &folder)
{
    // Both timings use the same folder in turn. Wiping it removes the new files and the staging
    // folder of the run before, so each run starts from the same state.
    QDir(folder).removeRecursively();
    for (const QString &name : kFiles) {
        if (!writeFile(folder + QLatin1Char('/') + name, "old " + name.toUtf8()))
            return false;
    }
    Platform::setProgramFolder(folder);
    auto registry = Platform::registrySettings();
    // Lower than the 2 under which the update is published below, so the window has something
    // newer to offer.
    registry->setValue(QStringLiteral("VersionID"), 1);
    registry->setValue(QStringLiteral("DisplayVersion"), QStringLiteral("1.0.0"));
    return Platform::syncRegistry(*registry);
}

// The whole update step of the window, from the button to "更新完成"; -1 on failure.
double timeUpdater(const QString &folder)
{
    if (!makeProgramFolder(folder))
        return -1;
    // Created only after the folder and its version are in place, and before the timer starts, so
    // building the window is not part of the measured time.
    genxin window;
    if (!window.offersNewerVersion())
        return -1;
    bool succeeded = false;
    bool ended = false;
    // Connected before add(), so an end reported during that call is not missed. The lambda writes
    // to locals by reference, which works because the function does not return before the signal
    // has come.
    QObject::connect(&window, &genxin::updateEnded, [&](bool ok) {
        succeeded = ok;
        ended = true;
    });
    QElapsedTimer timer;
    timer.start();
    window.add();
    // The update needs a running event loop, and main has none, so events are handled here until
    // updateEnded arrives.
    while (!ended)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double seconds = timer.nsecsElapsed() / 1e9;
    return succeeded ? seconds : -1;
}

// A program that cannot be started, runs longer than 120 s, crashes or returns anything but 0
// counts as failed.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The same three downloads with curl into a staging folder, each file synced, then three
// mv and each folder they went into synced.
double timeBare(const QString &folder, const QString &caFile, const QString &base)
{
    if (!makeProgramFolder(folder))
        return -1;
    // Staged inside the program folder, so that each mv is a rename within one file system and not
    // a second copy of 20 MB.
    const QString staging = folder + QStringLiteral("/temp");
    QElapsedTimer timer;
    timer.start();
    for (const QString &name : kFiles) {
        const QString target = staging + QLatin1Char('/') + name;
        // --create-dirs makes lib and plugins/x below the staging folder, and -f turns an HTTP
        // error into a failure. The sync puts the file's data on disk before the file takes its
        // final name.
        if (!run(QStringLiteral("curl"), {"-sSf", "--create-dirs", "--cacert", caFile, "-o", target,
                                         base + "/updates/2/" + name})
            || !run(QStringLiteral("sync"), {target}))
            return -1;
    }
    QStringList folders;
    for (const QString &name : kFiles) {
        const QString target = folder + QLatin1Char('/') + name;
        if (!run(QStringLiteral("mv"), {"-f", staging + QLatin1Char('/') + name, target}))
            return -1;
        // Collects each folder once, however many files went into it; the three files here give
        // the program folder, lib and plugins/x.
        if (!folders.contains(QFileInfo(target).absolutePath()))
            folders.append(QFileInfo(target).absolutePath());
    }
    // A rename is a change to the folder, so the folders are synced after the last mv; syncing
    // only the files would not make the new names durable.
    if (!run(QStringLiteral("sync"), folders))
        return -1;
    return timer.nsecsElapsed() / 1e9;
}
} // namespace

int main(int argc, char **argv)
{
    // Qt chooses its platform plugin while QApplication is constructed, so this must be set
    // before. Offscreen lets the window run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("VAROTESK_BIN_DIR", VAROTESK_BIN_DIR);
    QApplication application(argc, argv);
    loadUpdaterResources();
    setUpdaterPausesEnabled(false);
    // Message texts go to stderr, so no box waits for a click in an unattended run.
    Platform::setMessageBoxSeam([](const QString &text, const QString &) {
        fprintf(stderr, "bench_updater: %s\n", qPrintable(text));
    });

    QTemporaryDir work;
    TestCerts certs;
    if (!work.isValid() || !certs.generate()) {
        fprintf(stderr, "bench_updater: no work folder or certificates: %s\n", qPrintable(certs.error()));
        return 1;
    }
    const QString updates = work.filePath(QStringLiteral("updates"));
    writeFile(updates + "/1/version.json", R"({"version":"1.0.0"})");
    writeFile(updates + "/2/version.json", R"({"version":"2.0.0","versionDesc":"bench"})");
    quint32 seed = 1;
    // Seeds 1, 2 and 3 give the files different contents.
    for (const QString &name : kFiles)
        writeFile(updates + "/2/files/" + name, randomBytes(kFileSize, seed++));

    ServicesProcess services;
    if (!services.start({certs.server().cert, certs.server().key, work.filePath("data"), updates, QString()})) {
        fprintf(stderr, "bench_updater: the stand-in did not start: %s\n", qPrintable(services.error()));
        return 1;
    }
    Online::setExtraCaFile(certs.caFile().toStdString());
    UpdateService::instance().userServiceBase = services.base();
    UpdateService::instance().renewServiceBase = services.base();

    double bestUpdater = 1e9;
    double bestBare = 1e9;
    const QString folder = work.filePath(QStringLiteral("program"));
    for (int round = 0; round < kRounds; ++round) {
        const double updater = timeUpdater(folder);
        const double bare = timeBare(folder, certs.caFile(), services.base());
        // The bare run is made even when the updater failed, so the message shows both times and
        // -1.000 marks the side that went wrong.
        if (updater < 0 || bare < 0) {
            fprintf(stderr, "bench_updater: a run failed (updater %.3f s, bare %.3f s)\n", updater, bare);
            return 1;
        }
        bestUpdater = std::min(bestUpdater, updater);
        bestBare = std::min(bestBare, bare);
    }
    Platform::setProgramFolder(QString());
    const double ratio = bestUpdater / bestBare;
    printf("update of 3 x 20 MB: updater %.3f s, curl + sync + mv + sync %.3f s, ratio %.2f (goal <= %.1f)\n", bestUpdater, bestBare,
           ratio, kGoal);
    // 1.0 s against 0.8 s gives 1.25 and exit code 1. A failed run also returns 1, so only the
    // printed text tells the two apart.
    return ratio <= kGoal ? 0 : 1;
}
