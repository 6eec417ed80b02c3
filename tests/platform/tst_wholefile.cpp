// Files written whole or not at all, also when the disk fills up half-way.
#include "wholefile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/mount.h>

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
    const QByteArray point = dir.filePath("disk").toLocal8Bit();
    QVERIFY(QDir().mkpath(QString::fromLocal8Bit(point)));
    if (mount("tmpfs", point.constData(), "tmpfs", 0, "size=16k,mode=0700") != 0)
        QSKIP("mounting a small tmpfs is not allowed here");
    const auto unmount = qScopeGuard([&] { umount(point.constData()); });

    const QString path = QString::fromLocal8Bit(point) + "/state.json";
    const QByteArray old(2000, 'o');
    QVERIFY(Platform::saveWhole(path, old));
    const QByteArray fresh(size, 'n');
    QCOMPARE(Platform::saveWhole(path, fresh), fits);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), fits ? fresh : old);
    // No temporary file is left beside it.
    QCOMPARE(QDir(QString::fromLocal8Bit(point)).entryList(QDir::Files | QDir::Hidden), QStringList{"state.json"});
}

QTEST_GUILESS_MAIN(WholeFileTest)
#include "tst_wholefile.moc"
