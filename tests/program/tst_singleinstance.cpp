// The single-instance guard: found by a start whatever its TMPDIR, woken through its
// socket, kept in a folder only its user can enter.
#include "singleinstance.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class SingleInstanceTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void secondStartWithAnotherTmpdirWakesTheFirst();
    void guardLivesInTheRuntimeFolder();
    void withoutRuntimeFolderAPrivateFolderInHome_data();
    void withoutRuntimeFolderAPrivateFolderInHome();
    void afterTheFirstIsGoneTheNextClaims();

private:
    QByteArray m_runtime;
    QByteArray m_tmpdir;
};

// Qt Test calls this before every test function and every data row, so the values saved are those
// in force before the test changes them.
void SingleInstanceTest::init()
{
    m_runtime = qgetenv("XDG_RUNTIME_DIR");
    m_tmpdir = qgetenv("TMPDIR");
}

// Runs after a failed test as well, so changed variables don't leak into the next row.
void SingleInstanceTest::cleanup()
{
    qputenv("XDG_RUNTIME_DIR", m_runtime);
    qputenv("TMPDIR", m_tmpdir);
}

void SingleInstanceTest::secondStartWithAnotherTmpdirWakesTheFirst()
{
    QTemporaryDir firstTmp;
    QTemporaryDir secondTmp;
    qputenv("TMPDIR", QFile::encodeName(firstTmp.path()));
    // Two objects with one name in this process stand for two starts of the program.
    Platform::SingleInstance first(QStringLiteral("VarotesktestA"));
    QVERIFY(first.claim(4242));
    QSignalSpy woken(&first, &Platform::SingleInstance::wakeRequested);

    qputenv("TMPDIR", QFile::encodeName(secondTmp.path()));
    Platform::SingleInstance second(QStringLiteral("VarotesktestA"));
    // The second start claims with another number and is still refused: the name decides who is
    // first, not the number.
    QVERIFY(!second.claim(777));
    QVERIFY(second.wakeFirstInstance());
    // The wake request arrives through a socket, so the event loop has to run before the signal
    // comes; a plain compare would still see 0.
    QTRY_COMPARE(woken.size(), 1);
    // Nothing of the guard went into either temporary folder.
    QCOMPARE(QDir(firstTmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList());
    QCOMPARE(QDir(secondTmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList());
}

void SingleInstanceTest::guardLivesInTheRuntimeFolder()
{
    const QString runtime = QString::fromLocal8Bit(m_runtime);
    // The test relies on XDG_RUNTIME_DIR being set where it runs and fails here if it is not.
    QVERIFY(!runtime.isEmpty());
    QCOMPARE(Platform::SingleInstance::guardFolder(), QDir(runtime).absolutePath());
    Platform::SingleInstance first(QStringLiteral("VarotesktestB"));
    QVERIFY(first.claim(9));
    QVERIFY(QFileInfo::exists(runtime + QStringLiteral("/VarotesktestB.segment")));
    // The number given to claim becomes part of a file name: claim(9) leaves VarotesktestB-9
    // beside the segment file.
    QVERIFY(QFileInfo(runtime + QStringLiteral("/VarotesktestB-9")).exists());
}

void SingleInstanceTest::withoutRuntimeFolderAPrivateFolderInHome_data()
{
    QTest::addColumn<QString>("runtime");
    QTest::newRow("unset") << QString();
    QTest::newRow("missing") << QStringLiteral("/nonexistent/runtime");
    // "open" is a marker, not a path; the test replaces it with a folder it makes itself.
    QTest::newRow("open to others") << QStringLiteral("open");
}

void SingleInstanceTest::withoutRuntimeFolderAPrivateFolderInHome()
{
    QFETCH(QString, runtime);
    QTemporaryDir open;
    if (runtime == QLatin1String("open")) {
        // Gives others read and enter rights (mode 0705), which a runtime folder must not have, so
        // the guard is expected to turn it down.
        QVERIFY(QFile::setPermissions(open.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                       | QFile::ReadOther | QFile::ExeOther));
        runtime = open.path();
    }
    if (runtime.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));

    const QString folder = Platform::SingleInstance::guardFolder();
    QVERIFY2(folder.startsWith(QDir::homePath() + QLatin1Char('/')), qPrintable(folder));
    // Masks out the owner's bits and requires the rest to be empty: 0700 passes, 0750 does not.
    QCOMPARE(QFile::permissions(folder) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                          | QFile::WriteOther | QFile::ExeOther),
             QFile::Permissions());

    // Two starts with different TMPDIR values still meet there.
    QTemporaryDir otherTmp;
    // The rows reuse this name, which works because both objects are destroyed at the end of each
    // row.
    Platform::SingleInstance first(QStringLiteral("VarotesktestC"));
    QVERIFY(first.claim(5));
    qputenv("TMPDIR", QFile::encodeName(otherTmp.path()));
    Platform::SingleInstance second(QStringLiteral("VarotesktestC"));
    QVERIFY(!second.claim(6));
}

void SingleInstanceTest::afterTheFirstIsGoneTheNextClaims()
{
    {
        // The inner block ends the first instance before the next one claims; its destructor has
        // to give up the name.
        Platform::SingleInstance first(QStringLiteral("VarotesktestD"));
        QVERIFY(first.claim(11));
    }
    Platform::SingleInstance next(QStringLiteral("VarotesktestD"));
    QVERIFY(next.claim(12));
}

QTEST_MAIN(SingleInstanceTest)
#include "tst_singleinstance.moc"
