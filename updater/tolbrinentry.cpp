#include "tolbrinentry.h"

#include "filereplace.h"
#include "genxin.h"
#include "logcategories.h"
#include "processkill.h"
#include "programfolder.h"
#include "qttrust.h"
#include "resourceloading.h"
#include "updatejournal.h"
#include "updatelock.h"
#include "updaterutils.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace {
const QString kUpdaterName = QStringLiteral("Tolbrin");
constexpr int kTakeOverPauseMs = 2000;
constexpr int kLockWaitMs = 5000;

// A new copy of the updater, started under another name, ends the old updater and takes
// over its file name. The name changes only once the update that installed the copy is
// resolved: until then the copy is one of that update's files.
void endOldUpdaters()
{
    Platform::killAllProgramProcesses(kUpdaterName);
    QThread::msleep(updaterPause(kTakeOverPauseMs));
}

// A copy takes over only from inside the program folder, judged by its real path: started
// through a link that leads elsewhere, it would take that other folder for its own.
bool copyInProgramFolder()
{
    const QString folder = QDir(Platform::programFolder()).canonicalPath();
    const QString running = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    return !folder.isEmpty() && running.startsWith(folder + QLatin1Char('/'));
}

void takeOverUpdaterFile()
{
    const QString running = QCoreApplication::applicationFilePath();
    const QString target = QFileInfo(running).absolutePath() + QLatin1Char('/') + kUpdaterName;
    const int error = Platform::replaceFile(running, target);
    if (error != 0)
        qCDebug(lcUpdater).noquote() << QStringLiteral("Failed to change file name. Error code: ") + QString::number(unsigned(error));
}

// One updater per program folder, for the whole run. An update that an earlier run left
// unfinished is resolved before the window reads the installed version.
bool takeFolder(UpdateLock &lock, JournalResolution *resolution)
{
    const QString folder = QDir::fromNativeSeparators(Platform::programFolder());
    if (!lock.acquire(folder, kLockWaitMs)) {
        qCWarning(lcUpdater) << "another updater is working in" << folder << "- this one ends";
        return false;
    }
    // What an unresolved journal names must not be overwritten by a new update.
    *resolution = resolveUpdateJournal(folder);
    return true;
}

int runSilently(QApplication &application, genxin &window)
{
    // Nothing newer: nothing to download and no version to record.
    if (!window.offersNewerVersion())
        return 0;
    bool ended = false;
    QObject::connect(&window, &genxin::updateEnded, &application, [&] {
        ended = true;
        application.quit();
    });
    window.add();
    if (!ended)
        application.exec();
    return 0;
}
} // namespace

int runTolbrin(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // The requests go through libcurl; Qt's own classes trust the same CA should any run.
    Online::trustExtraCaInQt();
    loadUpdaterResources();
    const QString mode = argc > 1 ? QString::fromUtf8(argv[1]) : QString();
    // A new copy ends the old updater before it takes the folder's lock.
    const bool newCopy = mode == QLatin1String("Tolbrin");
    if (newCopy && !copyInProgramFolder()) {
        qCWarning(lcUpdater) << "this copy lies outside the program folder; it takes nothing over";
        return 0;
    }
    if (newCopy)
        endOldUpdaters();
    UpdateLock lock;
    JournalResolution resolution = JournalResolution::None;
    if (!takeFolder(lock, &resolution))
        return 0;
    genxin window;
    if (resolution == JournalResolution::Failed || resolution == JournalResolution::SetAside) {
        // No update over an unresolved one; the main program, which hid itself to start the
        // updater, is started again as after any failed update.
        qCWarning(lcUpdater) << "the unfinished update could not be resolved; no update is made";
        window.setProgress(-1);
        if (mode == QLatin1String("noshow"))
            return 0;
        window.show();
        return application.exec();
    }
    if (newCopy) {
        // An update left unresolved still names the copy at the name it was installed under.
        takeOverUpdaterFile();
        // The finish records the version found; not over files that were just put back.
        if (resolution != JournalResolution::RolledBack)
            window.setProgress(100);
        window.show();
        qCDebug(lcUpdater) << "the new copy's window is shown";
        return application.exec();
    }
    if (mode == QLatin1String("noshow"))
        return runSilently(application, window);
    window.show();
    return application.exec();
}
