// The built updater against the stand-in on a free port: killed just before each step of an
// update's file work, and two of them on one program folder. Afterwards the folder holds
// exactly version 1 or exactly version 2, registry.ini says which, and no replaced files are left.
#include "processkill.h"
#include "updaterrun.h"
#include "updatescene.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QtTest>

namespace {
QString builtUpdater()
{
    return qEnvironmentVariable("VAROTESK_TOLBRIN_ON_PORT");
}

QStringList replacedFolders(const QString &programDir)
{
    return QDir(programDir + "/temp").entryList({".tolbrin-replaced-*", ".tolbrin-registry-*"},
                                                QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}
} // namespace

class TolbrinFaultsTest : public QObject
{
    Q_OBJECT

    UpdateScene m_scene;
    QString m_updater;
    QByteArray m_updaterBytes;
    QByteArray m_updaterHash;

    // The folder is exactly one version and registry.ini names it; nothing is left to resolve.
    void checkOneVersion(const char *round, int *versionSeen = nullptr)
    {
        QMap<QString, QByteArray> hashes = m_scene.folderHashes();
        QCOMPARE(hashes.take("Tolbrin"), m_updaterHash);
        const bool two = hashes == m_scene.v2Hashes();
        if (!two)
            QVERIFY2(hashes == m_scene.v1Hashes(), round);
        QCOMPARE(m_scene.registryVersion(), two ? QStringLiteral("2/2.0.0") : QStringLiteral("1/1.0.0"));
        QVERIFY2(replacedFolders(m_scene.programDir).isEmpty(), round);
        QVERIFY2(!QFileInfo::exists(m_scene.programDir + "/temp/.tolbrin-journal"), round);
        // The folders a move made go with an undo.
        QVERIFY2(two || !QFileInfo::exists(m_scene.programDir + "/data"), round);
        if (versionSeen)
            *versionSeen = two ? 2 : 1;
    }

    // Version 1 installed, the stand-in's own version 2 offered, nothing started yet.
    bool startRound()
    {
        m_scene.services.reset();
        QFile::remove(m_scene.logPath);
        return m_scene.restoreVersionOne();
    }

    // Version 2 with a new copy of the updater, started under another name with "Tolbrin".
    bool offerVersionTwoWithNewCopy(const QByteArray &bytes)
    {
        ServicesProcess::UpdateFile copy;
        copy.installPath = "/Tolbrin_new";
        copy.bytes = bytes;
        copy.startProcess = "/Tolbrin_new";
        copy.openCommand = "Tolbrin";
        return !m_scene.offerScenarioVersionTwo().isEmpty() && !m_scene.services.addUpdateFile(2, copy).isEmpty();
    }

private slots:
    void initTestCase()
    {
        if (!QFileInfo(builtUpdater()).isExecutable())
            QSKIP("the updater is not built");
        QVERIFY2(m_scene.setUp(), qPrintable(m_scene.error()));
        m_updaterBytes = UpdateScene::readAll(builtUpdater());
        m_updater = m_scene.programDir + "/Tolbrin";
        QVERIFY(UpdateScene::writeFile(m_updater, m_updaterBytes, 0755));
        m_updaterHash = QCryptographicHash::hash(m_updaterBytes, QCryptographicHash::Sha256).toHex();
    }

    void init()
    {
        QVERIFY(startRound());
    }

