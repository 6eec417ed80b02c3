/*
 * Tests the history file of one user, a JSON object that maps time stamps to picture addresses, by
 * writing a file, calling GenerationHistory and reading the file back. The path is worked out once
 * for user 1234 in a temporary program folder, and init() deletes the file before each test and
 * data row, so a test starts with no history. Where the outcome alone does not show the reason, a
 * DebugLines object made before the call collects the log for the checks. The last two tests cover
 * changes from several threads and a folder that refuses writes.
 */
#include "debuglines.h"
#include "filebytes.h"
#include "generationhistory.h"
#include "programfolder.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>
#include <vector>

namespace {

// Gives an empty object when the file is no JSON object, so a spoilt file shows up as missing keys
// in the comparisons.
QJsonObject readObject(const QString &path)
{
    return QJsonDocument::fromJson(readFile(path)).object();
}

} // namespace

class GenerationHistoryTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void pathNamesTheUser();
    void keys_data();
    void keys();
    void pruneRemovesWholeDaysOnly();
    void unreadableFiles_data();
    void unreadableFiles();
    void removeTakesOnlyThatKey();
    void removeOfAnAbsentKeyLeavesTheFileUntouched();
    void appendReplacesANonJsonFile();
    void appendKeepsOtherEntriesAndReplacesItsKey();
    void parallelChangesLoseNoEntry();
    void failedWritesKeepTheOldFile();

private:
    QTemporaryDir m_program;
    QString m_path;
};

void GenerationHistoryTest::initTestCase()
{
    // Comes before pathForUser(), whose result lies under this folder.
    Platform::setProgramFolder(m_program.path());
    QVERIFY(QDir(m_program.path()).mkpath("image"));
    m_path = GenerationHistory::pathForUser(1234);
}

void GenerationHistoryTest::init()
{
    // The "missing" row of unreadableFiles() depends on this: it writes nothing and expects no
    // file.
    QFile::remove(m_path);
}

void GenerationHistoryTest::pathNamesTheUser()
{
    QCOMPARE(m_path, m_program.path() + "/image/1234.json");
}

void GenerationHistoryTest::keys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("valid");
    QTest::newRow("generation stamp") << "2025-01-31_14_05_09" << true;
    QTest::newRow("leap day") << "2024-02-29_23_59_59" << true;
    QTest::newRow("no such day") << "2025-02-30_10_00_00" << false;
    QTest::newRow("hour 24") << "2025-01-31_24_00_00" << false;
    QTest::newRow("one-digit month") << "2025-1-31_14_05_09" << false;
    QTest::newRow("path climbing") << "../../etc/passwd" << false;
    QTest::newRow("stamp with a slash") << "2025-01-31_14_05_09/x" << false;
    // A pattern that ends in "$" would let this one through, since "$" also matches before a final
    // newline.
    QTest::newRow("trailing newline") << "2025-01-31_14_05_09\n" << false;
    QTest::newRow("text") << "abc" << false;
    QTest::newRow("empty") << "" << false;
}

void GenerationHistoryTest::keys()
{
    QFETCH(QString, key);
    QFETCH(bool, valid);
    // Both functions are held to the same flag, so a key counts as valid exactly when it also
    // gives a valid time.
    QCOMPARE(GenerationHistory::isValidKey(key), valid);
    QCOMPARE(GenerationHistory::keyTime(key).isValid(), valid);
}

void GenerationHistoryTest::pruneRemovesWholeDaysOnly()
{
    // Measured against 10:00:00 on 31 January: the first entry is 24 hours old and goes, the
    // second is one second younger and stays, and the third is 49 hours old and goes. A future
    // stamp is kept, and so are the two keys that are not in the strict form.
    const QJsonObject before{{"2025-01-30_10_00_00", "https://a/exactly-24h"},
                             {"2025-01-30_10_00_01", "https://a/23h59m59s"},
                             {"2025-01-29_09_00_00", "https://a/two-days"},
                             {"2025-01-31_09_30_00", "https://a/half-hour"},
                             {"2025-02-01_08_00_00", "https://a/future"},
                             {"abc", "https://a/invalid"},
                             {"2025-1-29_10_00_00", "https://a/loose-form"}};
    QVERIFY(writeFile(m_path, QJsonDocument(before).toJson()));
    const QDateTime now = QDateTime::fromString("2025-01-31 10:00:00", "yyyy-MM-dd HH:mm:ss");
    DebugLines lines;
    QCOMPARE(GenerationHistory::pruneExpired(m_path, now), 2);

    // QJsonObject keeps its keys sorted by text, so "2025-1-29" comes after "2025-02-01" ('1' is
    // greater than '0') and "abc" comes last.
    QCOMPARE(readObject(m_path).keys(),
             (QStringList{"2025-01-30_10_00_01", "2025-01-31_09_30_00", "2025-02-01_08_00_00", "2025-1-29_10_00_00",
                          "abc"}));
    const QString log = lines.all();
    QVERIFY(log.contains("当前时间: \"2025-01-31 10:00:00\""));
    QVERIFY(log.contains("无效的时间格式，跳过: \"abc\""));
    QVERIFY(log.contains("记录时间: \"2025-01-30 10:00:00\" | 时间差(小时): 24"));
    // The age is cut to whole hours: 23h59m59s reads as 23, below the 24 at which an entry goes.
    QVERIFY(log.contains("记录时间: \"2025-01-30 10:00:01\" | 时间差(小时): 23"));
    QVERIFY(log.contains("标记为删除: \"2025-01-30_10_00_00\""));
    QVERIFY(log.contains("已删除过期条目: \"2025-01-29_09_00_00\""));
    QVERIFY(log.contains("成功删除 2 个过期条目"));

    // Nothing left to prune: the file is not written again.
    const QByteArray kept = readFile(m_path);
    QCOMPARE(GenerationHistory::pruneExpired(m_path, now), 0);
    QCOMPARE(readFile(m_path), kept);
}

