/*
 * Checks the one string that ConvertRunner::run() answers with: "yes" for exit code 0, the
 * converter's standard error text for other codes, and an error text when it cannot start or is
 * killed. Most slots run a fake converter, one sets broken converter paths, and one uses the
 * installed ImageMagick. The converter path and the wait cap outlast a single call, so the slots
 * that set them put them back right after the run. Where a process might linger, /proc is searched
 * for children of the test.
 */
#include "convertrunner.h"
#include "converterpath.h"
#include "fakeconverter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Processes whose parent is this one, zombies included.
QStringList childProcesses()
{
    QStringList children;
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process can end between the listing and this open, and some entries are no processes
        // at all; both are passed over.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...: the command may hold spaces, so read after the last ")".
        const QByteArray line = stat.readAll();
        // For "42 (a b) S 7 ..." the cut lands two characters after the last bracket and leaves "S
        // 7 ...", so field 0 is the state and field 1 the parent, 7.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1) == self.toLatin1())
            children << pid;
    }
    return children;
}
} // namespace

class ConvertRunnerTest : public QObject
{
    Q_OBJECT
private slots:
    void successIsYes();
    void answerFollowsExitCode_data();
    void answerFollowsExitCode();
    void unstartableConverterAnswersErrorString_data();
    void unstartableConverterAnswersErrorString();
    void hangingConverterIsKilledAfterWait();
    void emptyInputNameDoesNotWaitOnStandardInput();
};

void ConvertRunnerTest::successIsYes()
{
    FakeConverter fake;
    QCOMPARE(ConvertRunner::run({QStringLiteral("a"), QStringLiteral("b")}), QStringLiteral("yes"));
    // One inner list stands for one run, so this also proves that the converter ran once, with its
    // arguments in order.
    QCOMPARE(fake.runs(), (QList<QStringList>{{QStringLiteral("a"), QStringLiteral("b")}}));
}

void ConvertRunnerTest::answerFollowsExitCode_data()
{
    QTest::addColumn<QString>("stderrText");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("answer");

    const QString missing = QStringLiteral("convert: unable to open image `x': No such file or directory @ error/blob.c/OpenBlob/3014.\n");
    // Three different codes with the same text: the answer depends on the code being other than 0,
    // not on which one it is.
    QTest::newRow("exit 1") << missing << 1 << missing;
    QTest::newRow("exit 2") << missing << 2 << missing;
    QTest::newRow("exit 255") << missing << 255 << missing;
    QTest::newRow("non-ASCII text") << "convert: 无法打开 `图.png'\n" << 1 << "convert: 无法打开 `图.png'\n";
    // A warning on standard error does not make a finished run fail.
    QTest::newRow("warning, exit 0") << "convert: Premature end of JPEG file\n" << 0 << "yes";
}

void ConvertRunnerTest::answerFollowsExitCode()
{
    QFETCH(QString, stderrText);
    QFETCH(int, exitCode);
    QFETCH(QString, answer);
    FakeConverter fake;
    fake.failMode(stderrText, exitCode);
    QCOMPARE(ConvertRunner::run({QStringLiteral("x"), QStringLiteral("y")}), answer);
}

void ConvertRunnerTest::unstartableConverterAnswersErrorString_data()
{
    QTest::addColumn<QString>("kind");
    // Three ways to fail at the start: no file at all, a file without execute permission, and a
    // folder under the converter's name.
    QTest::newRow("missing") << "missing";
    QTest::newRow("not executable") << "plain file";
    QTest::newRow("a folder") << "folder";
}

void ConvertRunnerTest::unstartableConverterAnswersErrorString()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("convert"));
    if (kind == QLatin1String("plain file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The script itself would succeed, so the missing permission is the only thing that can
        // stop it.
        file.write("#!/bin/sh\nexit 0\n");
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    }
    Platform::setConverterPath(path);
    const QString result = ConvertRunner::run({QStringLiteral("x"), QStringLiteral("y")});
    // Put back before the checks, since a failing one returns at once and would leave the broken
    // path to the next slot.
    Platform::setConverterPath(QString());
    QVERIFY(result != QLatin1String("yes"));
    QVERIFY2(!result.isEmpty(), "a converter that cannot start must give the process error string");
    QVERIFY(childProcesses().isEmpty());
}

void ConvertRunnerTest::hangingConverterIsKilledAfterWait()
{
    FakeConverter fake;
    fake.hangMode();
    // Shortens the wait to 300 ms. The lower bound below shows that the wait was sat out; the
    // upper one leaves room for a slow machine.
    ConvertRunner::setWaitCapForTesting(300);
    QElapsedTimer timer;
    timer.start();
    const QString result = ConvertRunner::run({QStringLiteral("x"), QStringLiteral("y")});
    const qint64 elapsed = timer.elapsed();
    ConvertRunner::setWaitCapForTesting(0);
    QVERIFY(result != QLatin1String("yes"));
    QVERIFY(!result.isEmpty());
    QVERIFY(elapsed >= 300);
    QVERIFY(elapsed < 10000);
    QCOMPARE(fake.runs().size(), 1);
    // Killed and reaped: nothing of it is left behind.
    QCOMPARE(childProcesses(), QStringList());
}

// An empty input name makes the real converter read standard input; it must get end of
// file at once instead of sitting out the finish wait.
void ConvertRunnerTest::emptyInputNameDoesNotWaitOnStandardInput()
{
    // A fake converter would prove nothing here, as the behaviour belongs to the real program.
    if (!RealConverter::available())
        QSKIP("ImageMagick's convert is not installed");
    RealConverter real;
    QTemporaryDir dir;
    // A run that sat out this cap would take at least 10000 ms, so the 9000 limit below separates
    // it clearly from one that ended by itself.
    ConvertRunner::setWaitCapForTesting(10000);
    QElapsedTimer timer;
    timer.start();
    const QString result = ConvertRunner::run({QString(), dir.filePath(QStringLiteral("out.png"))});
    const qint64 elapsed = timer.elapsed();
    ConvertRunner::setWaitCapForTesting(0);
    QVERIFY(result != QLatin1String("yes"));
    QVERIFY2(elapsed < 9000, "the converter waited on standard input until the finish wait ran out");
}

QTEST_GUILESS_MAIN(ConvertRunnerTest)
#include "tst_convertrunner.moc"