    // Killed just before each step of an update's file work, and of the undo after a failed
    // step, then started once more with nothing newer offered.
    void killedAtEveryStepEndsAsOneVersion()
    {
        UpdaterRun::Options options;
        options.pauses = false;
        UpdaterRun whole(m_scene, m_updater, options);
        QVERIFY2(whole.finish() && whole.output().contains("update finished"), whole.output().constData());
        checkOneVersion("whole update");
        QCOMPARE(m_scene.registryVersion(), QStringLiteral("2/2.0.0"));
        QVERIFY(startRound());
        options.failStep = kUndoingFault;
        UpdaterRun undoing(m_scene, m_updater, options);
        QVERIFY2(undoing.finish() && undoing.output().contains("update undone"), undoing.output().constData());
        checkOneVersion("undone update");
        QCOMPARE(m_scene.registryVersion(), QStringLiteral("1/1.0.0"));

        const QList<KillPoint> points = killPoints(whole.steps(), undoing.steps());
        QMap<QString, int> versions;
        for (const KillPoint &point : points) {
            QVERIFY(startRound());
            options.killAtStep = point.killAt;
            options.failStep = point.failStep;
            const QString round = landingName(point.landing) + ": " + point.step;
            {
                UpdaterRun cut(m_scene, m_updater, options);
                QVERIFY2(cut.killedAtStep(), qPrintable(round + "\n" + cut.output()));
            }
            m_scene.services.reset();
            QVERIFY(m_scene.services.answer("/index.php/api/Sys/appVersion", 200, R"({"code":200,"data":{}})"));
            UpdaterRun again(m_scene, m_updater);
            QVERIFY2(again.finish(), again.output().constData());
            int version = 0;
            checkOneVersion(qPrintable(round), &version);
            if (QTest::currentTestFailed())
                qWarning() << round << again.output();
            QVERIFY(!QTest::currentTestFailed());
            versions[landingName(point.landing)] += version == 2 ? 100 : 1; // rounds at version 2, at version 1
        }
        const QSet<Landing> landings = landingsOf(points);
        for (Landing landing : {Landing::BeforeMoves, Landing::BetweenMoves, Landing::AfterMoves, Landing::RegistryWrite, Landing::Undo})
            QVERIFY2(landings.contains(landing), qPrintable(landingName(landing)));
        qInfo() << points.size() << "kills; per landing, 100 x rounds at version 2 + rounds at version 1:" << versions;
    }

    // Killed before its last move, the update is undone by the next start; that start killed
    // before each of its own steps leaves the undo to the one after it.
    void killedDuringTheNextStartsUndo()
    {
        UpdaterRun::Options options;
        options.pauses = false;
        UpdaterRun whole(m_scene, m_updater, options);
        QVERIFY2(whole.finish(), whole.output().constData());
        const QStringList steps = whole.steps();
        const QRegularExpression move("move .*");
        const int lastMove = steps.lastIndexOf(move);
        QVERIFY(lastMove > 0 && steps.indexOf(move) < lastMove);

        const auto killBetweenMoves = [&] {
            options.killAtStep = lastMove + 1;
            UpdaterRun cut(m_scene, m_updater, options);
            return cut.killedAtStep();
        };
        const auto nothingNewer = [&] {
            m_scene.services.reset();
            return m_scene.services.answer("/index.php/api/Sys/appVersion", 200, R"({"code":200,"data":{}})");
        };
        QVERIFY(startRound());
        QVERIFY(killBetweenMoves());
        QVERIFY(nothingNewer());
        options.killAtStep = 0;
        UpdaterRun resolving(m_scene, m_updater, options);
        QVERIFY2(resolving.finish() && resolving.output().contains("unfinished update undone"), resolving.output().constData());
        const QStringList undoSteps = resolving.steps();
        QVERIFY2(undoSteps.filter(QRegularExpression("^undo ")).size() == 2
                 && undoSteps.filter(QRegularExpression("^remove folder ")).size() == 2, resolving.output().constData());

        for (int j = 1; j <= undoSteps.size(); ++j) {
            QVERIFY(startRound());
            QVERIFY(killBetweenMoves());
            QVERIFY(nothingNewer());
            options.killAtStep = j;
            {
                UpdaterRun cut(m_scene, m_updater, options);
                QVERIFY2(cut.killedAtStep(), cut.output().constData());
            }
            options.killAtStep = 0;
            UpdaterRun again(m_scene, m_updater, options);
            QVERIFY2(again.finish(), again.output().constData());
            int version = 0;
            checkOneVersion(qPrintable("next start killed before " + undoSteps.at(j - 1)), &version);
            QCOMPARE(version, 1);
        }
    }

