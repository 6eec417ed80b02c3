/*
 * Tests makeUniqueOutputPath by taking apart the paths it returns. One data-driven test cuts the
 * time stamp out of the path and holds it against the clock as read just before and just after the
 * call. The other occupies each returned name with an empty file, so that the next call has to
 * fall back to a numbered name. Every data row works in its own temporary folder, which is removed
 * when the row ends.
 */
#include "uniqueoutputpath.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The underscores and dashes are literal parts of the format, so fromString rejects a stamp with
// other separators or with text left over.
const QString kStampFormat = QStringLiteral("_yyyy-MM-dd_hh-mm-ss");

// Creates an empty file, or empties an existing one; the QFile destructor closes it. Opening
// creates no folders, so a missing folder gives false.
bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}
} // namespace

class UniqueOutputPathTest : public QObject
{
    Q_OBJECT
private slots:
    void stampGoesBeforeTheSuffix_data();
    void stampGoesBeforeTheSuffix();
    void takenNameGetsANumber_data();
    void takenNameGetsANumber();
};

void UniqueOutputPathTest::stampGoesBeforeTheSuffix_data()
{
    QTest::addColumn<QString>("name");   // below the test folder
    QTest::addColumn<QString>("before"); // expected text before the stamp
    QTest::addColumn<QString>("after");  // expected text after it

    QTest::newRow("plain") << "a.png" << "a" << ".png";
    QTest::newRow("two dots") << "a.b.jpg" << "a.b" << ".jpg";
    QTest::newRow("folder with a dot") << "my.photos/a.png" << "my.photos/a" << ".png";
    // The only dot is in the folder name and must not be taken for the start of a suffix, so the
    // stamp ends the path.
    QTest::newRow("folder with a dot, name without suffix") << "my.photos/photo" << "my.photos/photo" << "";
    QTest::newRow("Chinese folder") << "Zorvane/格式/图.webp" << "Zorvane/格式/图" << ".webp";
}

void UniqueOutputPathTest::stampGoesBeforeTheSuffix()
{
    QFETCH(QString, name);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QTemporaryDir dir;

    const QDateTime start = QDateTime::currentDateTime();
    const QString path = makeUniqueOutputPath(dir.filePath(name));
    const QDateTime end = QDateTime::currentDateTime();

    const QString head = dir.filePath(before);
    QVERIFY2(path.startsWith(head) && path.endsWith(after), qPrintable(path));
    // For "a.b.jpg" head ends in "a.b" and after is ".jpg", which leaves the 20 characters of the
    // stamp.
    const QString stamp = path.mid(head.size(), path.size() - head.size() - after.size());
    const QDateTime stamped = QDateTime::fromString(stamp, kStampFormat);
    QVERIFY2(stamped.isValid(), qPrintable(stamp));
    // The stamp is the current time, to the second.
    QVERIFY(stamped >= start.addMSecs(-start.time().msec()));
    // The stamp has no milliseconds and can lie up to 999 ms before start, which is why start was
    // cut to its whole second. The upper bound needs no such rounding.
    QVERIFY(stamped <= end);
}

void UniqueOutputPathTest::takenNameGetsANumber_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("plain") << "" << "a" << ".png";
    QTest::newRow("folder with a dot") << "my.photos/" << "a" << ".png";
}

void UniqueOutputPathTest::takenNameGetsANumber()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, suffix);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(folder.isEmpty() ? QStringLiteral(".") : folder));
    const QString requested = dir.filePath(folder + name + suffix);

    // Both calls must fall in the same second for the stamped name to be the taken one.
    QString first;
    QString second;
    QString third;
    // If the second turns over between calls, a fresh stamp comes back instead of a number. The
    // files are then removed and the round is repeated, five times at most; after a fifth miss the
    // pattern check below fails.
    for (int attempt = 0; attempt < 5; ++attempt) {
        first = makeUniqueOutputPath(requested);
        QVERIFY(touch(first));
        second = makeUniqueOutputPath(requested);
        QVERIFY(touch(second));
        third = makeUniqueOutputPath(requested);
        // The added underscore keeps a name that has only the stamp from counting as numbered.
        const QString stampedStem = first.left(first.size() - suffix.size()) + QLatin1Char('_');
        if (second.startsWith(stampedStem) && third.startsWith(stampedStem))
            break;
        QFile::remove(first);
        QFile::remove(second);
    }

    const QString stamped = first.left(first.size() - suffix.size());
    // escape() keeps the dots of the path literal, and the anchored pattern allows no text before
    // or after it.
    const QRegularExpression numbered(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(stamped) + QStringLiteral("_(\\d{4})") + QRegularExpression::escape(suffix)));
    for (const QString &path : {second, third}) {
        const QRegularExpressionMatch match = numbered.match(path);
        QVERIFY2(match.hasMatch(), qPrintable(path));
        const int number = match.captured(1).toInt();
        // Four digits alone would also admit 0000 to 0999.
        QVERIFY(number >= 1000 && number <= 9999);
    }
    QVERIFY(third != second);
    // The test never creates third, so this shows that the function proposes a name without
    // creating the file.
    QVERIFY(!QFile::exists(third));
}

QTEST_GUILESS_MAIN(UniqueOutputPathTest)
#include "tst_uniqueoutputpath.moc"
