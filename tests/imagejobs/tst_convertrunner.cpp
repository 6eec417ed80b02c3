#include "convertrunner.h"
#include "converterpath.h"
#include "fakeconverter.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

class ConvertRunnerTest : public QObject
{
    Q_OBJECT
private slots:
    void successIsYes();
    void failureAnswersStandardError();
    void missingConverterAnswersErrorString();
    void hangingConverterIsKilledAfterWait();
};

void ConvertRunnerTest::successIsYes()
{
    FakeConverter fake;
    QCOMPARE(ConvertRunner::run({QStringLiteral("a"), QStringLiteral("b")}), QStringLiteral("yes"));
    QCOMPARE(fake.runs(), (QList<QStringList>{{QStringLiteral("a"), QStringLiteral("b")}}));
}

void ConvertRunnerTest::failureAnswersStandardError()
{
    FakeConverter fake;
    fake.failMode(QStringLiteral("convert: unable to open image `x': No such file or directory"), 1);
    QCOMPARE(ConvertRunner::run({QStringLiteral("x"), QStringLiteral("y")}),
             QStringLiteral("convert: unable to open image `x': No such file or directory"));
}

void ConvertRunnerTest::missingConverterAnswersErrorString()
{
    QTemporaryDir dir;
    Platform::setConverterPath(dir.filePath(QStringLiteral("no-such-convert")));
    const QString result = ConvertRunner::run({QStringLiteral("x"), QStringLiteral("y")});
    Platform::setConverterPath(QString());
    QVERIFY(result != QLatin1String("yes"));
    QVERIFY2(!result.isEmpty(), "a missing converter must give the process error string");
}

void ConvertRunnerTest::hangingConverterIsKilledAfterWait()
{
    FakeConverter fake;
    fake.hangMode();
    ConvertRunner::setWaitCapForTesting(300);
    QElapsedTimer timer;
    timer.start();
    const QString result = ConvertRunner::run({QStringLiteral("x"), QStringLiteral("y")});
    ConvertRunner::setWaitCapForTesting(0);
    QVERIFY(result != QLatin1String("yes"));
    QVERIFY(!result.isEmpty());
    QVERIFY(timer.elapsed() < 10000);
}

QTEST_GUILESS_MAIN(ConvertRunnerTest)
#include "tst_convertrunner.moc"
