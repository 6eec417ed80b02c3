// How the update check reads the update service's appVersion answer.
#include "versionanswer.h"

#include <QtTest>

// Raw answer bytes go straight into readVersionAnswer(), with no service or window involved. Each
// row pairs the bytes with the expected kind and id, and read() runs once per row. Together the
// rows fix the rule that only a JSON object with the number 200 as code and an object as data is
// usable.
class VersionAnswerTest : public QObject
{
    Q_OBJECT
private slots:
    void read_data();
    void read();
};

void VersionAnswerTest::read_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("id");

    // Held as int because a row value must have exactly its column's type.
    const int unusable = VersionAnswer::Unusable;
    const int none = VersionAnswer::NoVersion;
    const int version = VersionAnswer::Version;
    QTest::newRow("id 12") << QByteArray(R"({"code":200,"msg":"","data":{"id":12,"version":"1.0.12"}})") << version << 12;
    // An id of 0 is a real version; only the kind tells it from the empty data object below, which
    // also gives 0.
    QTest::newRow("id 0 in a non-empty data") << QByteArray(R"({"code":200,"data":{"id":0,"version":"x"}})") << version << 0;
    QTest::newRow("negative id") << QByteArray(R"({"code":200,"data":{"id":-3}})") << version << -3;
    QTest::newRow("empty data object") << QByteArray(R"({"code":200,"data":{}})") << none << 0;
    QTest::newRow("no answer") << QByteArray() << unusable << 0;
    QTest::newRow("not JSON") << QByteArray("<html>502 Bad Gateway</html>") << unusable << 0;
    // The id must not be taken as 1 from the part that did arrive.
    QTest::newRow("cut short") << QByteArray(R"({"code":200,"data":{"id":1)") << unusable << 0;
    QTest::newRow("JSON array") << QByteArray(R"([{"code":200,"data":{"id":12}}])") << unusable << 0;
    QTest::newRow("code 500 with data") << QByteArray(R"({"code":500,"data":{"id":12}})") << unusable << 0;
    QTest::newRow("code 500 alone") << QByteArray(R"({"code":500})") << unusable << 0;
    QTest::newRow("code as text") << QByteArray(R"({"code":"200","data":{"id":12}})") << unusable << 0;
    QTest::newRow("no code") << QByteArray(R"({"data":{"id":12}})") << unusable << 0;
    QTest::newRow("no data") << QByteArray(R"({"code":200})") << unusable << 0;
    QTest::newRow("null data") << QByteArray(R"({"code":200,"data":null})") << unusable << 0;
    QTest::newRow("data array") << QByteArray(R"({"code":200,"data":[{"id":12}]})") << unusable << 0;
    // Unlike an empty object, an empty array does not mean that there is no version.
    QTest::newRow("empty data array") << QByteArray(R"({"code":200,"data":[]})") << unusable << 0;
    QTest::newRow("data text") << QByteArray(R"({"code":200,"data":"12"})") << unusable << 0;
    QTest::newRow("id as text") << QByteArray(R"({"code":200,"data":{"id":"12"}})") << unusable << 0;
    // Not rounded or cut to 12.
    QTest::newRow("fractional id") << QByteArray(R"({"code":200,"data":{"id":12.5}})") << unusable << 0;
    // 4294967308 is 2^32 + 12, so cutting it to 32 bits would pass it off as id 12.
    QTest::newRow("id beyond int") << QByteArray(R"({"code":200,"data":{"id":4294967308}})") << unusable << 0;
    QTest::newRow("no id in a non-empty data") << QByteArray(R"({"code":200,"data":{"version":"2.0"}})") << unusable << 0;
    QTest::newRow("null id") << QByteArray(R"({"code":200,"data":{"id":null}})") << unusable << 0;
}

void VersionAnswerTest::read()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, kind);
    QFETCH(int, id);
    const VersionAnswer result = readVersionAnswer(answer);
    QCOMPARE(int(result.kind), kind);
    // The id is 0 for every kind except Version.
    QCOMPARE(result.id, id);
    // A problem text is present exactly when the answer is unusable; having no version is not a
    // problem.
    QCOMPARE(result.problem.isEmpty(), kind != VersionAnswer::Unusable);
}

// Only bytes are parsed, so the test runs without a display.
QTEST_GUILESS_MAIN(VersionAnswerTest)
#include "tst_versionanswer.moc"