    // Killed between its moves, the update loses its replaced files before the next start:
    // that start finishes it when every file left is still staged, and otherwise ends once
    // as a failed update with version 1 recorded and the journal set aside.
    void killedBetweenMovesWithTheReplacedFilesGone_data()
    {
        QTest::addColumn<bool>("stagedGone");
        QTest::newRow("staged files there") << false;
        QTest::newRow("a staged file gone too") << true;
    }

    void killedBetweenMovesWithTheReplacedFilesGone()
    {
        QFETCH(bool, stagedGone);
        UpdaterRun::Options options;
        options.pauses = false;
        QStringList steps;
        {
            UpdaterRun whole(m_scene, m_updater, options);
            QVERIFY2(whole.finish(), whole.output().constData());
            steps = whole.steps();
        }
        QVERIFY(startRound());
        options.killAtStep = steps.lastIndexOf(QRegularExpression("move .*")) + 1;
        {
            UpdaterRun cut(m_scene, m_updater, options);
            QVERIFY2(cut.killedAtStep(), cut.output().constData());
        }
        for (const QString &folder : replacedFolders(m_scene.programDir))
            QVERIFY(QDir(m_scene.programDir + "/temp/" + folder).removeRecursively());
        if (stagedGone)
            QVERIFY(QFile::remove(m_scene.programDir + "/temp/readme.txt"));
        m_scene.services.reset();
        QVERIFY(m_scene.services.answer("/index.php/api/Sys/appVersion", 200, R"({"code":200,"data":{}})"));

        options.killAtStep = 0;
        UpdaterRun next(m_scene, m_updater, options);
        QVERIFY2(next.finish(), next.output().constData());
        if (!stagedGone) {
            QVERIFY2(!next.output().contains("message box: "), next.output().constData());
            checkOneVersion("finished by the next start");
            QCOMPARE(m_scene.registryVersion(), QStringLiteral("2/2.0.0"));
            return;
        }
        QCOMPARE(next.output().count("message box: 更新失败，请稍后重试！"), 1);
        QTRY_VERIFY(m_scene.startLog().contains(m_scene.programDir + "/Varotesk"));
        QCOMPARE(m_scene.registryVersion(), QStringLiteral("1/1.0.0"));
        QCOMPARE(QDir(m_scene.programDir + "/temp").entryList({".tolbrin-set-aside-*"}, QDir::Dirs | QDir::Hidden).size(), 1);
        // Once: the start after it is an ordinary one.
        UpdaterRun after(m_scene, m_updater, options);
        QVERIFY2(after.finish(), after.output().constData());
        QVERIFY2(!after.output().contains("message box: "), after.output().constData());
    }

    // A copy started with "Tolbrin" whose real path lies outside the program folder (here
    // through a linked subfolder) takes nothing over: the outside folder's updater stays.
    void copyOutsideTheProgramFolderTakesNothingOver()
    {
        QTemporaryDir outside;
        const QString canary = outside.filePath("Tolbrin");
        QVERIFY(UpdateScene::writeFile(canary, "the outside folder's own updater", 0755));
        QVERIFY(UpdateScene::writeFile(outside.filePath("Tolbrin_new"), m_updaterBytes, 0755));
        QVERIFY(QFile::link(outside.path(), m_scene.programDir + "/plugins"));
        UpdaterRun::Options options;
        options.mode = "Tolbrin";
        options.programFolder = m_scene.programDir;
        options.pauses = false;
        UpdaterRun copy(m_scene, m_scene.programDir + "/plugins/Tolbrin_new", options);
        const bool ended = copy.finish(20000);
        QVERIFY(QFile::remove(m_scene.programDir + "/plugins"));
        QCOMPARE(UpdateScene::readAll(canary), QByteArray("the outside folder's own updater"));
        QVERIFY2(ended, copy.output().constData());
        QVERIFY(QFileInfo::exists(outside.filePath("Tolbrin_new")));
        QCOMPARE(UpdateScene::readAll(m_updater), m_updaterBytes);
        QCOMPARE(m_scene.registryVersion(), QStringLiteral("1/1.0.0"));
    }

