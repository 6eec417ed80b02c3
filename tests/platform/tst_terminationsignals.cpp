// SIGTERM, SIGINT and SIGHUP become a Qt signal in the event loop instead of ending the
// process, also when they come before anything listens, and the former handlers come back
// when the object goes. Once the closing has begun they do nothing; a signal never raises
// SIGPIPE, nor reaches the pair while it is being closed; a second object is refused.
#include "terminationsignals.h"

#include <QDir>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
volatile sig_atomic_t g_formerCalls = 0;
void formerHandler(int)
{
    g_formerCalls = g_formerCalls + 1;
}

volatile sig_atomic_t g_pipeSignals = 0;
void countPipeSignal(int)
{
    g_pipeSignals = g_pipeSignals + 1;
}

void setHandler(int number, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(number, &action, nullptr);
}

bool isSocket(int fd)
{
    struct stat info;
    return ::fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

QSet<int> openSockets()
{
    QSet<int> sockets;
    const QStringList entries = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        if (isSocket(entry.toInt()))
            sockets.insert(entry.toInt());
    }
    return sockets;
}

// Each socket closed while this is set gets a SIGTERM right after, the worst moment for it.
bool g_signalAtEachSocketClose = false;
int g_socketCloses = 0;
} // namespace

// Every close of this process passes here, so the test can send a signal at the moment the
// object closes its pair.
extern "C" int close(int fd)
{
    const bool watched = g_signalAtEachSocketClose && isSocket(fd);
    const int result = static_cast<int>(::syscall(SYS_close, fd));
    if (watched) {
        ++g_socketCloses;
        ::raise(SIGTERM);
    }
    return result;
}

class TerminationSignalsTest : public QObject
{
    Q_OBJECT
private slots:
    void signalArrivesInTheEventLoop_data();
    void signalArrivesInTheEventLoop();
    void signalBeforeAnyListenerWaitsForOne();
    void signalsOnceClosingAreIgnored_data();
    void signalsOnceClosingAreIgnored();
    void signalWithItsPairShutRaisesNoSigpipe();
    void signalWhileThePairClosesReachesTheFormerHandler();
    void secondObjectIsRefusedAndTheFirstKeepsWorking();
};

void TerminationSignalsTest::signalArrivesInTheEventLoop_data()
{
    QTest::addColumn<int>("number");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TerminationSignalsTest::signalArrivesInTheEventLoop()
{
    QFETCH(int, number);
    struct sigaction former = {};
    former.sa_handler = formerHandler;
    sigemptyset(&former.sa_mask);
    QCOMPARE(::sigaction(number, &former, nullptr), 0);
    g_formerCalls = 0;
    {
        Platform::TerminationSignals termination;
        QVERIFY(termination.isActive());
        QSignalSpy requested(&termination, &Platform::TerminationSignals::requested);
        QCOMPARE(::raise(number), 0);
        // Nothing runs inside the handler but its write: the signal waits for the loop.
        QCOMPARE(requested.count(), 0);
        QTRY_COMPARE(requested.count(), 1);
        QCOMPARE(requested.first().first().toInt(), number);
        QCOMPARE(int(g_formerCalls), 0);
    }
    QCOMPARE(::raise(number), 0);
    QCOMPARE(int(g_formerCalls), 1);
    ::signal(number, SIG_DFL);
}

void TerminationSignalsTest::signalBeforeAnyListenerWaitsForOne()
{
    // The program connects only once its window is built, and building it processes events.
    Platform::TerminationSignals termination;
    QVERIFY(termination.isActive());
    QCOMPARE(::raise(SIGTERM), 0);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QSignalSpy requested(&termination, &Platform::TerminationSignals::requested);
    QTRY_COMPARE(requested.count(), 1);
    QCOMPARE(requested.first().first().toInt(), int(SIGTERM));
}

void TerminationSignalsTest::signalsOnceClosingAreIgnored_data()
{
    signalArrivesInTheEventLoop_data();
}

void TerminationSignalsTest::signalsOnceClosingAreIgnored()
{
    // The program's event loop has ended: its threads stop and its folders go, and a
    // signal now must neither end the process nor start another close.
    QFETCH(int, number);
    {
        Platform::TerminationSignals termination;
        QVERIFY(termination.isActive());
        QSignalSpy requested(&termination, &Platform::TerminationSignals::requested);
        termination.ignoreFurtherSignals();
        QCOMPARE(::raise(number), 0);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(requested.count(), 0);
    }
    // Until the process ends, after the object too.
    QCOMPARE(::raise(number), 0);
    // A handler, not SIG_IGN: a program started now still ends on the signal.
    struct sigaction now = {};
    QCOMPARE(::sigaction(number, nullptr, &now), 0);
    QVERIFY(now.sa_handler != SIG_IGN && now.sa_handler != SIG_DFL);
    ::signal(number, SIG_DFL);
}

void TerminationSignalsTest::signalWithItsPairShutRaisesNoSigpipe()
{
    setHandler(SIGPIPE, countPipeSignal);
    g_pipeSignals = 0;
    const QSet<int> before = openSockets();
    {
        Platform::TerminationSignals termination;
        QVERIFY(termination.isActive());
        const QSet<int> pair = openSockets() - before;
        QCOMPARE(pair.size(), 2);
        // As in a teardown: the pair can carry nothing any more.
        for (int fd : pair)
            QCOMPARE(::shutdown(fd, SHUT_RDWR), 0);
        QCOMPARE(::raise(SIGTERM), 0);
        QCOMPARE(int(g_pipeSignals), 0);
    }
    ::signal(SIGPIPE, SIG_DFL);
}

void TerminationSignalsTest::signalWhileThePairClosesReachesTheFormerHandler()
{
    setHandler(SIGTERM, formerHandler);
    g_formerCalls = 0;
    auto termination = std::make_unique<Platform::TerminationSignals>();
    QVERIFY(termination->isActive());
    g_socketCloses = 0;
    g_signalAtEachSocketClose = true;
    termination.reset();
    g_signalAtEachSocketClose = false;
    QCOMPARE(g_socketCloses, 2);
    // Each came after its descriptor closed, and found the former handler back.
    QCOMPARE(int(g_formerCalls), 2);
    ::signal(SIGTERM, SIG_DFL);
}

void TerminationSignalsTest::secondObjectIsRefusedAndTheFirstKeepsWorking()
{
#ifndef QT_NO_DEBUG
    QSKIP("a debug build stops at the assertion on the second object");
#endif
    Platform::TerminationSignals first;
    QVERIFY(first.isActive());
    QSignalSpy toFirst(&first, &Platform::TerminationSignals::requested);
    {
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("second TerminationSignals was refused")));
        Platform::TerminationSignals second;
        QVERIFY(!second.isActive());
        QSignalSpy toSecond(&second, &Platform::TerminationSignals::requested);
        QCOMPARE(::raise(SIGTERM), 0);
        QTRY_COMPARE(toFirst.count(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(toSecond.count(), 0);
        second.ignoreFurtherSignals();
    }
    // The refused one's end took nothing of the first's.
    QCOMPARE(::raise(SIGINT), 0);
    QTRY_COMPARE(toFirst.count(), 2);
    QCOMPARE(toFirst.last().first().toInt(), int(SIGINT));
}

QTEST_MAIN(TerminationSignalsTest)
#include "tst_terminationsignals.moc"
