/*
 * Runs CTolbrinFile, the worker that downloads an update's files and moves them into the program
 * folder, against local servers, and compares its progress reports and the folder afterwards. A
 * run stages the files below temp/, gives the files it replaces a second name, writes the journal
 * and then makes the moves; single steps can be failed through the update step hook. The worker
 * leaves the journal behind, and resolveUpdateJournal later records the version, undoes the moves
 * or sets the journal aside. Tests of that function run the worker to its end or write a journal
 * themselves, then change the folder before calling it.
 */
#include "ctolbrinfile.h"
#include "debuglines.h"
#include "programfolder.h"
#include "rawtlsserver.h"
#include "updatejournal.h"
#include "updatelock.h"
#include "updatesteps.h"
#include "updatescene.h"
#include "updateservice.h"
#include "updaterutils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>


namespace {
// The first argument of each signal, in the order sent: a percentage, or -1 as the last value of a
// run that failed.
QList<int> reports(const QSignalSpy &spy)
{
    QList<int> values;
    for (const QList<QVariant> &arguments : spy)
        values.append(arguments.at(0).toInt());
    return values;
}

// What shows that a file was left alone: its bytes, mode, inode and modification time.
struct FileIdentity
{
    QByteArray bytes;
    quint32 mode = 0;
    quint64 inode = 0;
    qint64 mtimeNs = 0;
    bool operator==(const FileIdentity &other) const
    {
        return bytes == other.bytes && mode == other.mode && inode == other.inode && mtimeNs == other.mtimeNs;
    }
    // lstat looks at the path itself, so a link put in a file's place shows as another inode and
    // mode. A path that does not exist gives the default identity, and two missing files therefore
    // compare equal; unfinishedUpdateThatCannotBeUndone relies on that where no link is made.
    static FileIdentity of(const QString &path)
    {
        struct stat info;
        if (lstat(QFile::encodeName(path).constData(), &info) != 0)
            return {};
        // The seconds are widened to 64 bits before the multiplication; 1 second and 5 ns become
        // 1000000005. The inode catches a file replaced by an identical copy, which bytes and mode
        // would not show.
        return {UpdateScene::readAll(path), quint32(info.st_mode), quint64(info.st_ino),
                qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
    }
};

// QCOMPARE finds this overload by its argument type and prints the text when two identities
// differ. It releases the result with delete[], which is why the text comes from qstrdup.
char *toString(const FileIdentity &file)
{
    return qstrdup(qPrintable(QStringLiteral("%1 bytes, mode %2, inode %3, mtime %4")
                                  .arg(file.bytes.size())
                                  .arg(file.mode, 0, 8)
                                  .arg(file.inode)
                                  .arg(file.mtimeNs)));
}

// The peak of this process's resident memory, in bytes (VmHWM).
qint64 peakMemory()
{
    // The kernel writes the value in kB behind the label: "VmHWM:" is 6 characters long, and what
    // follows, say "  2048 kB", is trimmed, cut at the space and multiplied to 2097152 bytes. -1
    // means that there was nothing to read.
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// Starts measuring the peak anew from the memory in use now; returns that peak.
qint64 resetPeakMemory()
{
    QFile clear("/proc/self/clear_refs");
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return -1;
    // QFile may hold the 5 in its buffer until it is closed, so the peak is read only after that;
    // read earlier, it would still be the old one.
    clear.close();
    return peakMemory();
}

enum class Fault { None, PlainHttp, OtherCa, CutHalfWay, Redirect, NotFound, BadInstallPath, BadStartPath, FolderInTheWay, LinkOnTheWay };
} // namespace

// The update tests share one pattern: versionTwoFiles fetches the file objects, a test may change
// one of them, entriesOf turns them into entries for the program folder, and runWorker gives back
// the reports. Order is kept all the way, so the third file, readme.txt, is the third download and
// the last move. Many faults are placed there so that earlier steps are already done when it
// fails.
class UpdateWorkerTest : public QObject
{
    Q_OBJECT

private:
    // The stand-in's file objects of version 2, in the order the window installs them.
    QJsonArray versionTwoFiles(UpdateScene &scene)
    {
        // The list is only the worker's input here; a lost answer under a loaded machine
        // is asked for once more rather than failing an unrelated check.
        bool ok = false;
        QJsonArray files = UpdateService::instance().requestAppFiles(2, &ok);
        if (!ok) {
            qWarning() << "appFiles failed, asking again" << scene.services.base();
            files = UpdateService::instance().requestAppFiles(2, &ok);
        }
        return files;
    }

    FileEntryList entriesOf(const QJsonArray &files, const QString &programDir)
    {
        FileEntryList entries;
        for (const QJsonValue &file : files)
            entries.append(makeFileEntry(file.toObject(), programDir));
        return entries;
    }

    // The version is what the journal will name, so tests that expect resolveUpdateJournal to
    // record version 2 after the run pass 2 and 2.0.0.
    QList<int> runWorker(const FileEntryList &entries, int versionId = 0, const QString &versionText = QString())
    {
        CTolbrinFile worker(entries);
        worker.setVersion(versionId, versionText);
        QSignalSpy spy(&worker, &CTolbrinFile::send_size);
        worker.start();
        if (!worker.wait(60000))
            qWarning() << "worker did not finish";
        // wait blocks this thread without running its event loop, so anything the worker queued to
        // it is delivered before the spy is read.
        QCoreApplication::processEvents();
        return reports(spy);
    }

private slots:
    void initTestCase()
    {
        setUpdaterPausesEnabled(false);
    }

