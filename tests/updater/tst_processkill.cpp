/*
 * Starts real lingering processes and checks which of them the lookup and kill functions pick by
 * file name. The first test goes from lookup to killing one match to killing the rest, so each
 * step relies on what the previous one left running. The second points the shared program folder
 * at the test's own directory and empties it again at the end.
 */
#include "processkill.h"
#include "programfolder.h"
#include "updatescene.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QtTest>

class ProcessKillTest : public QObject
{
    Q_OBJECT

private slots:
    void firstOnlyThenAll()
    {
        UpdateScene scene;
        QVERIFY2(scene.setUp(), qPrintable(scene.error()));
        QProcess *one = scene.startLingering(scene.programDir + "/Varotesk");
        QProcess *two = scene.startLingering(scene.programDir + "/Varotesk");
        QProcess *similar = scene.startLingering(scene.programDir + "/varotesk"); // letter case differs
        QTemporaryDir elsewhere;
        QProcess *stranger = scene.startLingering(elsewhere.filePath("Varotesk"));
        QVERIFY(one && two && similar && stranger);

        // The other two differ from a match in one respect each: letter case, or folder.
        const QList<qint64> found = Platform::programProcesses("Varotesk");
        QCOMPARE(found.size(), 2);
        QVERIFY(found.contains(one->processId()) && found.contains(two->processId()));

        QCOMPARE(Platform::killFirstProgramProcess("Varotesk"), 1);
        // First means the lower process ID, not the earlier start: with 812 and 790, 790 must go.
        QProcess *first = one->processId() < two->processId() ? one : two;
        QProcess *second = first == one ? two : one;
        QTRY_COMPARE(first->state(), QProcess::NotRunning);
        QCOMPARE(second->state(), QProcess::Running);

        QCOMPARE(Platform::killAllProgramProcesses("Varotesk"), 1);
        QTRY_COMPARE(second->state(), QProcess::NotRunning);
        QCOMPARE(similar->state(), QProcess::Running);
        QCOMPARE(stranger->state(), QProcess::Running);
        // None left: a kill by name counts as done.
        QCOMPARE(Platform::killFirstProgramProcess("Varotesk"), 1);
    }

    void neverTheCallerNorOtherNames()
    {
        Platform::setProgramFolder(QCoreApplication::applicationDirPath());
        // This process matches both folder and name, so only leaving out the caller makes the list
        // empty.
        QVERIFY(Platform::programProcesses(QFileInfo(QCoreApplication::applicationFilePath()).fileName()).isEmpty());
        QVERIFY(Platform::programProcesses(QString()).isEmpty());
        QVERIFY(Platform::programProcesses("../bin/sh").isEmpty());
        Platform::setProgramFolder(QString());
    }
};

QTEST_GUILESS_MAIN(ProcessKillTest)
#include "tst_processkill.moc"
