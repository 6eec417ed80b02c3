// The built updater against the stand-in on a free port: killed at moments spread over an
// update, and two of them on one program folder. Afterwards the folder holds exactly
// version 1 or exactly version 2, registry.ini says which, and no replaced files are left.
#include "processkill.h"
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

const QStringList kDownloadPaths{"/updates/2/bin/tool", "/updates/2/data/sub/nested.txt", "/updates/2/readme.txt"};

// One run of the updater in the scene's program folder, its debug lines collected.
class UpdaterRun
{
public:
    UpdaterRun(const UpdateScene &scene, const QString &program, const QString &mode = QStringLiteral("noshow"))
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VAROTESK_TEST_SERVICES", scene.services.base());
        environment.insert("VAROTESK_TEST_CA", scene.certs.caFile());
        environment.insert("QT_LOGGING_RULES", "varotesk.updater.debug=true");
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, {mode});
    }
    ~UpdaterRun()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }

    // Waits until the output holds text at least count times.
    bool waitFor(const QByteArray &text, int count, int timeoutMs = 60000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (m_output.count(text) < count) {
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return collect(), m_output.count(text) >= count;
            m_process.waitForReadyRead(10);
            collect();
        }
        return true;
    }
    bool finish(int timeoutMs = 60000)
    {
        const bool ended = m_process.waitForFinished(timeoutMs);
        collect();
        return ended && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    void waitForEnd(int timeoutMs)
    {
        m_process.waitForFinished(timeoutMs);
        collect();
    }
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
        collect();
    }
    QByteArray output() const { return m_output; }

private:
    void collect() { m_output += m_process.readAll(); }

    QProcess m_process;
    QByteArray m_output;
};

enum class Scenario { Plain, Closing };

struct KillMoment
{
    const char *name;
    Scenario scenario;
    QByteArray anchor; // a debug line of the updater
    int occurrence;    // its n-th appearance
    int delayMs;       // after it is seen
};

// Spread over the downloads (each held 300 ms by the stand-in), the journal, the moves
// (500 ms apart when a process is to be closed first, else back to back), and the time
// between the last move and the registry write (a start's pause and the finish pause).
const QList<KillMoment> kMoments{
    {"first download", Scenario::Plain, "Directory", 1, 0},
    {"first download, later", Scenario::Plain, "Directory", 1, 200},
    {"second download", Scenario::Plain, "Directory", 1, 450},
    {"third download", Scenario::Plain, "Directory", 1, 800},
    {"journal written", Scenario::Plain, "update journal written", 1, 0},
    {"main program ending", Scenario::Plain, "update journal written", 1, 250},
    {"moves without pauses", Scenario::Plain, "update journal written", 1, 495},
    {"moves without pauses, later", Scenario::Plain, "update journal written", 1, 500},
    {"moves without pauses, latest", Scenario::Plain, "update journal written", 1, 505},
    {"first move made", Scenario::Plain, "moved", 1, 0},
    {"last move made", Scenario::Plain, "moved", 3, 0},
    {"before the registry write", Scenario::Plain, "moved", 3, 400},
    {"before the registry write, later", Scenario::Plain, "moved", 3, 900},
    {"about the registry write", Scenario::Plain, "moved", 3, 1450},
    {"closing before the first move", Scenario::Closing, "update journal written", 1, 700},
    {"closing after the first move", Scenario::Closing, "moved", 1, 100},
    {"closing after the first move, later", Scenario::Closing, "moved", 1, 400},
    {"closing after the second move", Scenario::Closing, "moved", 2, 250},
    {"closing after the last move", Scenario::Closing, "moved", 3, 600},
};