    void happyPathInstallsVersionTwo()
    {
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        // A running main program from the program folder, and one of the same name elsewhere.
        QProcess *installed = scene.startLingering(scene.programDir + "/Varotesk");
        QTemporaryDir elsewhere;
        QProcess *stranger = scene.startLingering(elsewhere.filePath("Varotesk"));
        QVERIFY(installed && stranger);

        const QJsonArray files = versionTwoFiles(scene);
        QCOMPARE(files.size(), 3);
        // Each file counts twice, once when downloaded and once when moved, and the share is cut
        // to a whole number: with three files 100/6 is 16, 200/6 is 33, and the third download
        // reaches 50. The moves bring 66, 83 and 100.
        QCOMPARE(runWorker(entriesOf(files, scene.programDir)), (QList<int>{16, 33, 50, 66, 83, 100}));

        QCOMPARE(scene.folderHashes(), scene.v2Hashes());
        // Replaced files keep their mode; the started program is executable.
        QCOMPARE(UpdateScene::fileMode(scene.programDir + "/readme.txt"), 0640);
        QCOMPARE(UpdateScene::fileMode(scene.programDir + "/bin/tool"), 0755);
        // Waiting comes first: once the installed program is gone, the worker has done its ending,
        // and the state of the other one means something.
        QTRY_COMPARE(installed->state(), QProcess::NotRunning);
        QCOMPARE(stranger->state(), QProcess::Running);

        // The start gets its arguments split like a command line, and the new file runs.
        const QString started = scene.programDir + "/bin/tool [started] [--name] [two words]";
        // The log shows each argument in brackets, so [two words] proves that a quoted argument
        // stayed whole. The start happens in another process, hence the wait.
        QTRY_VERIFY2(scene.startLog().contains(started), qPrintable(scene.startLog().join('\n')));
        // Exit status 0 needs a file that is complete and executable; QProcess::execute gives a
        // negative value when it cannot start it.
        QCOMPARE(QProcess::execute(scene.programDir + "/bin/tool", {"again"}), 0);
        QVERIFY(!QFileInfo::exists(scene.programDir + "/temp/readme.txt"));
    }

    void oneEntryReportsFiftyThenHundred()
    {
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        QJsonArray files = versionTwoFiles(scene);
        QCOMPARE(runWorker(entriesOf(QJsonArray{files.at(1)}, scene.programDir)), (QList<int>{50, 100}));
        QCOMPARE(UpdateScene::readAll(scene.programDir + "/data/sub/nested.txt"), QByteArray("nested file of version 2\n"));
    }

    void faultLeavesVersionOne_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QList<int>>("expected");
        // Two downloads succeed, 16 and 33, and the third file fails before its download counts.
        // The lists that go on to 50 belong to faults that show only once all three files are
        // staged, but before a first move could report 66.
        const QList<int> thirdFails{16, 33, -1};
        QTest::newRow("cut half-way") << int(Fault::CutHalfWay) << QString() << thirdFails;
        QTest::newRow("404") << int(Fault::NotFound) << QString() << thirdFails;
        QTest::newRow("302") << int(Fault::Redirect) << QString() << thirdFails;
        QTest::newRow("plain http") << int(Fault::PlainHttp) << QString() << thirdFails;
        QTest::newRow("other CA") << int(Fault::OtherCa) << QString() << thirdFails;
        QTest::newRow("folder in the way") << int(Fault::FolderInTheWay) << QString() << QList<int>{16, 33, 50, -1};
        QTest::newRow("target folder is a link out") << int(Fault::LinkOnTheWay) << QString() << QList<int>{16, 33, 50, -1};
        // The paths climb out of the folder, use backslashes or a colon, hold empty or dot parts,
        // or name what the updater keeps for itself: the registry, temp/, the journal and the
        // folder of replaced files. Each is tried as install path and as start path, 26 rows from
        // 13 paths.
        for (const char *path : {"/../x", "/a/../../x", "\\..\\x", "/..\\x", "/a//b", "/./x", "/c:x", "/", "/registry.ini",
                                 "/temp/x", "/temp", "/.tolbrin-journal", "/.tolbrin-replaced-ab/0"}) {
            QTest::newRow(qPrintable(QStringLiteral("install path %1").arg(path))) << int(Fault::BadInstallPath)
                                                                                  << QString(path) << thirdFails;
            QTest::newRow(qPrintable(QStringLiteral("start path %1").arg(path))) << int(Fault::BadStartPath)
                                                                                << QString(path) << thirdFails;
        }
        QTest::newRow("install path empty") << int(Fault::BadInstallPath) << QString() << thirdFails;
        QTest::newRow("install path relative") << int(Fault::BadInstallPath) << QString("x") << thirdFails;
    }

