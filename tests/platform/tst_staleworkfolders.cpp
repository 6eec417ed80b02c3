// A start removes the work folders of runs that were killed, recognised by the run lock
// inside that no live process holds, and nothing else: live runs' folders (held by real
// child processes), this run's own, and every foreign entry of the temporary folder stay.
#include "staleworkfolders.h"
#include "workfolder.h"

#include "endprocess.h"

#include <QProcess>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char kHoldOption[] = "--hold-work-folders";

// The child: makes count work folders, prints their paths and keeps them (and its run
// lock) until its input closes or it is killed. A folder made and removed before them
// leaves the run's lock without any link, as a finished job does.
int holdWorkFolders(int count)
{
    if (!Platform::makePrivateWorkFolder(QStringLiteral("varotesk-sample-")))
        return 1;
    std::vector<std::unique_ptr<QTemporaryDir>> folders;
    for (int i = 0; i < count; ++i) {
        folders.push_back(Platform::makePrivateWorkFolder(QStringLiteral("varotesk-job-")));
        if (!folders.back())
            return 1;
        std::printf("%s\n", QFile::encodeName(folders.back()->path()).constData());
    }
    std::fflush(stdout);
    char rest[64];
    while (::read(STDIN_FILENO, rest, sizeof rest) > 0) {
    }
    return 0;
}

bool exists(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// TMPDIR aimed at a fresh folder for one test, and back afterwards.
class TempFolderAt
{
public:
    explicit TempFolderAt(const QString &path) : m_former(qgetenv("TMPDIR")) { qputenv("TMPDIR", QFile::encodeName(path)); }
    ~TempFolderAt() { qputenv("TMPDIR", m_former); }

private:
    QByteArray m_former;
};

} // namespace

class StaleWorkFoldersTest : public QObject
{
    Q_OBJECT
private slots:
    void onlyKilledRunsFoldersGo();
    void cleaningTakesOnlyDeadRunsFolders_data();
    void cleaningTakesOnlyDeadRunsFolders();

private:
    QStringList startHolder(QProcess &child, int count);
};

QStringList StaleWorkFoldersTest::startHolder(QProcess &child, int count)
{
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kHoldOption), QString::number(count)});
    QStringList paths;
    while (paths.size() < count && child.waitForReadyRead(10000)) {
        while (child.canReadLine())
            paths << QFile::decodeName(child.readLine().trimmed());
    }
    return paths;
}

void StaleWorkFoldersTest::onlyKilledRunsFoldersGo()
{
    QTemporaryDir sandbox;
    QVERIFY(sandbox.isValid());
    const TempFolderAt temp(sandbox.path());

    QProcess killed;
    QProcess living;
    const QStringList killedFolders = startHolder(killed, 2);
    const QStringList livingFolders = startHolder(living, 1);
    QCOMPARE(killedFolders.size(), 2);
    QCOMPARE(livingFolders.size(), 1);
    const auto own = Platform::makePrivateWorkFolder(QStringLiteral("varotesk-job-"));
    QVERIFY(own);
    for (const QString &folder : killedFolders + livingFolders + QStringList{own->path()})
        QVERIFY2(QFileInfo(folder + QLatin1Char('/') + QLatin1String(Platform::workFolderLockName)).isFile(),
                 qPrintable(folder));

    // A killed run's folder may hold links to the user's folders: they go as links.
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    QFile canary(outside.filePath(QStringLiteral("canary")));
    QVERIFY(canary.open(QIODevice::WriteOnly));
    canary.write("alive");
    canary.close();
    QVERIFY(QFile::link(outside.path(), killedFolders.first() + QStringLiteral("/pictures")));
    QVERIFY(QDir().mkpath(killedFolders.last() + QStringLiteral("/load1/inner")));

    // Every run lives: nothing goes.
    QCOMPARE(Platform::removeStaleWorkFolders(), 0);
    for (const QString &folder : killedFolders + livingFolders)
        QVERIFY2(exists(folder), qPrintable(folder));

    killed.kill();
    QVERIFY(killed.waitForFinished(10000));
    QCOMPARE(Platform::removeStaleWorkFolders(), 2);
    for (const QString &folder : killedFolders)
        QVERIFY2(!exists(folder), qPrintable(folder));
    for (const QString &folder : livingFolders)
        QVERIFY2(exists(folder), qPrintable(folder));
    QVERIFY(exists(own->path()));
    QVERIFY(canary.open(QIODevice::ReadOnly));
    QCOMPARE(canary.readAll(), QByteArray("alive"));
    canary.close();

    living.kill();
    QVERIFY(living.waitForFinished(10000));
    QCOMPARE(Platform::removeStaleWorkFolders(), 1);
    QVERIFY(!exists(livingFolders.first()));
    // This process made its folder before the cleaning: it still holds its lock.
    QVERIFY(exists(own->path()));
    endProcess(killed);
    endProcess(living);
}