QStringList replacedFolders(const QString &programDir)
{
    return QDir(programDir + "/temp").entryList({".replaced-*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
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
        QVERIFY2(!QFileInfo::exists(m_scene.programDir + "/temp/update.journal"), round);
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

    void killedAnywhereEndsAsOneVersion()
    {
        QMap<QString, int> journalsFound; // what each kill left for the next start
        int versionTwo = 0;
        for (const KillMoment &moment : kMoments) {
            QVERIFY(startRound());
            if (moment.scenario == Scenario::Closing) {
                QVERIFY(!m_scene.offerScenarioVersionTwo({}, [](ServicesProcess::UpdateFile &file) {
                             file.closeProcess = "Varotesk.exe";
                         }).isEmpty());
            } else {
                for (const QString &path : kDownloadPaths)
                    QVERIFY(m_scene.services.stall(path, 300));
            }

            {
                UpdaterRun run(m_scene, m_updater);
                QVERIFY2(run.waitFor(moment.anchor, moment.occurrence), moment.name);
                if (moment.delayMs > 0)
                    QThread::msleep(moment.delayMs);
                run.kill();
            }
            const QString journal = m_scene.programDir + "/temp/update.journal";
            const QByteArray journalText = UpdateScene::readAll(journal);
            journalsFound[!QFileInfo::exists(journal) ? "none" : journalText.count("moved ") == 3 ? "all moved" : "moves unfinished"]++;

            // One more start, with nothing newer offered, resolves what the kill left.
            m_scene.services.reset();
            QVERIFY(m_scene.services.answer("/index.php/api/Sys/appVersion", 200, R"({"code":200,"data":{}})"));
            UpdaterRun again(m_scene, m_updater);
            QVERIFY2(again.finish(), again.output().constData());
            int version = 0;
            checkOneVersion(moment.name, &version);
            if (QTest::currentTestFailed())
                qWarning() << moment.name << again.output();
            QVERIFY(!QTest::currentTestFailed());
            versionTwo += version == 2;
        }
        qInfo() << "journals left by the kills:" << journalsFound << "- rounds ending at version 2:" << versionTwo;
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
        QVERIFY(QFileInfo::exists(m_scene.programDir + "/temp/update.journal"));
        const QString newCopy = m_scene.programDir + "/Tolbrin_new";
        QVERIFY(UpdateScene::writeFile(newCopy, m_updaterBytes, 0755));

        UpdaterRun copy(m_scene, newCopy, "Tolbrin");
        QVERIFY2(copy.waitFor("unfinished update undone", 1), copy.output().constData());
        // The window's finish would record the offered version a second after it began.
        QVERIFY(!copy.waitFor("update finished", 1, 3000));
        checkOneVersion("after the new copy");
        QCOMPARE(m_scene.registryVersion(), QStringLiteral("1/1.0.0"));
    }

    // Version 2 brings a new copy of the updater, started under another name with
    // "Tolbrin": it ends the old updater, takes over its name and the folder's lock, and
    // the folder ends at version 2 with version 2 recorded.
    void newCopyTakesOverTheFolder()
    {
        const QByteArray newUpdater = m_updaterBytes + "\nversion 2\n";
        QVERIFY(!m_scene.offerScenarioVersionTwo().isEmpty());
        ServicesProcess::UpdateFile copy;
        copy.installPath = "/Tolbrin_new";
        copy.bytes = newUpdater;
        copy.startProcess = "/Tolbrin_new";
        copy.openCommand = "Tolbrin";
        QVERIFY(!m_scene.services.addUpdateFile(2, copy).isEmpty());

        {
            UpdaterRun old(m_scene, m_updater);
            QVERIFY2(old.waitFor("update journal written", 1), old.output().constData());
            old.waitForEnd(60000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(m_scene.programDir + "/Tolbrin_new"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_scene.registryVersion(), QStringLiteral("2/2.0.0"), 30000);
        QTRY_VERIFY(!QFileInfo::exists(m_scene.programDir + "/temp/update.journal"));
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
};

QTEST_GUILESS_MAIN(TolbrinFaultsTest)
#include "tst_tolbrin_faults.moc"