    void faultLeavesVersionOne()
    {
        QFETCH(int, fault);
        QFETCH(QString, value);
        QFETCH(QList<int>, expected);
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        QProcess *installed = scene.startLingering(scene.programDir + "/Varotesk");
        QVERIFY(installed);
        QJsonArray files = versionTwoFiles(scene);
        QCOMPARE(files.size(), 3);
        // Values read out of a QJsonArray are copies, so last can be changed freely but counts
        // only once it is written back to files[2] below.
        QJsonObject last = files.at(2).toObject();
        const QString readmeUrl = last.value("downloadUrl").toString();

        // The servers and the outside folder are declared ahead of the switch because they must
        // live until the worker has run; inside a case they would be gone at its end.
        QTcpServer plainListener;
        QTemporaryDir outside;
        RawTlsServer raw;
        ServicesProcess otherCa;
        switch (Fault(fault)) {
        case Fault::PlainHttp:
            // A real listener stands behind the http address, so an attempt to connect would be
            // seen; the test later waits 200 ms for one and expects none.
            QVERIFY(plainListener.listen(QHostAddress::LocalHost));
            last["downloadUrl"] = QStringLiteral("http://127.0.0.1:%1/readme.txt").arg(plainListener.serverPort());
            break;
        case Fault::OtherCa: {
            const TestCerts::Pair pair = scene.certs.otherCaServer();
            QTemporaryDir data;
            QVERIFY2(otherCa.start({pair.cert, pair.key, data.path(), scene.updatesDir, QString()}), qPrintable(otherCa.error()));
            last["downloadUrl"] = otherCa.base() + "/updates/2/readme.txt";
            break;
        }
        case Fault::CutHalfWay:
        case Fault::Redirect: {
            const bool cut = Fault(fault) == Fault::CutHalfWay;
            // The cut answer promises 2000 bytes and sends 1000; the redirect sends a body of 5
            // bytes, which must not end up as the readme.
            raw.setAnswer([cut](const QByteArray &) {
                return cut ? QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2000\r\n\r\n") + QByteArray(1000, 'x')
                           : QByteArray("HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 5\r\n\r\nmoved");
            });
            const TestCerts::Pair pair = scene.certs.server();
            QVERIFY(raw.start(pair.cert, pair.key));
            last["downloadUrl"] = QStringLiteral("https://127.0.0.1:%1/readme.txt").arg(raw.port());
            break;
        }
        case Fault::NotFound:
            QVERIFY(scene.services.fault("/updates/2/readme.txt", 404));
            break;
        case Fault::BadInstallPath:
            last["installPath"] = value;
            break;
        case Fault::BadStartPath:
            last["startProcess"] = value;
            break;
        case Fault::FolderInTheWay:
            QVERIFY(UpdateScene::writeFile(scene.programDir + "/data/sub/nested.txt/keep", "in the way"));
            break;
        case Fault::LinkOnTheWay:
            // With sub present behind the link, the path data/sub leads to a real folder outside,
            // and a worker that followed the link could put nested.txt there. The test ends by
            // checking that sub is still empty.
            QVERIFY(QDir().mkpath(outside.filePath("sub")));
            QVERIFY(QFile::link(outside.path(), scene.programDir + "/data"));
            break;
        case Fault::None:
            break;
        }
        files[2] = last;
        // Taken after the fault is set up, because the folder or link in the way is part of what
        // has to stay unchanged.
        const QMap<QString, QByteArray> before = scene.folderHashes();
        const QByteArray registryBefore = UpdateScene::readAll(scene.programDir + "/registry.ini");

        QCOMPARE(runWorker(entriesOf(files, scene.programDir)), expected);
        QCOMPARE(scene.folderHashes(), before);
        QCOMPARE(UpdateScene::fileMode(scene.programDir + "/bin/tool"), 0755);
        QCOMPARE(UpdateScene::readAll(scene.programDir + "/registry.ini"), registryBefore);
        // Nothing was ended or started.
        QCOMPARE(installed->state(), QProcess::Running);
        QCOMPARE(scene.startLog().size(), 1); // the lingering program's own start
        if (Fault(fault) == Fault::PlainHttp)
            QVERIFY(!plainListener.waitForNewConnection(200));
        if (Fault(fault) == Fault::FolderInTheWay)
            QVERIFY(QFileInfo(scene.programDir + "/temp/readme.txt").isFile()); // downloaded, never moved
        if (Fault(fault) == Fault::LinkOnTheWay)
            QCOMPARE(QDir(outside.filePath("sub")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // A step that fails as its file call would: the fault of a move half-way, and of every
    // sync that the update's record relies on. What was moved is put back, the folders the
    // moves made go, and nothing is left for the next start.
    void failedStepLeavesVersionOne_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QList<int>>("expected");
        const QList<int> beforeMoves{16, 33, 50, -1};
        const QList<int> afterMoves{16, 33, 50, 66, 83, -1};
        // A download counts only when its staged file is on the disk, so this failure comes before
        // 50. The steps with beforeMoves fail between 50 and the first move's 66. With afterMoves
        // the third move, or a folder sync after it, fails: 83 is reported but 100 is not, since
        // 100 waits for the syncs as well.
        QTest::newRow("sync of the last download") << "sync staged temp/readme.txt" << QList<int>{16, 33, -1};
        QTest::newRow("second name of a replaced file") << "link aside readme.txt" << beforeMoves;
        QTest::newRow("sync of the replaced files' folder") << "sync folder temp/.tolbrin-replaced-" << beforeMoves;
        QTest::newRow("journal write and sync") << "write journal" << beforeMoves;
        QTest::newRow("last move") << "move readme.txt" << afterMoves;
        QTest::newRow("sync of a new folder after the moves") << "sync folder data/sub" << afterMoves;
        QTest::newRow("sync of the program folder after the moves") << "sync folder ." << afterMoves;
    }

    void failedStepLeavesVersionOne()
    {
        QFETCH(QString, step);
        QFETCH(QList<int>, expected);
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        QStringList failed;
        // Only the first step that matches fails. The undo that follows may pass through steps of
        // the same name and has to get on with them, otherwise it could not put version 1 back.
        setUpdateStepHook([&](const QString &name) {
            if (!failed.isEmpty() || !name.startsWith(step))
                return true;
            failed << name;
            return false;
        });
        const QList<int> seen = runWorker(entriesOf(versionTwoFiles(scene), scene.programDir), 2, "2.0.0");
        setUpdateStepHook({});
        QCOMPARE(failed.size(), 1);
        QCOMPARE(seen, expected);
        QCOMPARE(scene.folderHashes(), scene.v1Hashes());
        QCOMPARE(UpdateScene::fileMode(scene.programDir + "/bin/tool"), 0755);
        QCOMPARE(UpdateScene::fileMode(scene.programDir + "/readme.txt"), 0640);
        QCOMPARE(scene.registryVersion(), QStringLiteral("1/1.0.0"));
        QVERIFY(!QFileInfo::exists(scene.programDir + "/data")); // made by the moves, empty again
        QVERIFY(!QFileInfo::exists(UpdateJournal::pathIn(scene.programDir)));
        QVERIFY(QDir(scene.programDir + "/temp").entryList({".tolbrin-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
        QVERIFY(scene.startLog().isEmpty()); // nothing started
        QCOMPARE(resolveUpdateJournal(scene.programDir), JournalResolution::None);
    }

    void fullDiskLeavesVersionOne()
    {
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        QString why;
        if (!scene.moveToSmallFileSystem(&why))
            QSKIP(qPrintable(why));

        const QList<int> seen = runWorker(entriesOf(versionTwoFiles(scene), scene.programDir));
        // How far the run gets depends on the room, so the reports are not compared one by one: it
        // must end with -1 and must not have reached 100.
        QCOMPARE(seen.last(), -1);
        QVERIFY(!seen.contains(100));
        QCOMPARE(scene.folderHashes(), scene.v1Hashes());
        QCOMPARE(scene.registryVersion(), QStringLiteral("1/1.0.0"));
    }

    // The journal an update leaves when it is cut short after its moves, turned into the
    // other landings a start can meet: an undo cut short, and the journal of an earlier
    // updater (no format marker, a line per move) in its states.
    void unfinishedUpdateIsResolved_data()
    {
        QTest::addColumn<QString>("landing");
        QTest::addColumn<int>("resolution");
        QTest::addColumn<int>("version");
        QTest::newRow("every move made") << "moved" << int(JournalResolution::Recorded) << 2;
        QTest::newRow("undo cut short") << "undo cut" << int(JournalResolution::RolledBack) << 1;
        QTest::newRow("earlier journal, last line cut") << "earlier cut" << int(JournalResolution::Recorded) << 2;
        QTest::newRow("earlier journal, no move line") << "earlier bare" << int(JournalResolution::Recorded) << 2;
        QTest::newRow("earlier journal after its own undo") << "earlier undone" << int(JournalResolution::RolledBack) << 1;
    }

    void unfinishedUpdateIsResolved()
    {
        QFETCH(QString, landing);
        QFETCH(int, resolution);
        QFETCH(int, version);
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        // The worker leaves the registry at version 1 and the journal in place, so a run that
        // reached 100 is in the same state as an update cut short before its version was recorded.
        QCOMPARE(runWorker(entriesOf(versionTwoFiles(scene), scene.programDir), 2, "2.0.0").last(), 100);
        const QString journal = UpdateJournal::pathIn(scene.programDir);
        const QJsonObject plan = QJsonDocument::fromJson(UpdateScene::readAll(journal)).object();
        QCOMPARE(plan.value("format").toString(), QStringLiteral("tolbrin-journal/2"));
        // The folders that the moves made, outer one first; taking them away again has to start
        // from the end, as data cannot go while it holds data/sub.
        QCOMPARE(plan.value("folders").toArray(), (QJsonArray{"data", "data/sub"}));

        if (landing == "undo cut") {
            int undone = 0;
            // The first undo step passes (1 < 2), the second and third are counted and fail. Steps
            // of other names pass uncounted, because the left side of || already decides.
            setUpdateStepHook([&](const QString &name) { return !name.startsWith("undo ") || ++undone < 2; });
            UpdatePlan parsed;
            parsed.versionId = 2;
            for (const QJsonValue &file : plan.value("files").toArray()) {
                const QJsonObject move = file.toObject();
                parsed.moves.append({move.value("target").toString(), move.value("staging").toString(),
                                     move.value("aside").toString(), move.value("id").toString()});
            }
            QVERIFY(!undoUpdate(scene.programDir, parsed));
            setUpdateStepHook({});
            QCOMPARE(undone, 3); // the last move was put back, the others could not be
            // The last move is undone first, so readme.txt is version 1's again while bin/tool is
            // still version 2's. The resolution has to carry on from this mix.
            QCOMPARE(scene.folderHashes().value("readme.txt"), scene.v1Hashes().value("readme.txt"));
            QCOMPARE(scene.folderHashes().value("bin/tool"), scene.v2Hashes().value("bin/tool"));
        } else if (landing.startsWith("earlier")) {
            // As an earlier updater wrote it: its own names, no marker, no identities.
            QDir temp(scene.programDir + "/temp");
            const QString replaced = temp.entryList({".tolbrin-replaced-*"}, QDir::Dirs | QDir::Hidden).value(0);
            const QString earlierReplaced = QString(replaced).replace(".tolbrin-replaced-", ".replaced-");
            QVERIFY(temp.rename(replaced, earlierReplaced));
            QJsonArray files;
            for (const QJsonValue &file : plan.value("files").toArray()) {
                QJsonObject move = file.toObject();
                move.remove("id");
                move["aside"] = move.value("aside").toString().replace(replaced, earlierReplaced);
                files.append(move);
                // The undo of the earlier updater, done by hand: a move without an aside name had
                // nothing to replace, so its target is removed; otherwise the replaced file goes
                // back over the new one. ::rename is used because QFile::rename refuses a target
                // that exists.
                if (landing == "earlier undone") {
                    const QString target = scene.programDir + "/" + move.value("target").toString();
                    const QString aside = scene.programDir + "/" + move.value("aside").toString();
                    QVERIFY(move.value("aside").toString().isEmpty() ? QFile::remove(target)
                                                                     : ::rename(qPrintable(aside), qPrintable(target)) == 0);
                }
            }
            // This format is one line with the plan, then a line for each finished move. The cut
            // landing ends in "mov", a line that was being written, and the bare one has no such
            // line although all three files are in place; both still have to resolve to version 2.
            QByteArray text = QJsonDocument(QJsonObject{{"versionId", 2}, {"version", "2.0.0"}, {"files", files}})
                                  .toJson(QJsonDocument::Compact)
                + '\n';
            if (landing == "earlier cut")
                text += "moved 0\nmoved 1\nmov";
            else if (landing == "earlier undone")
                text += "moved 0\nmoved 1\n";
            QVERIFY(QFile::remove(journal));
            QVERIFY(UpdateScene::writeFile(scene.programDir + "/temp/update.journal", text));
        }
        QCOMPARE(scene.registryVersion(), QStringLiteral("1/1.0.0"));

        QCOMPARE(int(resolveUpdateJournal(scene.programDir)), resolution);
        QCOMPARE(scene.folderHashes(), version == 2 ? scene.v2Hashes() : scene.v1Hashes());
        QCOMPARE(scene.registryVersion(), version == 2 ? QStringLiteral("2/2.0.0") : QStringLiteral("1/1.0.0"));
        // An earlier journal does not list the folders its moves made.
        QCOMPARE(QFileInfo::exists(scene.programDir + "/data"), version == 2 || landing == "earlier undone");
        QVERIFY(!QFileInfo::exists(journal));
        QVERIFY(!QFileInfo::exists(scene.programDir + "/temp/update.journal"));
        QVERIFY(QDir(scene.programDir + "/temp").entryList({".tolbrin-*", ".replaced-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
    }

    // What may lie in temp/ that the updater did not write: nothing of it is followed out of
    // the program folder, no version is recorded by it, and a journal that cannot be
    // trusted is set aside untouched.
    void hostileStagingFolder_data()
    {
        // A name beginning with link: makes a link to the outside folder at the name that follows,
        // or in place of temp/ itself when nothing follows. Other names are files holding content.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // for a journal: its text, %OUT% the outside folder
        QTest::addColumn<int>("resolution");
        // Builds a journal with the current format marker and a version 7 that no scene offers.
        // What a row puts into files or folders is then what the resolution has to object to, and
        // a version recorded from it would be seen at once.
        const auto journal = [](const QByteArray &files, const QByteArray &folders = "[]") {
            return R"({"format":"tolbrin-journal/2","versionId":7,"version":"7.0.0","files":)" + files + R"(,"folders":)"
                + folders + "}\n";
        };
        const int setAside = int(JournalResolution::SetAside);
        QTest::newRow("traversal target") << ".tolbrin-journal"
                                          << journal(R"([{"target":"../victim.txt","staging":"temp/../victim.txt","aside":"","id":"1"}])")
                                          << setAside;
        QTest::newRow("absolute target") << ".tolbrin-journal"
                                         << journal(R"([{"target":"%OUT%/victim.txt","staging":"temp/%OUT%/victim.txt","aside":"","id":"1"}])")
                                         << setAside;
        QTest::newRow("aside out of temp") << ".tolbrin-journal"
                                           << journal(R"([{"target":"readme.txt","staging":"temp/readme.txt","aside":"../victim.txt","id":"1"}])")
                                           << setAside;
        QTest::newRow("folder out of the program") << ".tolbrin-journal"
                                                   << journal(R"([{"target":"x/y","staging":"temp/x/y","aside":"","id":"1"}])",
                                                              R"(["x","../x"])")
                                                   << setAside;
        QTest::newRow("earlier journal, traversal aside")
            << "update.journal"
            << QByteArray(R"({"versionId":7,"version":"7.0.0","files":[{"target":"readme.txt","staging":"temp/readme.txt","aside":"../victim.txt"}]})"
                          "\nmoved 0\n")
            << setAside;
        // The replaced files' folder in temp/ is a link to the outside folder ("-out" below).
        QTest::newRow("aside folder that is a link out")
            << ".tolbrin-journal"
            << journal(R"([{"target":"readme.txt","staging":"temp/readme.txt","aside":"temp/.tolbrin-replaced-out/0","id":"%INODE%"},)"
                       R"({"target":"bin/new","staging":"temp/bin/new","aside":"","id":"1"}])")
            << setAside;
        QTest::newRow("earlier journal, aside folder that is a link out")
            << "update.journal"
            << QByteArray(R"({"versionId":7,"version":"7.0.0","files":[{"target":"readme.txt","staging":"temp/readme.txt","aside":"temp/.replaced-out/0"},)"
                          R"({"target":"bin/new","staging":"temp/bin/new","aside":""}]})"
                          "\nmoved 0\n")
            << setAside;
        QTest::newRow("earlier journal without files") << "update.journal" << QByteArray("{\"versionId\":7,\"version\":\"7.0.0\"}\n")
                                                       << setAside;
        QTest::newRow("journal without files") << ".tolbrin-journal" << journal("[]") << setAside;
        // The first 60 bytes end just before the closing quote of 7.0.0, so what is left is not
        // valid JSON.
        QTest::newRow("truncated journal") << ".tolbrin-journal" << journal(R"([{"target":"readme.txt","staging":"temp/readme.txt","aside":"","id":"1"}])").left(60)
                                           << setAside;
        QTest::newRow("foreign journal") << ".tolbrin-journal" << QByteArray("{\"format\":\"other/1\"}\n") << setAside;
        QTest::newRow("journal that is a link") << "link:.tolbrin-journal" << QByteArray() << setAside;
        const int none = int(JournalResolution::None);
        // This name may belong to a staged file of an update, so text that is no plan is left
        // alone, whereas an unknown journal under .tolbrin-journal is set aside.
        QTest::newRow("a staged file named update.journal") << "update.journal" << QByteArray("not a journal\n") << none;
        // Each of these names looks like something an update left in temp/. The link has to be
        // removed as a link, without clearing the folder it leads to.
        for (const char *leftover : {".replaced-abc", ".registry-abc", ".tolbrin-replaced-abc", ".tolbrin-registry-abc"})
            QTest::newRow(qPrintable(QStringLiteral("%1 is a link out").arg(leftover))) << QString("link:") + leftover << QByteArray() << none;
        QTest::newRow("temp is a link out") << "link:" << QByteArray() << none;
    }

    void hostileStagingFolder()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(int, resolution);
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        // Files beside the program folder and in a folder elsewhere.
        const QString beside = scene.programDir + "/../victim.txt";
        QVERIFY(UpdateScene::writeFile(beside, "beside"));
        QTemporaryDir outside;
        QVERIFY(UpdateScene::writeFile(outside.filePath("victim.txt"), "outside"));
        // Bait: the folder's name and its file 0 look like replaced files of the earlier format,
        // so a cleanup or an undo that followed a link would take or delete it.
        QVERIFY(UpdateScene::writeFile(outside.filePath(".replaced-x/0"), "outside, kept aside"));
        const QString temp = scene.programDir + "/temp";
        QDir().mkpath(temp);
        if (name.startsWith("link:")) {
            const QString at = name.mid(5).isEmpty() ? temp : temp + "/" + name.mid(5);
            if (name.mid(5).isEmpty())
                QVERIFY(QDir(temp).removeRecursively());
            QVERIFY(QFile::link(outside.path(), at));
        } else {
            // With the inode of the installed readme.txt as its id, the entry matches the file in
            // place, like a move that was made. The aside folder that is a link is then what has
            // to stop the undo.
            struct stat readme;
            QVERIFY(stat(QFile::encodeName(scene.programDir + "/readme.txt").constData(), &readme) == 0);
            const QByteArray readmeInode = QByteArray::number(qulonglong(readme.st_ino));
            QVERIFY(UpdateScene::writeFile(temp + "/" + name,
                                           QByteArray(content).replace("%OUT%", outside.path().toUtf8()).replace("%INODE%", readmeInode)));
        }
        for (const QByteArray folder : {".tolbrin-replaced-out", ".replaced-out"}) {
            if (content.contains("temp/" + folder + "/"))
                QVERIFY(QFile::link(outside.filePath(".replaced-x"), temp + "/" + folder));
        }

        QCOMPARE(int(resolveUpdateJournal(scene.programDir)), resolution);
        QCOMPARE(UpdateScene::readAll(beside), QByteArray("beside"));
        QCOMPARE(UpdateScene::readAll(outside.filePath("victim.txt")), QByteArray("outside"));
        QCOMPARE(UpdateScene::readAll(outside.filePath(".replaced-x/0")), QByteArray("outside, kept aside"));
        QCOMPARE(scene.folderHashes(), scene.v1Hashes());
        QCOMPARE(scene.registryVersion(), QStringLiteral("1/1.0.0"));
        if (resolution == int(JournalResolution::SetAside)) {
            QVERIFY(!QFileInfo(temp + "/" + name.mid(name.indexOf(':') + 1)).exists());
            QCOMPARE(QDir(temp).entryList({".tolbrin-set-aside-*"}, QDir::AllEntries | QDir::Hidden | QDir::System).size(), 1);
        } else if (name.startsWith("link:")) {
            QVERIFY(!QFileInfo(temp + "/" + name.mid(5)).isSymLink()); // the link itself went
        } else {
            QCOMPARE(UpdateScene::readAll(temp + "/" + name), content); // no journal: left alone
        }
        // Once set aside, nothing is left to resolve, and an update goes ahead.
        QCOMPARE(resolveUpdateJournal(scene.programDir), JournalResolution::None);
        QCOMPARE(runWorker(entriesOf(versionTwoFiles(scene), scene.programDir)).last(), 100);
        QCOMPARE(scene.folderHashes(), scene.v2Hashes());
    }

    // An update may bring a file named like the journal of earlier updaters.
    void fileNamedUpdateJournalIsInstalled()
    {
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        QJsonArray files = versionTwoFiles(scene);
        QJsonObject named = files.at(1).toObject();
        // The file is staged as temp/update.journal, the very path of an earlier updater's
        // journal. It must be installed like the others and not be taken for a plan, neither
        // during the update nor by the resolution after it.
        named["installPath"] = "/update.journal";
        files.append(named);
        QCOMPARE(runWorker(entriesOf(files, scene.programDir), 2, "2.0.0").last(), 100);
        QCOMPARE(UpdateScene::readAll(scene.programDir + "/update.journal"), QByteArray("nested file of version 2\n"));
        QCOMPARE(resolveUpdateJournal(scene.programDir), JournalResolution::Recorded);
        QCOMPARE(scene.registryVersion(), QStringLiteral("2/2.0.0"));
    }

    void oneUpdaterPerFolder()
    {
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        auto first = std::make_unique<UpdateLock>();
        QVERIFY(first->acquire(scene.programDir, 0));
        UpdateLock second;
        QVERIFY(!second.acquire(scene.programDir, 300));

        // A program started detached while the lock is held does not keep it.
        qint64 pid = 0;
        QVERIFY(QProcess::startDetached(UpdateScene::fakeProgramPath(), {"linger"}, QString(), &pid));
        // The log entry shows that the program is running on its own. Releasing the lock before
        // that would not test whether a descriptor handed on to it keeps the lock.
        QTRY_COMPARE(scene.startLog().size(), 1);
        first.reset();
        // The result is kept and checked after the kill, since a failed check would return first
        // and leave the detached program running.
        const bool taken = second.acquire(scene.programDir, 5000);
        ::kill(pid_t(pid), SIGKILL);
        QVERIFY(taken);
    }

    // A start path whose way leads out of the program folder, or that is itself a link out:
    // the program there is neither made executable nor started, and the update still ends.
    void startPathStaysInTheProgramFolder_data()
    {
        QTest::addColumn<QString>("startProcess");
        QTest::addColumn<QString>("link");       // below the program folder
        QTest::addColumn<QString>("linkTarget"); // below the outside folder
        // An empty linkTarget makes the link lead to the outside folder itself, so /plugins/tool
        // would reach the canary through a folder; in the second row the last part of the path is
        // the link.
        QTest::newRow("a folder on the way is a link out") << "/plugins/tool" << "plugins" << "";
        QTest::newRow("the file is a link out") << "/linked-tool" << "linked-tool" << "tool";
        QTest::newRow("a deeper folder is a link out") << "/bin/deep/tool" << "bin/deep" << "";
    }

    void startPathStaysInTheProgramFolder()
    {
        QFETCH(QString, startProcess);
        QFETCH(QString, link);
        QFETCH(QString, linkTarget);
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        QTemporaryDir outside;
        // A program elsewhere, not executable: the canary.
        const QString canary = outside.filePath("tool");
        // Mode 0644 makes a change visible: setting the execute bit, writing to the file or
        // replacing it would alter the identity taken next.
        QVERIFY(UpdateScene::writeFile(canary, scene.fakeBinary, 0644));
        const FileIdentity before = FileIdentity::of(canary);
        QVERIFY(QFile::link(outside.filePath(linkTarget), scene.programDir + "/" + link));

        QJsonArray files = versionTwoFiles(scene);
        QJsonObject readme = files.at(2).toObject();
        readme["startProcess"] = startProcess;
        files[2] = readme;
        DebugLines lines("varotesk.updater");
        QCOMPARE(runWorker(entriesOf(files, scene.programDir), 2, "2.0.0").last(), 100);

        QCOMPARE(FileIdentity::of(canary), before);
        // The linked way was refused before any start, so the canary never ran.
        QVERIFY2(lines.all().contains("not started: no regular file reached through real folders of the program folder: \""
                                      + scene.programDir + startProcess + "\""),
                 qPrintable(lines.all()));
        // Only the version's own program started.
        QTRY_COMPARE(scene.startLog().size(), 1);
        QVERIFY2(scene.startLog().first().startsWith(scene.programDir + "/bin/tool "), qPrintable(scene.startLog().join('\n')));
        // Looked at once more because QTRY_COMPARE stops at the first match; a second start logged
        // since then would make it 2.
        QCOMPARE(scene.startLog().size(), 1);
    }

    // A journal far larger than any plan is not read: no start is held up or runs out of
    // memory over it, and it is set aside.
    void oversizeJournalIsNotRead_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("journal") << ".tolbrin-journal";
        QTest::newRow("earlier journal") << "update.journal";
    }

    void oversizeJournalIsNotRead()
    {
        QFETCH(QString, name);
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        const QString path = scene.programDir + "/temp/" + name;
        QVERIFY(QDir().mkpath(scene.programDir + "/temp"));
        {
            // 300 MiB of line feeds, a plan's line first for the earlier format.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (name == "update.journal")
                QVERIFY(file.write(R"({"versionId":7,"version":"7.0.0","files":[{"target":"readme.txt","staging":"temp/readme.txt","aside":""}]})"
                                   "\n") > 0);
            const QByteArray lineFeeds(1024 * 1024, '\n');
            for (int i = 0; i < 300; ++i)
                QCOMPARE(file.write(lineFeeds), qint64(lineFeeds.size()));
        }
        // Reset after the file is written, so that memory used for writing it does not count. The
        // value is -1 where the figure cannot be read or reset, which the next check turns into a
        // failure.
        const qint64 peakBefore = resetPeakMemory();
        QVERIFY(peakBefore > 0);
        QCOMPARE(int(resolveUpdateJournal(scene.programDir)), int(JournalResolution::SetAside));
        const qint64 grown = peakMemory() - peakBefore;
        QVERIFY2(grown < 64 * 1024 * 1024, qPrintable(QString::number(grown)));
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(scene.registryVersion(), QStringLiteral("1/1.0.0"));
        QCOMPARE(scene.folderHashes(), scene.v1Hashes());
    }

    // A journal that is set aside takes the replaced files it guards with it, and they stay
    // through later starts and updates.
    void setAsideJournalKeepsTheReplacedFiles()
    {
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        QCOMPARE(runWorker(entriesOf(versionTwoFiles(scene), scene.programDir), 2, "2.0.0").last(), 100);
        const QDir temp(scene.programDir + "/temp");
        const QString replaced = temp.entryList({".tolbrin-replaced-*"}, QDir::Dirs | QDir::Hidden).value(0);
        QVERIFY(!replaced.isEmpty());
        const QStringList replacedFiles = QDir(temp.filePath(replaced)).entryList(QDir::Files);
        QCOMPARE(replacedFiles.size(), 2); // bin/tool and readme.txt
        // The journal is overwritten with one of an unknown format, so the resolution can neither
        // finish nor undo and has to keep the replaced files.
        QVERIFY(UpdateScene::writeFile(UpdateJournal::pathIn(scene.programDir), "{\"format\":\"other/1\"}\n"));

        QCOMPARE(resolveUpdateJournal(scene.programDir), JournalResolution::SetAside);
        // Gives an empty name for none and for more than one, so the comparison at the end also
        // fails when a later run adds a second folder.
        const auto setAside = [&] {
            const QStringList folders = temp.entryList({".tolbrin-set-aside-*"}, QDir::Dirs | QDir::Hidden);
            return folders.size() == 1 ? temp.filePath(folders.first()) : QString();
        };
        const QString folder = setAside();
        QVERIFY(!folder.isEmpty());
        // The map holds the bytes of each file, not a hash; the SHA-256 values are made from it
        // below. It reads the files anew on each call, so the second call shows their state after
        // the later runs.
        const auto keptHashes = [&] {
            QMap<QString, QByteArray> hashes;
            for (const QString &file : replacedFiles)
                hashes[file] = UpdateScene::readAll(folder + "/" + replaced + "/" + file);
            return hashes;
        };
        const QMap<QString, QByteArray> kept = keptHashes();
        QStringList keptHashList;
        for (const QByteArray &bytes : kept)
            keptHashList << QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
        // The files kept aside do not carry their installed names, so both lists are sorted and
        // only the contents are matched.
        keptHashList.sort();
        QStringList v1HashList{scene.v1Hashes().value("bin/tool"), scene.v1Hashes().value("readme.txt")};
        v1HashList.sort();
        QCOMPARE(keptHashList, v1HashList);
        QCOMPARE(UpdateScene::readAll(folder + "/.tolbrin-journal"), QByteArray("{\"format\":\"other/1\"}\n"));
        QVERIFY(temp.entryList({".tolbrin-replaced-*"}, QDir::Dirs | QDir::Hidden).isEmpty());

        // The next start, and a whole update after it, leave it as it is.
        QCOMPARE(resolveUpdateJournal(scene.programDir), JournalResolution::None);
        QCOMPARE(runWorker(entriesOf(versionTwoFiles(scene), scene.programDir), 2, "2.0.0").last(), 100);
        QVERIFY(closeUpdateJournal(scene.programDir));
        QCOMPARE(setAside(), folder);
        QCOMPARE(keptHashes(), kept);
    }

    // An update cut short between its moves (the last one not made) whose undo has become
    // impossible: finished when every move left still has its staged file, otherwise set
    // aside once with the installed version left recorded. A link out of the program folder
    // on a made move's way is followed by neither.
    void unfinishedUpdateThatCannotBeUndone_data()
    {
        QTest::addColumn<QString>("landing");
        QTest::addColumn<int>("resolution");
        QTest::newRow("replaced files gone") << "replaced gone" << int(JournalResolution::Recorded);
        QTest::newRow("replaced files and a staged file gone") << "replaced gone, staged gone" << int(JournalResolution::SetAside);
        QTest::newRow("replaced files gone, a staged file replaced") << "replaced gone, staged changed"
                                                                     << int(JournalResolution::SetAside);
        QTest::newRow("a made move's folder became a link out") << "link out" << int(JournalResolution::SetAside);
        QTest::newRow("a made move's folder became a link out, replaced files gone") << "link out, replaced gone"
                                                                                    << int(JournalResolution::SetAside);
    }

    void unfinishedUpdateThatCannotBeUndone()
    {
        QFETCH(QString, landing);
        QFETCH(int, resolution);
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        QCOMPARE(runWorker(entriesOf(versionTwoFiles(scene), scene.programDir), 2, "2.0.0").last(), 100);
        // Back to just before the last move: readme.txt staged again, version 1's in place.
        const QString dir = scene.programDir;
        const QDir temp(dir + "/temp");
        const QString replaced = temp.filePath(temp.entryList({".tolbrin-replaced-*"}, QDir::Dirs | QDir::Hidden).value(0));
        const QJsonObject plan = QJsonDocument::fromJson(UpdateScene::readAll(UpdateJournal::pathIn(dir))).object();
        // readme.txt is the third move, at index 2, and the only one brought back here; the moves
        // of bin/tool and nested.txt stay made.
        const QString readmeAside = dir + "/" + plan.value("files").toArray().at(2).toObject().value("aside").toString();
        // A rename keeps the inode, so the file is the same staged one that the journal knows.
        QVERIFY(::rename(qPrintable(dir + "/readme.txt"), qPrintable(dir + "/temp/readme.txt")) == 0);
        // A hard link, as the updater makes one before its moves: version 1's readme.txt then has
        // both its own name and the one aside.
        QVERIFY(::link(qPrintable(readmeAside), qPrintable(dir + "/readme.txt")) == 0);

        QTemporaryDir outside;
        if (landing.startsWith("link out")) {
            // The whole folder moves out and a link takes its place, so bin/tool still opens as
            // the new file, but by a way that leaves the program folder.
            QVERIFY(::rename(qPrintable(dir + "/bin"), qPrintable(outside.filePath("bin"))) == 0);
            QVERIFY(QFile::link(outside.filePath("bin"), dir + "/bin"));
        }
        // Without the replaced files the undo has nothing to put back. The update can then only be
        // finished, and that needs the staged readme.txt, which the next two steps take away or
        // exchange in their rows.
        if (landing.contains("gone"))
            QVERIFY(QDir(replaced).removeRecursively());
        if (landing.contains("staged gone"))
            QVERIFY(QFile::remove(dir + "/temp/readme.txt"));
        if (landing.contains("staged changed")) {
            // Another file under its name (made while the staged one exists: another inode).
            QVERIFY(UpdateScene::writeFile(dir + "/temp/other", "not the staged file"));
            QVERIFY(::rename(qPrintable(dir + "/temp/other"), qPrintable(dir + "/temp/readme.txt")) == 0);
        }
        // Taken after all changes, right before the resolution. In rows without a link the file
        // does not exist and both identities are the default.
        const FileIdentity canary = FileIdentity::of(outside.filePath("bin/tool"));
        const QByteArray readmeBefore = UpdateScene::readAll(dir + "/readme.txt");

        QCOMPARE(int(resolveUpdateJournal(dir)), resolution);
        QCOMPARE(FileIdentity::of(outside.filePath("bin/tool")), canary);
        QVERIFY(!QFileInfo::exists(UpdateJournal::pathIn(dir)));
        // The one row that ends here has lost its replaced files but still has its staged
        // readme.txt, so the missing move is made and version 2 recorded.
        if (resolution == int(JournalResolution::Recorded)) {
            QCOMPARE(scene.folderHashes(), scene.v2Hashes());
            QCOMPARE(scene.registryVersion(), QStringLiteral("2/2.0.0"));
            QVERIFY(temp.entryList({".tolbrin-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
            return;
        }
        // Nothing moved by the resolution; the journal is set aside with what it guards.
        QCOMPARE(UpdateScene::readAll(dir + "/readme.txt"), readmeBefore);
        QCOMPARE(scene.registryVersion(), QStringLiteral("1/1.0.0"));
        const QStringList setAside = temp.entryList({".tolbrin-set-aside-*"}, QDir::Dirs | QDir::Hidden);
        QCOMPARE(setAside.size(), 1);
        // The names come sorted, so the journal stands before the folder of replaced files. That
        // folder can be expected only in the row that did not delete it.
        QStringList expected{".tolbrin-journal"};
        if (!landing.contains("gone"))
            expected << QFileInfo(replaced).fileName();
        QCOMPARE(QDir(temp.filePath(setAside.first())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), expected);
        // Ended once: the next start finds nothing to resolve.
        QCOMPARE(resolveUpdateJournal(dir), JournalResolution::None);
        QCOMPARE(FileIdentity::of(outside.filePath("bin/tool")), canary);
    }

    void confinedPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("confined");
        QTest::newRow("file") << "/a.dll" << true;
        QTest::newRow("nested") << "/plugins/x/a.dll" << true;
        QTest::newRow("dots in names") << "/a..b/.hidden" << true;
        QTest::newRow("up") << "/../x" << false;
        QTest::newRow("up inside") << "/a/../../x" << false;
        // The path would clean to /b inside the folder and is refused all the same: a part that is
        // .. counts by itself. Two dots within a name, as in /a..b, are allowed.
        QTest::newRow("up that cleans inside") << "/a/../b" << false;
        QTest::newRow("backslashes") << "\\..\\x" << false;
        QTest::newRow("colon") << "/C:/x" << false;
        // The zero is added as a QChar because a C string would end at it, and the row would then
        // test the plain path /a.
        QTest::newRow("nul") << QString("/a") + QChar(0) + "b" << false;
        QTest::newRow("empty component") << "/a//b" << false;
        QTest::newRow("trailing slash") << "/a/" << false;
        QTest::newRow("dot") << "/./a" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("no leading slash") << "a" << false;
    }

    void confinedPaths()
    {
        QFETCH(QString, path);
        QFETCH(bool, confined);
        QCOMPARE(isConfinedServicePath(path), confined);
    }
};

QTEST_GUILESS_MAIN(UpdateWorkerTest)
#include "tst_updateworker.moc"