void GenerationHistoryTest::unreadableFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("line");
    QTest::newRow("missing") << QByteArray() << "无法打开文件:";
    QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << "JSON解析错误:";
    QTest::newRow("cut short") << QByteArray("{\"2025-01-30_10_00_00\": \"https://a") << "JSON解析错误:";
    QTest::newRow("empty object") << QByteArray("{}") << "JSON文件为空";
}

void GenerationHistoryTest::unreadableFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, line);
    // An empty content means no file at all, not a file of zero bytes.
    if (!content.isEmpty())
        QVERIFY(writeFile(m_path, content));
    DebugLines lines;
    QCOMPARE(GenerationHistory::pruneExpired(m_path, QDateTime::currentDateTime()), 0);
    QCOMPARE(GenerationHistory::removeEntry(m_path, "2025-01-30_10_00_00"), 0);
    QVERIFY(GenerationHistory::entries(m_path).isEmpty());
    // Three calls were made, prune, remove and entries, and the reason must be logged once by each
    // of them.
    QCOMPARE(lines.all().count(line), 3);
    // The calls must not repair or replace what they could not read; for the missing file both
    // sides are empty.
    QCOMPARE(readFile(m_path), content);
}

void GenerationHistoryTest::removeTakesOnlyThatKey()
{
    QVERIFY(writeFile(m_path, "{\"2025-01-30_10_00_00\":\"https://a/1\",\"2025-01-30_11_00_00\":\"https://a/2\"}"));
    DebugLines lines;
    QCOMPARE(GenerationHistory::removeEntry(m_path, "2025-01-30_10_00_00"), 1);
    QCOMPARE(readObject(m_path), (QJsonObject{{"2025-01-30_11_00_00", "https://a/2"}}));
    QVERIFY(lines.all().contains("成功删除 1 个条目"));
    // Indented, one entry per line.
    QVERIFY(readFile(m_path).contains("\n    \"2025-01-30_11_00_00\": \"https://a/2\"\n"));
}

void GenerationHistoryTest::removeOfAnAbsentKeyLeavesTheFileUntouched()
{
    // Written in compact form on purpose: a save indents the entries, so even a rewrite with the
    // same entry would change the bytes compared below.
    const QByteArray content = "{\"2025-01-30_10_00_00\":\"https://a/1\"}";
    QVERIFY(writeFile(m_path, content));
    DebugLines lines;
    // Differs from the stored key by one second, so only an exact match may remove an entry.
    QCOMPARE(GenerationHistory::removeEntry(m_path, "2025-01-30_10_00_01"), 0);
    QCOMPARE(readFile(m_path), content);
    QVERIFY(lines.all().contains("没有需要删除的过期条目"));
}

void GenerationHistoryTest::appendReplacesANonJsonFile()
{
    QVERIFY(writeFile(m_path, "this is not JSON {"));
    QVERIFY(GenerationHistory::appendEntry(m_path, "2025-01-31_14_05_09", "https://a/new"));
    // The old text is dropped as a whole and the file holds just the new entry.
    QCOMPARE(readObject(m_path), (QJsonObject{{"2025-01-31_14_05_09", "https://a/new"}}));
}

