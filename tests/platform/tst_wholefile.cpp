// Files written whole or not at all, also when the disk fills up half-way.
#include "smalltmpfs.h"
#include "wholefile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtTest>


class WholeFileTest : public QObject
{
    Q_OBJECT

private slots:
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();
};

void WholeFileTest::fullDiskKeepsTheOldFile_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("fits");

    // Small enough to sit in QSaveFile's buffer until commit: the case Qt reports wrongly.
    QTest::newRow("buffered, too big") << 14 * 1024 << false;
    QTest::newRow("written through, too big") << 256 * 1024 << false;
    QTest::newRow("fits") << 1024 << true;
}

void WholeFileTest::fullDiskKeepsTheOldFile()
{
    QFETCH(int, size);
    QFETCH(bool, fits);

    QTemporaryDir dir;
    const QString point = dir.filePath("disk");
    const SmallTmpfs disk(point, "size=16k,mode=0700");
    if (!disk.mounted())
        QSKIP(SmallTmpfs::skipReason());

    const QString path = point + "/state.json";
    const QByteArray old(2000, 'o');
    QVERIFY(Platform::saveWhole(path, old));
    const QByteArray fresh(size, 'n');
    QCOMPARE(Platform::saveWhole(path, fresh), fits);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), fits ? fresh : old);
    // No temporary file is left beside it.
    QCOMPARE(QDir(point).entryList(QDir::Files | QDir::Hidden), QStringList{"state.json"});
}

QTEST_GUILESS_MAIN(WholeFileTest)
#include "tst_wholefile.moc"
