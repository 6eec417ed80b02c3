// An output folder on a full file system: every step answers a failure and leaves no
// file behind, not even an empty or cut one. Needs a small tmpfs of its own, so it runs
// only where the test may mount one (as root, in CI) and skips with a message elsewhere.
#include "fakeconverter.h"
#include "fixtures.h"
#include "hostilejobs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>
#include <unistd.h>

namespace {

// A program that cannot start makes waitForFinished return false, and the exit code is looked at
// only after a normal exit because it means nothing after a crash.
bool runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Files (not folders) below folder, hidden ones included.
QStringList filesBelow(const QString &folder)
{
    QStringList found;
    // System also brings in entries such as broken links and sockets, and NoDotAndDotDot keeps the
    // recursion from following "." and ".." forever.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir())
            found << filesBelow(entry.absoluteFilePath());
        else
            found << entry.absoluteFilePath();
    }
    return found;
}

} // namespace

// initTestCase mounts and fills one tiny file system that all rows share. Each row must therefore
// leave it as it was, full and holding just the filler, or the rows after it would start from a
// different state.
class FullDiskTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyStepFailsAndLeavesNothing_data();
    void everyStepFailsAndLeavesNothing();

private:
    // Removed when the test object is destroyed, which is after cleanupTestCase has detached the
    // mount inside it.
    QTemporaryDir m_base;
    QString m_mount;
    QString m_filler;
    // Keeps cleanupTestCase from calling umount when initTestCase skipped before the mount
    // succeeded.
    bool m_mounted = false;
};

void FullDiskTest::initTestCase()
{
    if (!RealConverter::available())
        QSKIP("ImageMagick's converter is not installed");
    if (::geteuid() != 0)
        QSKIP("mounting a small tmpfs needs root; the full-disk cases run in CI");
    m_mount = m_base.filePath(QStringLiteral("full"));
    QVERIFY(QDir().mkpath(m_mount));
    if (!runTool(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                            QStringLiteral("size=256k"), QStringLiteral("tmpfs"), m_mount}))
        QSKIP("this machine does not let the test mount a tmpfs");
    // Set before the checks below, so that a failure while filling still leads to an unmount.
    m_mounted = true;
    // The mode folders first, then one file that takes every block that is left.
    for (const QString &folder : {ModeFolders::format(), ModeFolders::compress(), ModeFolders::size(),
                                  ModeFolders::beautify(), ModeFolders::watermark()})
        QVERIFY(QDir().mkpath(m_mount + folder));
    m_filler = m_mount + QStringLiteral("/filler");
    QFile filler(m_filler);
    QVERIFY(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    // QFile buffers, so write alone can report success on a full disk; flush is what hits the
    // limit. With 256 KB and blocks of 4,096 bytes the loop ends after 64 rounds at the latest.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();
    QFile probe(m_mount + QStringLiteral("/probe"));
    QVERIFY(probe.open(QIODevice::WriteOnly));
    // Proves the disk is full for a new file as well: either the write comes up short or the flush
    // fails. The probe is then deleted because the cases expect the filler to be the sole file.
    QVERIFY(probe.write(block) < block.size() || !probe.flush());
    probe.close();
    QFile::remove(probe.fileName());
}

void FullDiskTest::cleanupTestCase()
{
    if (m_mounted)
        runTool(QStringLiteral("umount"), {QStringLiteral("-l"), m_mount});
}

void FullDiskTest::everyStepFailsAndLeavesNothing_data()
{
    QTest::addColumn<Step>("step");
    // Carries two meanings: from 0 up it is the compression level, below 0 it picks another target
    // suffix for the format step.
    QTest::addColumn<int>("compressLevel");
    for (Step step : everyStep())
        QTest::addRow("%s", stepLabel(step)) << step << 50;
    QTest::newRow("compress level 0 copy") << Step::Compress << 0;
    QTest::newRow("format .webp") << Step::FormatPng << -1;
    QTest::newRow("format .bmp") << Step::FormatPng << -2;
    QTest::newRow("format .ico") << Step::FormatPng << -3;
    QTest::newRow("format .jpg") << Step::FormatPng << -4;
}

void FullDiskTest::everyStepFailsAndLeavesNothing()
{
    QFETCH(Step, step);
    QFETCH(int, compressLevel);
    RealConverter real;
    JobRoot sources; // on an ordinary disk
    const QString suffix = step == Step::Compress ? QStringLiteral("jpg") : QStringLiteral("png");
    const QString source = Fixtures::makePhotoLike(sources.source(QStringLiteral("photo.") + suffix), 300, 200);
    const QString picture = Fixtures::makeImage(sources.source(QStringLiteral("logo.png")), 8, 8, Qt::blue);
    // Without this, a picture that was never written would make the job fail for the wrong reason
    // and the case would still pass.
    QVERIFY(!source.isEmpty() && !picture.isEmpty());

    ImageJobParameters job = jobFor(step, sources, source, picture);
    // Only the output moves to the full disk; reading the sources keeps working, so the failure
    // has to come from writing.
    job.outputRoot = m_mount;
    if (compressLevel >= 0)
        job.compressLevel = compressLevel;
    const char *otherSuffixes[] = {".webp", ".bmp", ".ico", ".jpg"};
    if (compressLevel < 0)
        job.targetSuffix = QString::fromLatin1(otherSuffixes[-compressLevel - 1]);
    // For the negative rows the index is -level - 1: -1 gives 0 and ".webp", -3 gives 2 and
    // ".ico". A new suffix needs both a row and an entry here, in matching order.
    TestablePush push;
    push.setParameters(job);
    const JobOutcome outcome = runJobHere(push);

    QCOMPARE(outcome.num, 1);
    QCOMPARE(outcome.failed, 1);
    QVERIFY(!QFileInfo::exists(outcome.lastOutput));
    // The walk covers the whole mount, so a leftover work file in another folder or under a hidden
    // name is caught as well.
    QCOMPARE(filesBelow(m_mount), QStringList{m_filler});
}

QTEST_GUILESS_MAIN(FullDiskTest)
#include "tst_fulldisk.moc"
