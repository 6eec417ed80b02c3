// SIGTERM, SIGINT and SIGHUP become a Qt signal in the event loop instead of ending the
// process, also when they come before anything listens, and the former handlers come back
// when the object goes.
#include "terminationsignals.h"

#include <QSignalSpy>
#include <QtTest>

#include <csignal>

namespace {
volatile sig_atomic_t g_formerCalls = 0;
void formerHandler(int)
{
    g_formerCalls = g_formerCalls + 1;
}
}

class TerminationSignalsTest : public QObject
{
    Q_OBJECT
private slots:
    void signalArrivesInTheEventLoop_data();
    void signalArrivesInTheEventLoop();
    void signalBeforeAnyListenerWaitsForOne();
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

QTEST_MAIN(TerminationSignalsTest)
#include "tst_terminationsignals.moc"