void StaleWorkFoldersTest::cleaningTakesOnlyDeadRunsFolders_data()
{
    // The layout under the sandbox: "tmp" is the temporary folder, "outside" beside it.
    // Each entry is "kind path" or "link path target"; a "lock" is a regular file named
    // as the run lock that nobody holds, as a killed run leaves it.
    QTest::addColumn<QStringList>("layout");
    QTest::addColumn<QStringList>("gone");
    const QString lock = QLatin1String(Platform::workFolderLockName);

    QTest::newRow("a killed run's folder goes, with what it holds")
        << QStringList{"dir tmp/drawTime2026-01-02_03-04-05-AbCdEf", "lock tmp/drawTime2026-01-02_03-04-05-AbCdEf/" + lock,
                       "file tmp/drawTime2026-01-02_03-04-05-AbCdEf/5.jpg", "dir outside/pictures",
                       "file outside/pictures/canary", "link tmp/drawTime2026-01-02_03-04-05-AbCdEf/out ../../outside/pictures",
                       "file tmp/foreign.txt"}
        << QStringList{"tmp/drawTime2026-01-02_03-04-05-AbCdEf"};
    // The start time is written in the digits of the user's locale.
    QTest::newRow("a killed run's folders named in Arabic-Indic and Persian digits go")
        << QStringList{QStringLiteral("dir tmp/drawTime٢٠٢٦-١٢-١٨_١١-٥١-٣٢-vINnuo"),
                       QStringLiteral("lock tmp/drawTime٢٠٢٦-١٢-١٨_١١-٥١-٣٢-vINnuo/") + lock,
                       QStringLiteral("dir tmp/MY۲۰۲۶-۱۲-۱۸_۱۱_۵۱_۳۶-kwptMS"),
                       QStringLiteral("lock tmp/MY۲۰۲۶-۱۲-۱۸_۱۱_۵۱_۳۶-kwptMS/") + lock}
        << QStringList{QStringLiteral("tmp/drawTime٢٠٢٦-١٢-١٨_١١-٥١-٣٢-vINnuo"),
                       QStringLiteral("tmp/MY۲۰۲۶-۱۲-۱۸_۱۱_۵۱_۳۶-kwptMS")};
    QTest::newRow("foreign file and folder")
        << QStringList{"file tmp/foreign.txt", "dir tmp/foreign", "file tmp/foreign/a.jpg", "lock tmp/" + lock}
        << QStringList{};
    // Only the lock's name is ours: someone else's folder, with its files, stays.
    QTest::newRow("foreign folder holding a lock named like ours")
        << QStringList{"dir tmp/mybuild", "lock tmp/mybuild/" + lock, "file tmp/mybuild/work.txt",
                       "dir tmp/drawTime-AbCdEf", "lock tmp/drawTime-AbCdEf/" + lock,
                       "dir tmp/varotesk-job-AbCdEf.bak", "lock tmp/varotesk-job-AbCdEf.bak/" + lock}
        << QStringList{};
    QTest::newRow("named like ours without a lock")
        << QStringList{"dir tmp/MY2026-01-02_03_04_05-AbCdEf", "file tmp/MY2026-01-02_03_04_05-AbCdEf/tile.jpeg",
                       "dir tmp/varotesk-job-AbCdEf"}
        << QStringList{};
    QTest::newRow("link to an outside folder that looks dead")
        << QStringList{"dir outside/run", "lock outside/run/" + lock, "file outside/run/canary",
                       "link tmp/drawTimeIco2026-01-02_03-04-05-AbCdEf ../outside/run"}
        << QStringList{};
    QTest::newRow("lock is a link to a dead lock outside")
        << QStringList{"lock outside/" + lock, "dir tmp/upload_tempAbCdEf", "file tmp/upload_tempAbCdEf/a.jpg",
                       "link tmp/upload_tempAbCdEf/" + lock + " ../../outside/" + lock}
        << QStringList{};
    QTest::newRow("lock is a FIFO")
        << QStringList{"dir tmp/varotesk-job-AbCdEf", "fifo tmp/varotesk-job-AbCdEf/" + lock}
        << QStringList{};
    QTest::newRow("lock is a folder")
        << QStringList{"dir tmp/varotesk-job-AbCdEf", "dir tmp/varotesk-job-AbCdEf/" + lock}
        << QStringList{};
}

void StaleWorkFoldersTest::cleaningTakesOnlyDeadRunsFolders()
{
    QFETCH(QStringList, layout);
    QFETCH(QStringList, gone);
    QTemporaryDir sandbox;
    QVERIFY(sandbox.isValid());
    QVERIFY(QDir(sandbox.path()).mkpath(QStringLiteral("tmp")));
    QVERIFY(QDir(sandbox.path()).mkpath(QStringLiteral("outside")));
    const TempFolderAt temp(sandbox.filePath(QStringLiteral("tmp")));

    QStringList made;
    for (const QString &entry : qAsConst(layout)) {
        const QStringList parts = entry.split(QLatin1Char(' '));
        const QString kind = parts.at(0);
        const QString path = sandbox.filePath(parts.at(1));
        const QByteArray native = QFile::encodeName(path);
        if (kind == QLatin1String("dir")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("file") || kind == QLatin1String("lock")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("kept");
        } else if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        } else {
            QCOMPARE(::symlink(QFile::encodeName(parts.at(2)).constData(), native.constData()), 0);
        }
        made << parts.at(1);
    }

    QCOMPARE(Platform::removeStaleWorkFolders(), gone.size());
    for (const QString &path : qAsConst(made)) {
        const bool shouldGo = std::any_of(gone.cbegin(), gone.cend(), [&path](const QString &folder) {
            return path == folder || path.startsWith(folder + QLatin1Char('/'));
        });
        QVERIFY2(exists(sandbox.filePath(path)) != shouldGo, qPrintable(path));
    }
}

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], kHoldOption) == 0)
        return holdWorkFolders(std::atoi(argv[2]));
    QCoreApplication application(argc, argv);
    StaleWorkFoldersTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_staleworkfolders.moc"