    void twoUpdatersOnOneFolder_data()
    {
        QTest::addColumn<int>("apartMs");
        QTest::addColumn<bool>("drop");
        for (int apart : {0, 100, 250, 500}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 ms apart").arg(apart))) << apart << false;
            QTest::newRow(qPrintable(QStringLiteral("%1 ms apart, a download dropped").arg(apart))) << apart << true;
        }
    }

    void twoUpdatersOnOneFolder()
    {
        QFETCH(int, apartMs);
        QFETCH(bool, drop);
        if (drop)
            QVERIFY(m_scene.services.dropConnection("/updates/2/readme.txt"));

        UpdaterRun first(m_scene, m_updater);
        QThread::msleep(apartMs);
        UpdaterRun second(m_scene, m_updater);
        QVERIFY2(first.finish(), first.output().constData());
        QVERIFY2(second.finish(), second.output().constData());
        const QByteArray output = first.output() + second.output();

        int version = 0;
        checkOneVersion(QTest::currentDataTag(), &version);
        // "update finished" only for the update that recorded version 2.
        QCOMPARE(output.count("update finished"), version == 2 ? 1 : 0);
        // Only an updater whose own download failed tells the user and starts the old program.
        const int boxes = output.count("message box: ");
        QVERIFY2(boxes <= (drop ? 1 : 0), output.constData());
        QTRY_COMPARE(m_scene.startLog().count(m_scene.programDir + "/Varotesk"), boxes);
    }

    // A journal that cannot be used ends the run as a failed update does: the box, and the
    // main program (which hid itself to start the updater) started again.
    void unusableJournalStartsTheMainProgram_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("window") << QString();
        QTest::newRow("noshow") << "noshow";
        QTest::newRow("new copy") << "Tolbrin";
    }

    void unusableJournalStartsTheMainProgram()
    {
        QFETCH(QString, mode);
        QVERIFY(UpdateScene::writeFile(m_scene.programDir + "/temp/.tolbrin-journal", "{\"format\":\"other/1\"}\n"));
        UpdaterRun run(m_scene, m_updater, mode);
        QVERIFY2(run.waitFor("message box: 更新失败，请稍后重试！", 1), run.output().constData());
        QTRY_VERIFY(m_scene.startLog().contains(m_scene.programDir + "/Varotesk"));
        if (mode == "noshow")
            QVERIFY2(run.finish(), run.output().constData());
        QVERIFY(QDir(m_scene.programDir + "/temp").entryList({".tolbrin-set-aside-*"}, QDir::Dirs | QDir::Hidden).size() == 1);
        QCOMPARE(m_scene.registryVersion(), QStringLiteral("1/1.0.0"));
        QCOMPARE(m_scene.folderHashes().value("readme.txt"), m_scene.v1Hashes().value("readme.txt"));
    }

    // A new copy started with "Tolbrin" over an update that was cut short during its
    // moves puts the old files back and records no version over them.
    void newCopyOverAnUndoneUpdateRecordsNothing()
    {
        QVERIFY(!m_scene.offerScenarioVersionTwo({}, [](ServicesProcess::UpdateFile &file) {
                     file.closeProcess = "Varotesk.exe";
                 }).isEmpty());
        {
            UpdaterRun cut(m_scene, m_updater);
            QVERIFY2(cut.waitFor("moved", 1), cut.output().constData());
            cut.kill();
        }
        QVERIFY(QFileInfo::exists(m_scene.programDir + "/temp/.tolbrin-journal"));
        const QString newCopy = m_scene.programDir + "/Tolbrin_new";
        QVERIFY(UpdateScene::writeFile(newCopy, m_updaterBytes, 0755));

        UpdaterRun copy(m_scene, newCopy, "Tolbrin");
        QVERIFY2(copy.waitFor("unfinished update undone", 1), copy.output().constData());
        // The window's finish, had it run, comes before the window is shown.
        QVERIFY2(copy.waitFor("the new copy's window is shown", 1), copy.output().constData());
        QVERIFY2(!copy.output().contains("update finished"), copy.output().constData());
        checkOneVersion("after the new copy");
        QCOMPARE(m_scene.registryVersion(), QStringLiteral("1/1.0.0"));
    }