void GenerationHistoryTest::appendKeepsOtherEntriesAndReplacesItsKey()
{
    QVERIFY(GenerationHistory::appendEntry(m_path, "2025-01-31_14_05_09", "https://a/first"));
    // An empty address is stored like any other value; a generation that got no address leaves
    // such an entry.
    QVERIFY(GenerationHistory::appendEntry(m_path, "2025-01-31_14_05_10", ""));
    QVERIFY(GenerationHistory::appendEntry(m_path, "2025-01-31_14_05_09", "https://a/again"));
    QCOMPARE(readObject(m_path),
             (QJsonObject{{"2025-01-31_14_05_09", "https://a/again"}, {"2025-01-31_14_05_10", ""}}));
    const auto entries = GenerationHistory::entries(m_path);
    // Three appends but two entries, as the third used the key of the first and replaced its
    // address.
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0).first, QStringLiteral("2025-01-31_14_05_09"));
    // No folder for the history: the append fails quietly and writes nothing elsewhere.
    QVERIFY(!GenerationHistory::appendEntry(m_program.path() + "/missing/1.json", "2025-01-31_14_05_09", "x"));
}

void GenerationHistoryTest::parallelChangesLoseNoEntry()
{
    // Old entries for the prune, doomed entries for the removes, and many appends at once.
    QJsonObject start;
    // Stamps from 2020 are long expired, so the pruning thread must take all twenty.
    for (int i = 0; i < 20; ++i)
        start.insert(QStringLiteral("2020-01-01_00_00_%1").arg(i, 2, 10, QLatin1Char('0')), "https://a/old");
    // Stamps at the end of 2099 are out of reach for the prune, so only removeEntry() can take
    // these.
    for (int i = 0; i < 20; ++i)
        start.insert(QStringLiteral("2099-12-31_00_00_%1").arg(i, 2, 10, QLatin1Char('0')), "https://a/doomed");
    QVERIFY(writeFile(m_path, QJsonDocument(start).toJson()));

    const int writers = 6;
    const int perWriter = 40;
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        // w is captured by value because the loop changes it while the threads run. It picks the
        // day and i the minute, so no two appends share a key: w = 2 and i = 7 give
        // "2099-01-12_00_07_00".
        threads.emplace_back([this, w] {
            for (int i = 0; i < perWriter; ++i)
                GenerationHistory::appendEntry(
                    m_path, QStringLiteral("2099-01-%1_00_%2_00").arg(w + 10).arg(i, 2, 10, QLatin1Char('0')),
                    QStringLiteral("https://a/%1/%2").arg(w).arg(i));
        });
    }
    threads.emplace_back([this] {
        for (int i = 0; i < 20; ++i)
            GenerationHistory::pruneExpired(m_path, QDateTime::currentDateTime());
    });
    threads.emplace_back([this] {
        for (int i = 0; i < 20; ++i)
            GenerationHistory::removeEntry(m_path, QStringLiteral("2099-12-31_00_00_%1").arg(i, 2, 10, QLatin1Char('0')));
    });
    for (std::thread &thread : threads)
        thread.join();

    const QJsonObject end = readObject(m_path);
    // 6 * 40 = 240 entries: the appended ones only, with the twenty old and twenty doomed ones
    // gone. If two threads read the same state and both wrote it back, one change would be lost
    // and the count would be off.
    QCOMPARE(end.size(), writers * perWriter);
    for (int w = 0; w < writers; ++w) {
        for (int i = 0; i < perWriter; ++i) {
            const QString key = QStringLiteral("2099-01-%1_00_%2_00").arg(w + 10).arg(i, 2, 10, QLatin1Char('0'));
            QCOMPARE(end.value(key).toString(), QStringLiteral("https://a/%1/%2").arg(w).arg(i));
        }
    }
}

void GenerationHistoryTest::failedWritesKeepTheOldFile()
{
    const QByteArray content = "{\"2020-01-01_00_00_00\":\"https://a/old\"}";
    QVERIFY(writeFile(m_path, content));
    const QString folder = QFileInfo(m_path).absolutePath();
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    // A user such as root can write in spite of the permission bits, and then no write would fail.
    // The folder is made writable again before the skip, so that it can be cleaned up.
    if (QFileInfo(folder).isWritable()) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QSKIP("this user may write into a read-only folder");
    }
    DebugLines lines;
    QVERIFY(!GenerationHistory::appendEntry(m_path, "2025-01-31_14_05_09", "https://a/new"));
    // The 2020 entry has expired, yet the result is 0: entries count as removed only when the new
    // file could be written.
    QCOMPARE(GenerationHistory::pruneExpired(m_path, QDateTime::currentDateTime()), 0);
    // Given back before the checks below, so that the temporary folder can be removed even if one
    // of them fails.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QCOMPARE(readFile(m_path), content);
    QVERIFY(lines.all().contains("无法打开文件用于写入:"));
}

QTEST_GUILESS_MAIN(GenerationHistoryTest)
#include "tst_generationhistory.moc"
