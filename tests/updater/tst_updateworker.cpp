#include "ctolbrinfile.h"
#include "programfolder.h"
#include "rawtlsserver.h"
#include "updatejournal.h"
#include "updatelock.h"
#include "updatescene.h"
#include "updateservice.h"
#include "updaterutils.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <csignal>
#include <memory>


namespace {
QList<int> reports(const QSignalSpy &spy)
{
    QList<int> values;
    for (const QList<QVariant> &arguments : spy)
        values.append(arguments.at(0).toInt());
    return values;
}

enum class Fault { None, PlainHttp, OtherCa, CutHalfWay, Redirect, NotFound, BadInstallPath, BadStartPath, FolderInTheWay };
} // namespace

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

    QList<int> runWorker(const FileEntryList &entries, int versionId = 0, const QString &versionText = QString())
    {
        CTolbrinFile worker(entries);
        worker.setVersion(versionId, versionText);
        QSignalSpy spy(&worker, &CTolbrinFile::send_size);
        worker.start();
        if (!worker.wait(60000))
            qWarning() << "worker did not finish";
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
        QCOMPARE(runWorker(entriesOf(files, scene.programDir)), (QList<int>{16, 33, 50, 66, 83, 100}));

        QCOMPARE(scene.folderHashes(), scene.v2Hashes());
        // Replaced files keep their mode; the started program is executable.
        QCOMPARE(UpdateScene::fileMode(scene.programDir + "/readme.txt"), 0640);
        QCOMPARE(UpdateScene::fileMode(scene.programDir + "/bin/tool"), 0755);
        QTRY_COMPARE(installed->state(), QProcess::NotRunning);
        QCOMPARE(stranger->state(), QProcess::Running);

        // The start gets its arguments split like a command line, and the new file runs.
        const QString started = scene.programDir + "/bin/tool [started] [--name] [two words]";
        QTRY_VERIFY2(scene.startLog().contains(started), qPrintable(scene.startLog().join('\n')));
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
        const QList<int> thirdFails{16, 33, -1};
        QTest::newRow("cut half-way") << int(Fault::CutHalfWay) << QString() << thirdFails;
        QTest::newRow("404") << int(Fault::NotFound) << QString() << thirdFails;
        QTest::newRow("302") << int(Fault::Redirect) << QString() << thirdFails;
        QTest::newRow("plain http") << int(Fault::PlainHttp) << QString() << thirdFails;
        QTest::newRow("other CA") << int(Fault::OtherCa) << QString() << thirdFails;
        QTest::newRow("folder in the way") << int(Fault::FolderInTheWay) << QString() << QList<int>{16, 33, 50, -1};
        for (const char *path : {"/../x", "/a/../../x", "\\..\\x", "/..\\x", "/a//b", "/./x", "/c:x", "/", "/registry.ini",
                                 "/temp/x", "/temp"}) {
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
        QJsonObject last = files.at(2).toObject();
        const QString readmeUrl = last.value("downloadUrl").toString();

        QTcpServer plainListener;
        RawTlsServer raw;
        ServicesProcess otherCa;
        switch (Fault(fault)) {
        case Fault::PlainHttp:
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
        case Fault::None:
            break;
        }
        files[2] = last;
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
    }

    void failedMoveHalfWayPutsReplacedFilesBack()
    {
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        // A fourth file goes through a link to another file system, where rename(2) fails
        // after the other three were moved.
        QVERIFY(QFile::link(QStringLiteral("/proc"), scene.programDir + "/zz"));
        QJsonArray files = versionTwoFiles(scene);
        QJsonObject fourth = files.at(2).toObject();
        fourth["installPath"] = QStringLiteral("/zz/x");
        files.append(fourth);

        QCOMPARE(runWorker(entriesOf(files, scene.programDir)), (QList<int>{12, 25, 37, 50, 62, 75, 87, -1}));
        QCOMPARE(scene.folderHashes(), scene.v1Hashes());
        QCOMPARE(UpdateScene::fileMode(scene.programDir + "/bin/tool"), 0755);
        QCOMPARE(UpdateScene::fileMode(scene.programDir + "/readme.txt"), 0640);
        QCOMPARE(scene.registryVersion(), QStringLiteral("1/1.0.0"));
        QVERIFY(scene.startLog().isEmpty()); // nothing started
    }

    void fullDiskLeavesVersionOne()
    {
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        QString why;
        if (!scene.moveToSmallFileSystem(&why))
            QSKIP(qPrintable(why));

        const QList<int> seen = runWorker(entriesOf(versionTwoFiles(scene), scene.programDir));
        QCOMPARE(seen.last(), -1);
        QVERIFY(!seen.contains(100));
        QCOMPARE(scene.folderHashes(), scene.v1Hashes());
        QCOMPARE(scene.registryVersion(), QStringLiteral("1/1.0.0"));
    }

    // A kill can cut the journal's last line, or come between a move and its line: the
    // staging files that are gone count as moved.
    void journalLinesCutShortCountByTheFiles_data()
    {
        QTest::addColumn<int>("linesKept");
        QTest::addColumn<QByteArray>("cutLine");
        QTest::newRow("last line cut") << 3 << QByteArray("mov");
        QTest::newRow("no move written") << 1 << QByteArray();
    }

    void journalLinesCutShortCountByTheFiles()
    {
        QFETCH(int, linesKept);
        QFETCH(QByteArray, cutLine);
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        QCOMPARE(runWorker(entriesOf(versionTwoFiles(scene), scene.programDir), 2, "2.0.0").last(), 100);
        const QString journal = UpdateJournal::pathIn(scene.programDir);
        const QList<QByteArray> lines = UpdateScene::readAll(journal).split('\n');
        QCOMPARE(lines.size(), 5); // the plan, three moves, and the empty rest after the last newline
        QVERIFY(UpdateScene::writeFile(journal, lines.mid(0, linesKept).join('\n') + '\n' + cutLine));
        QCOMPARE(scene.registryVersion(), QStringLiteral("1/1.0.0"));

        QCOMPARE(resolveUpdateJournal(scene.programDir), JournalResolution::Recorded);
        QCOMPARE(scene.folderHashes(), scene.v2Hashes());
        QCOMPARE(scene.registryVersion(), QStringLiteral("2/2.0.0"));
        QVERIFY(!QFileInfo::exists(journal));
        QVERIFY(QDir(scene.programDir + "/temp").entryList({".replaced-*"}, QDir::Dirs | QDir::Hidden).isEmpty());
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
        QTRY_COMPARE(scene.startLog().size(), 1);
        first.reset();
        const bool taken = second.acquire(scene.programDir, 5000);
        ::kill(pid_t(pid), SIGKILL);
        QVERIFY(taken);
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
        QTest::newRow("up that cleans inside") << "/a/../b" << false;
        QTest::newRow("backslashes") << "\\..\\x" << false;
        QTest::newRow("colon") << "/C:/x" << false;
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