    // Version 2 brings a new copy of the updater, started under another name with
    // "Tolbrin": it ends the old updater, takes over its name and the folder's lock, and
    // the folder ends at version 2 with version 2 recorded.
    void newCopyTakesOverTheFolder()
    {
        const QByteArray newUpdater = m_updaterBytes + "\nversion 2\n";
        QVERIFY(offerVersionTwoWithNewCopy(newUpdater));

        {
            UpdaterRun old(m_scene, m_updater);
            QVERIFY2(old.waitFor("update journal written", 1), old.output().constData());
            old.waitForEnd(60000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(m_scene.programDir + "/Tolbrin_new"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_scene.registryVersion(), QStringLiteral("2/2.0.0"), 30000);
        QTRY_VERIFY(!QFileInfo::exists(m_scene.programDir + "/temp/.tolbrin-journal"));
        QCOMPARE(UpdateScene::readAll(m_updater), newUpdater);
        QMap<QString, QByteArray> hashes = m_scene.folderHashes();
        hashes.remove("Tolbrin");
        QCOMPARE(hashes, m_scene.v2Hashes());
        QVERIFY(replacedFolders(m_scene.programDir).isEmpty());
        // The new copy shows its finished window: it runs on, under the old name.
        QCOMPARE(Platform::programProcesses("Tolbrin").size(), 1);
        Platform::killAllProgramProcesses("Tolbrin");
        // Back to the first updater for later tests (its file may still be in use).
        QVERIFY(QFile::remove(m_updater));
        QVERIFY(UpdateScene::writeFile(m_updater, m_updaterBytes, 0755));
    }

    // The same new copy, when neither the old updater nor the copy can write the registry:
    // the copy keeps its own name, so the next start finds the update's files as they were
    // moved and ends at one version, the updater's file included.
    void newCopyOverAnUnrecordedUpdateKeepsItsName()
    {
        const QByteArray newUpdater = m_updaterBytes + "\nversion 2\n";
        QVERIFY(offerVersionTwoWithNewCopy(newUpdater));

        UpdaterRun::Options options;
        options.failStep = "registry rename";
        {
            UpdaterRun old(m_scene, m_updater, options);
            QVERIFY2(old.waitFor("update journal written", 1), old.output().constData());
            old.waitForEnd(60000);
        }
        // The copy's failed resolution starts the main program again.
        QTRY_VERIFY_WITH_TIMEOUT(m_scene.startLog().contains(m_scene.programDir + "/Varotesk"), 30000);
        Platform::killAllProgramProcesses("Tolbrin");
        Platform::killAllProgramProcesses("Tolbrin_new");
        QCOMPARE(m_scene.registryVersion(), QStringLiteral("1/1.0.0"));

        m_scene.services.reset();
        QVERIFY(m_scene.services.answer("/index.php/api/Sys/appVersion", 200, R"({"code":200,"data":{}})"));
        {
            UpdaterRun again(m_scene, m_updater);
            QVERIFY2(again.finish(), again.output().constData());
        }
        QMap<QString, QByteArray> hashes = m_scene.folderHashes();
        const QByteArray updater = UpdateScene::readAll(m_updater);
        if (m_scene.registryVersion() == QStringLiteral("2/2.0.0")) {
            // Recorded with the copy where the update put it.
            QCOMPARE(hashes.take("Tolbrin_new"), QCryptographicHash::hash(newUpdater, QCryptographicHash::Sha256).toHex());
            hashes.remove("Tolbrin");
            QCOMPARE(hashes, m_scene.v2Hashes());
        } else {
            QCOMPARE(updater, m_updaterBytes);
            hashes.remove("Tolbrin");
            QCOMPARE(hashes, m_scene.v1Hashes());
        }
        QVERIFY(!QFileInfo::exists(m_scene.programDir + "/temp/.tolbrin-journal"));
        QFile::remove(m_scene.programDir + "/Tolbrin_new");
        QVERIFY(QFile::remove(m_updater));
        QVERIFY(UpdateScene::writeFile(m_updater, m_updaterBytes, 0755));
    }
};

QTEST_GUILESS_MAIN(TolbrinFaultsTest)
#include "tst_tolbrin_faults.moc"
