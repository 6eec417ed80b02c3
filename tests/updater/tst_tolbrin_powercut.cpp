// The built updater with its program folder on an ext4 image through a loop device, the
// power cut right after it ends: the image file is copied at once, and the copy, which
// holds only what had reached the device, is mounted and started once more. The update
// finishes, fails into its undo, or is stopped just before each step of its file work and
// of that undo. Every time the next start leaves exactly version 1 or exactly version 2
// with registry.ini agreeing, and a second power cut right after that start changes nothing.
#include "loopimage.h"
#include "programfolder.h"
#include "updaterrun.h"
#include "updatescene.h"

#include <QDir>
#include <QtTest>

#include <cstdio>

class TolbrinPowerCutTest : public QObject
{
    Q_OBJECT

    UpdateScene m_scene;
    QTemporaryDir m_work;
    QString m_template;
    QString m_point;

    bool mountAt(LoopImage &disk, const QString &image)
    {
        QString error;
        if (!disk.mount(image, m_point, &error)) {
            qWarning() << error;
            return false;
        }
        m_scene.programDir = m_point + "/program";
        Platform::setProgramFolder(m_scene.programDir);
        return true;
    }

    UpdaterRun::Options options(const KillPoint &point) const
    {
        UpdaterRun::Options options;
        options.programFolder = m_point + "/program";
        options.killAtStep = point.killAt;
        options.failStep = point.failStep;
        options.pauses = false;
        return options;
    }

    // Exactly one version, registry.ini naming it; after a start, nothing left to resolve.
    void checkOneVersion(const QString &round, bool resolved, int *version)
    {
        const QMap<QString, QByteArray> hashes = m_scene.folderHashes();
        const bool two = hashes == m_scene.v2Hashes();
        QVERIFY2(two || hashes == m_scene.v1Hashes(), qPrintable(round + ": " + QStringList(hashes.keys()).join(' ')));
        QCOMPARE(m_scene.registryVersion(), two ? QStringLiteral("2/2.0.0") : QStringLiteral("1/1.0.0"));
        QVERIFY2(!QFileInfo::exists(m_scene.programDir + "/temp/.tolbrin-journal"), qPrintable(round));
        if (resolved) {
            QVERIFY2(two || !QFileInfo::exists(m_scene.programDir + "/data"), qPrintable(round));
            QVERIFY2(QDir(m_scene.programDir + "/temp").entryList({".tolbrin-*"}, QDir::AllEntries | QDir::Hidden).isEmpty(),
                     qPrintable(round));
        }
        *version = two ? 2 : 1;
    }

    // One round on a fresh copy of version 1; the steps the updater came to go to *steps.
    void powerCut(const KillPoint &point, const QString &round, int *version, QStringList *steps = nullptr)
    {
        const QString live = m_work.filePath("live.img");
        const QString cut = m_work.filePath("cut.img");
        QVERIFY(LoopImage::copy(m_template, live));
        LoopImage disk;
        QVERIFY(mountAt(disk, live));
        m_scene.services.reset();
        {
            UpdaterRun run(m_scene, QString(), options(point));
            const bool ended = point.killAt > 0 ? run.killedAtStep() : run.finish();
            QVERIFY(LoopImage::copy(live, cut));
            QVERIFY2(ended, qPrintable(round + "\n" + run.output()));
            if (steps)
                *steps = run.steps();
        }
        disk.unmount();

        // The next start, with nothing newer offered, on what had reached the device.
        QVERIFY(mountAt(disk, cut));
        m_scene.services.reset();
        QVERIFY(m_scene.services.answer("/index.php/api/Sys/appVersion", 200, R"({"code":200,"data":{}})"));
        {
            UpdaterRun again(m_scene, QString(), options(KillPoint()));
            QVERIFY2(again.finish(), qPrintable(round + "\n" + again.output()));
            checkOneVersion(round, true, version);
            if (QTest::currentTestFailed())
                qWarning().noquote() << round << again.output();
            QVERIFY(!QTest::currentTestFailed());
            QVERIFY(LoopImage::copy(cut, live));
        }
        disk.unmount();

        // What that start did was on the device before it ended.
        QVERIFY(mountAt(disk, live));
        int versionAfter = 0;
        checkOneVersion(round + ", cut again after the next start", false, &versionAfter);
        QCOMPARE(versionAfter, *version);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_scene.setUp(), qPrintable(m_scene.error()));
        QVERIFY(QFileInfo(qEnvironmentVariable("VAROTESK_TOLBRIN_ON_PORT")).isExecutable());
        m_template = m_work.filePath("version1.img");
        m_point = m_work.filePath("mnt");
        QString error;
        QVERIFY2(LoopImage::create(m_template, 32, &error), qPrintable(error));
        LoopImage disk;
        QVERIFY2(disk.mount(m_template, m_point, &error), qPrintable(error));
        QVERIFY(m_scene.relocateProgramFolder(m_point + "/program"));
        disk.unmount(); // brings version 1 to the device
    }

    void powerCutAnywhereEndsAsOneVersion()
    {
        QStringList whole;
        QStringList undoing;
        int version = 0;
        powerCut(KillPoint(), "whole update", &version, &whole);
        QCOMPARE(version, 2);
        KillPoint failing;
        failing.failStep = kUndoingFault;
        powerCut(failing, "failed update, undone", &version, &undoing);
        QCOMPARE(version, 1);

        const QList<KillPoint> points = killPoints(whole, undoing);
        QMap<QString, QList<int>> versions;
        for (const KillPoint &point : points) {
            const QString round = landingName(point.landing) + ": before " + point.step;
            powerCut(point, round, &version);
            QVERIFY(!QTest::currentTestFailed());
            versions[landingName(point.landing)].append(version);
        }
        const QSet<Landing> landings = landingsOf(points);
        for (Landing landing : {Landing::BeforeMoves, Landing::BetweenMoves, Landing::AfterMoves, Landing::RegistryWrite, Landing::Undo})
            QVERIFY2(landings.contains(landing), qPrintable(landingName(landing)));
        qInfo() << points.size() << "power cuts; the versions they ended at, per landing:" << versions;
    }
};

int main(int argc, char *argv[])
{
    const QString unavailable = LoopImage::unavailableReason();
    if (!unavailable.isEmpty()) {
        // Where the machine is known to have them (CI), their absence is a failure.
        if (qEnvironmentVariableIsSet("VAROTESK_REQUIRE_POWERCUT")) {
            std::fprintf(stderr, "tst_tolbrin_powercut: required but cannot run: %s\n", qPrintable(unavailable));
            return 1;
        }
        std::fprintf(stderr, "tst_tolbrin_powercut: skipped: %s\n", qPrintable(unavailable));
        return 77;
    }
    QCoreApplication application(argc, argv);
    TolbrinPowerCutTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tolbrin_powercut.moc"
