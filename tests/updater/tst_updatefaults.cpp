// The installed folder under faults of a whole update through the window: afterwards it
// holds exactly version 1 with version 1 recorded, or exactly version 2 with version 2.
#include "debuglines.h"
#include "genxin.h"
#include "messagebox.h"
#include "programfolder.h"
#include "registrysettings.h"
#include "resourceloading.h"
#include "updatejournal.h"
#include "updatescene.h"
#include "updaterutils.h"
#include "updatesteps.h"

#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>


namespace {
// The values differ in when they take effect. PlainHttp, WrongCertificate, InstallPath and
// StartProcess change how the readme file is offered; the others, apart from None, act on the
// service or the folder once the offer stands. The data table carries them as int, which spares
// the type a metatype declaration.
enum class Fault
{
    None,
    CutHalfWay,
    NotFound,
    Redirect,
    PlainHttp,
    WrongCertificate,
    FolderInTheWay,
    AppFilesFailFourTimes,
    CodeAsText,
    InstallPath,
    StartProcess,
};
// Writes to path until the file system has no room left.
bool fillDisk(const QString &path)
{
    const int fd = open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // A write that finds less room than a chunk stores what fits and returns the shorter count, so
    // the loop goes on to the last free block. With 100 KiB free it writes 64 KiB, then 36 KiB,
    // and the third call fails with ENOSPC.
    const QByteArray chunk(64 * 1024, 'f');
    ssize_t written = 0;
    do
        written = write(fd, chunk.constData(), size_t(chunk.size()));
    while (written > 0);
    // errno is read before close, which may set it anew. An end for another reason, such as an I/O
    // error, gives false and is not taken for a full disk.
    const bool full = errno == ENOSPC;
    close(fd);
    return full;
}
} // namespace

// Each test sets up its own UpdateScene, has it offer version 2, runs the window once and compares
// the folder and the registry. After a failed registry write the files are already version 2 while
// the registry still names version 1; those tests then call resolveUpdateJournal, as the next
// start would, and expect the journal to close that gap.
class UpdateFaultsTest : public QObject
{
    Q_OBJECT

    int m_boxes = 0;

    // The update through the window; true when it ended with every file in place.
    bool runUpdate(UpdateScene &scene, bool *ended)
    {
        genxin window;
        if (!window.offersNewerVersion()) {
            // Without an offer ended is false too, which lets the caller's check of ended tell an
            // update that never ran from one that ran and failed.
            qWarning() << "no version offered" << scene.services.base();
            *ended = false;
            return false;
        }
        // The spy is connected before add is queued, and add runs only inside the event loop of
        // wait. A direct call that ended at once would emit before wait began, and wait would sit
        // out its 60 seconds.
        QSignalSpy spy(&window, &genxin::updateEnded);
        QMetaObject::invokeMethod(&window, "add", Qt::QueuedConnection);
        *ended = spy.wait(60000);
        return *ended && spy.first().first().toBool();
    }

    // A comparison that fails here returns from this helper only; the calling test goes on with
    // its next line and is still reported as failed.
    void checkVersionOne(UpdateScene &scene)
    {
        QCOMPARE(scene.folderHashes(), scene.v1Hashes());
        QCOMPARE(scene.registryVersion(), QStringLiteral("1/1.0.0"));
        QCOMPARE(UpdateScene::fileMode(scene.programDir + "/bin/tool"), 0755);
        QCOMPARE(m_boxes, 1);
        // The old main program is started again, and nothing else.
        QTRY_COMPARE(scene.startLog(), QStringList{scene.programDir + "/Varotesk"});
    }

private slots:
    void initTestCase()
    {
        loadUpdaterResources();
        setUpdaterPausesEnabled(false);
        Platform::setMessageBoxSeam([this](const QString &, const QString &) { ++m_boxes; });
    }

    void init()
    {
        // QtTest calls init before each data row too. Without the reset the second failing row
        // would count 2 boxes where checkVersionOne expects 1.
        m_boxes = 0;
    }

    void everyFileOrNone_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("value");
        QTest::newRow("no fault") << int(Fault::None) << QString();
        QTest::newRow("download cut half-way") << int(Fault::CutHalfWay) << QString();
        QTest::newRow("404 page") << int(Fault::NotFound) << QString();
        QTest::newRow("302") << int(Fault::Redirect) << QString();
        QTest::newRow("plain-http address") << int(Fault::PlainHttp) << QString();
        QTest::newRow("certificate of another CA") << int(Fault::WrongCertificate) << QString();
        QTest::newRow("non-empty folder where a file goes") << int(Fault::FolderInTheWay) << QString();
        QTest::newRow("appFiles fails four times") << int(Fault::AppFilesFailFourTimes) << QString();
        QTest::newRow("code as text") << int(Fault::CodeAsText) << QString();
        // An empty installPath is an error, while an empty startProcess has no row here, so the
        // six paths give six install rows and five start rows.
        for (const char *path : {"/../x", "/a/../../x", "\\..\\x", "", "/registry.ini", "/temp/x"}) {
            QTest::newRow(qPrintable(QStringLiteral("installPath \"%1\"").arg(path))) << int(Fault::InstallPath) << QString(path);
            if (*path)
                QTest::newRow(qPrintable(QStringLiteral("startProcess \"%1\"").arg(path))) << int(Fault::StartProcess)
                                                                                          << QString(path);
        }
    }

    void everyFileOrNone()
    {
        QFETCH(int, fault);
        QFETCH(QString, value);
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        // These faults belong to the description of the file, so they have to be in place while
        // the offer is built. An empty address in return counts as an offer that could not be
        // made.
        const QString readmeUrl = scene.offerScenarioVersionTwo([&](ServicesProcess::UpdateFile &readme) {
            switch (Fault(fault)) {
            case Fault::PlainHttp:
                readme.listener = ServicesProcess::Listener::PlainHttp;
                break;
            case Fault::WrongCertificate:
                readme.listener = ServicesProcess::Listener::WrongCertificate;
                break;
            case Fault::InstallPath:
                readme.installPath = value;
                break;
            case Fault::StartProcess:
                readme.startProcess = value;
                break;
            default:
                break;
            }
        });
        QVERIFY(!readmeUrl.isEmpty());
        const QString readmePath = ServicesProcess::pathOf(readmeUrl);
        switch (Fault(fault)) {
        case Fault::CutHalfWay:
            QVERIFY(scene.services.cutDownload(readmePath));
            break;
        case Fault::NotFound:
            QVERIFY(scene.services.notFoundPage(readmePath));
            break;
        case Fault::Redirect:
            QVERIFY(scene.services.redirect(readmePath));
            break;
        case Fault::FolderInTheWay:
            // Writing keep makes nested.txt itself a folder with something in it, and a rename
            // cannot put a file over that. It has to happen before the folder is hashed into
            // before.
            QVERIFY(UpdateScene::writeFile(scene.programDir + "/data/sub/nested.txt/keep", "in the way"));
            break;
        case Fault::AppFilesFailFourTimes:
            // The list is asked for up to four times, so four failures use up the tries; with
            // three, the fourth answer would let the update through.
            QVERIFY(scene.services.fault("/index.php/api/Sys/appFiles", 500, 4));
            break;
        case Fault::CodeAsText:
            QVERIFY(scene.services.answer("/index.php/api/Sys/appFiles", 200, R"({"code":"200","data":[]})"));
            break;
        default:
            break;
        }
        // Needed for FolderInTheWay, where the folder holds keep besides version 1 and so cannot
        // equal v1Hashes.
        const QMap<QString, QByteArray> before = scene.folderHashes();
        scene.setRegistry("channelID", "7");

        bool ended = false;
        const bool succeeded = runUpdate(scene, &ended);
        QVERIFY(ended);
        // The updater's own values survive every outcome.
        QCOMPARE(Platform::registrySettings()->value("channelID").toString(), QStringLiteral("7"));
        if (Fault(fault) == Fault::None) {
            QVERIFY(succeeded);
            QCOMPARE(scene.folderHashes(), scene.v2Hashes());
            QCOMPARE(scene.registryVersion(), QStringLiteral("2/2.0.0"));
            QCOMPARE(m_boxes, 0);
            return;
        }
        QVERIFY(!succeeded);
        if (Fault(fault) == Fault::FolderInTheWay) {
            QCOMPARE(scene.folderHashes(), before);
            QCOMPARE(scene.registryVersion(), QStringLiteral("1/1.0.0"));
            return;
        }
        checkVersionOne(scene);
        if (Fault(fault) == Fault::PlainHttp) // refused without a request
            QVERIFY(scene.services.log(readmePath).isEmpty());
    }

    void fullDiskLeavesVersionOne()
    {
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        QString why;
        if (!scene.moveToSmallFileSystem(&why))
            QSKIP(qPrintable(why));
        QVERIFY(!scene.offerScenarioVersionTwo().isEmpty());

        bool ended = false;
        QVERIFY(!runUpdate(scene, &ended));
        QVERIFY(ended);
        checkVersionOne(scene);
    }

    void fullDiskAtTheRegistryWrite()
    {
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        QString why;
        // Downloads and moves must all fit into the 16 MiB, since the filler alone is meant to use
        // up the room, and only after the last move.
        if (!scene.moveToSmallFileSystem(&why, "size=16m"))
            QSKIP(qPrintable(why));
        QVERIFY(!scene.offerScenarioVersionTwo().isEmpty());
        scene.setRegistry("channelID", "7");

        // The finish pause between the last move and the registry write is where the disk
        // fills up.
        setUpdaterPausesEnabled(true);
        DebugLines lines;
        genxin window;
        QVERIFY(window.offersNewerVersion());
        auto *bar = window.findChild<QProgressBar *>("progressBar");
        QVERIFY(bar);
        const QString filler = scene.programDir + "/temp/filler";
        QTimer fill;
        // A value of 100 means that the moves are done and the registry is not yet written. The
        // check for the filler makes later ticks do nothing, and the QVERIFY returns from this
        // lambda only.
        connect(&fill, &QTimer::timeout, [&] {
            if (bar->value() == 100 && !QFileInfo::exists(filler))
                QVERIFY(fillDisk(filler));
        });
        fill.start(5);
        QSignalSpy ended(&window, &genxin::updateEnded);
        QMetaObject::invokeMethod(&window, "add", Qt::QueuedConnection);
        const bool endedInTime = ended.wait(60000);
        // Switched back before the result is checked, because a failed check leaves the test at
        // once and later tests would run with pauses.
        setUpdaterPausesEnabled(false);
        fill.stop();
        QVERIFY(endedInTime);
        QVERIFY(QFileInfo::exists(filler));
        QCOMPARE(ended.first().first().toBool(), false);

        // A failure in the log, the files of version 2, the registry as it was, and the
        // window as after any finish.
        QVERIFY2(!lines.all().contains("update finished"), qPrintable(lines.all()));
        QVERIFY2(lines.all().contains("update failed: the new version could not be recorded"), qPrintable(lines.all()));
        QCOMPARE(scene.folderHashes(), scene.v2Hashes());
        QCOMPARE(scene.registryVersion(), QStringLiteral("1/1.0.0"));
        QCOMPARE(Platform::registrySettings()->value("channelID").toString(), QStringLiteral("7"));
        QCOMPARE(window.findChild<QPushButton *>("pushButton")->text(), QStringLiteral("更新完成"));
        QCOMPARE(m_boxes, 0);
        QVERIFY(QFileInfo::exists(UpdateJournal::pathIn(scene.programDir)));

        // The next start, with room again, records the version that the journal names.
        QVERIFY(QFile::remove(filler));
        QCOMPARE(resolveUpdateJournal(scene.programDir), JournalResolution::Recorded);
        QCOMPARE(scene.registryVersion(), QStringLiteral("2/2.0.0"));
        QCOMPARE(Platform::registrySettings()->value("channelID").toString(), QStringLiteral("7"));
        QCOMPARE(scene.folderHashes(), scene.v2Hashes());
        QVERIFY(!QFileInfo::exists(UpdateJournal::pathIn(scene.programDir)));
        QVERIFY(QDir(scene.programDir + "/temp").entryList({".tolbrin-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
    }

    // The registry's copy, its rename and its folder are on the disk before the version
    // counts as recorded; a failure there keeps the journal, and the next start records it.
    void failedRegistryStepKeepsTheJournal_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("sync of the copy") << "registry sync copy";
        QTest::newRow("rename") << "registry rename";
        QTest::newRow("sync of the folder") << "registry sync folder";
    }

    void failedRegistryStepKeepsTheJournal()
    {
        QFETCH(QString, step);
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        QVERIFY(!scene.offerScenarioVersionTwo().isEmpty());
        bool failed = false;
        // Fails the first step whose name begins with step and lets everything after it through.
        // The assignment in the last return sets failed and yields false in one go, which is the
        // answer that makes the step fail.
        setUpdateStepHook([&](const QString &name) {
            if (failed || !name.startsWith(step))
                return true;
            return !(failed = true);
        });
        DebugLines lines;
        bool ended = false;
        const bool succeeded = runUpdate(scene, &ended);
        // The hook refers to locals of this function, so it is taken away before a check can
        // return. resolveUpdateJournal below also needs its registry steps to work again.
        setUpdateStepHook({});
        QVERIFY(ended);
        // Shows that the named step was reached at all; otherwise a step whose name had changed
        // would go unnoticed.
        QVERIFY(failed);
        QVERIFY(!succeeded);
        QVERIFY2(!lines.all().contains("update finished"), qPrintable(lines.all()));
        QVERIFY2(lines.all().contains("update failed: the new version could not be recorded"), qPrintable(lines.all()));
        QCOMPARE(scene.folderHashes(), scene.v2Hashes());
        QVERIFY(QFileInfo::exists(UpdateJournal::pathIn(scene.programDir)));

        QCOMPARE(resolveUpdateJournal(scene.programDir), JournalResolution::Recorded);
        QCOMPARE(scene.registryVersion(), QStringLiteral("2/2.0.0"));
        QVERIFY(!QFileInfo::exists(UpdateJournal::pathIn(scene.programDir)));
        QVERIFY(QDir(scene.programDir + "/temp").entryList({".tolbrin-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
    }
};

QTEST_MAIN(UpdateFaultsTest)
#include "tst_updatefaults.moc"
