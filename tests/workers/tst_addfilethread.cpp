/*
 * Runs AddFileThread on temporary folders and checks which files it reports, with which texts, and
 * that it ends. ImportRun starts one thread, waits for it and gathers its signals as Report
 * values, which the import tests compare once the thread has ended. The last three tests need no
 * thread: they call the functions that make the size and dimension texts directly. The pause
 * between reports is a setting of the class, not of one thread, so it is set before each test and
 * set back after the last one.
 */
#include "addfilethread.h"
#include "fixtures.h"
#include "imagefiletexts.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Holds the arguments of one SendFileSize signal. ImportRun::run() fills it by position, so the
// fields must keep the signal's order; two swapped QString fields would still compile.
struct Report
{
    QString path;
    bool flag;
    QString name;
    QString size;
    QString filesize;
    // Comes out true for a readable picture and false for a bogus or an empty file, both of which
    // are still reported.
    bool jieguo;
};

// Runs one import to its end and keeps what it reported. stopAfter > 0 calls SetStop
// from inside the report that reaches that count, as the main window does at its limit.
struct ImportRun
{
    QList<Report> reports;
    // Number of SendFileSizeFinished signals. The tests expect exactly 1, also when the import was
    // stopped early.
    int finished = 0;

    // A test passes either a folder with an empty list, or an empty folder text with a list of
    // paths. The lambdas write to reports and finished from the worker; no lock is needed because
    // the tests read them only after wait() has returned.
    void run(const QString &folder, const QStringList &files, bool flag = false, int stopAfter = 0)
    {
        AddFileThread thread;
        thread.setParameters(folder, files, flag);
        // The connection has to be direct: the thread object belongs to the calling thread, which
        // blocks in wait() and runs no event loop, so queued calls would not arrive in time.
        // Running inside the worker also lets SetStop() take effect before the next file is
        // handled.
        QObject::connect(&thread, &AddFileThread::SendFileSize, &thread,
                         [&](QString path, bool f, QString name, QString size, QString filesize, bool jieguo) {
                             reports << Report{path, f, name, size, filesize, jieguo};
                             if (stopAfter > 0 && reports.size() == stopAfter)
                                 thread.SetStop();
                         }, Qt::DirectConnection);
        QObject::connect(&thread, &AddFileThread::SendFileSizeFinished, &thread,
                         [&] { ++finished; }, Qt::DirectConnection);
        thread.start();
        // QVERIFY2 returns from run() only, so the calling test goes on to its own checks with
        // whatever was collected.
        QVERIFY2(thread.wait(60000), "the import never ended");
    }

    QStringList names() const
    {
        QStringList result;
        for (const Report &report : reports)
            result << report.name;
        return result;
    }

    // Returns the first match. For an unknown name the result has empty texts and both flags
    // false, so a file that was not reported fails the test's check of its path or file size.
    Report byName(const QString &name) const
    {
        for (const Report &report : reports)
            if (report.name == name)
                return report;
        return Report{};
    }
};

// Works on a copy. Used where the order of the files within a folder must not decide the result.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// The target is stored as given, so a relative one is resolved from the folder that holds the
// link, not from the working directory.
bool makeLink(const QString &target, const QString &link)
{
    return QFile::link(target, link);
}

}

class AddFileThreadTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanupTestCase();

    void folderScanTakesOnlyVisibleAcceptedFiles();
    void reportCarriesTextsOfTheFile();
    void droppedListChecksEachPath();
    void symbolicLinkLoopEnds();
    void folderIsWalkedOnce();
    void stopEndsNestedScan();
    void stopBeforeStartReportsNothing();
    void noLimitOfItsOwnStopsAtReceiversLimit();

    void fileSizeTextTable_data();
    void fileSizeTextTable();
    void formatFileSizeNamesWhyThereIsNoSize();
    void imageDimensions();
};

// Qt Test calls this before each test function and each data row, so none depends on the pause
// that an earlier one left behind.
void AddFileThreadTest::init()
{
    AddFileThread::setReportPauseForTesting(0);
}

void AddFileThreadTest::cleanupTestCase()
{
    AddFileThread::setReportPauseForTesting(-1);
}

void AddFileThreadTest::folderScanTakesOnlyVisibleAcceptedFiles()
{
    QTemporaryDir root;
    QTemporaryDir outside;
    const QDir dir(root.path());
    QVERIFY(dir.mkpath(QStringLiteral("sub/deeper")));
    QVERIFY(dir.mkpath(QStringLiteral(".hiddendir")));
    // The table fixes that suffixes count in lower case only (b.jpg is taken, a.JPG is not) and
    // that a hidden folder hides its content: f.png has a plain name but lies in .hiddendir.
    const struct { const char *name; bool expected; } files[] = {
        {"b.jpg", true}, {"a.JPG", false}, {"upper.Png", false}, {"k.jpeg", true}, {"l.jpe", true},
        {"m.bmp", true}, {"n.ico", true}, {"o.xbm", true}, {"p.xpm", true}, {"q.webp", true},
        {"x.pdf", false}, {".hidden.png", false}, {"sub/d.png", true}, {"sub/deeper/e.png", true},
        {".hiddendir/f.png", false},
    };
    for (const auto &file : files) {
        const QString path = dir.filePath(QLatin1String(file.name));
        // When makeImage() returns an empty path, opening the file for writing creates an empty
        // one, so each entry exists either way. Empty files will do, since the import reports them
        // too, as z.png shows in the next test.
        QVERIFY2(!Fixtures::makeImage(path, 8, 6).isEmpty() || QFile(path).open(QIODevice::WriteOnly),
                 file.name);
    }
    Fixtures::makeImage(QDir(outside.path()).filePath(QStringLiteral("g.png")), 8, 6);
    // g.png is not in the table, so a scan that followed this link would report one name too many.
    QVERIFY(makeLink(outside.path(), dir.filePath(QStringLiteral("outside-link"))));

    ImportRun run;
    run.run(root.path(), {});
    QCOMPARE(run.finished, 1);

    QStringList expected;
    // Reports carry the bare name, so sub/deeper/e.png is expected as e.png.
    for (const auto &file : files)
        if (file.expected)
            expected << QFileInfo(QLatin1String(file.name)).fileName();
    QCOMPARE(sorted(run.names()), sorted(expected));
}

void AddFileThreadTest::reportCarriesTextsOfTheFile()
{
    QTemporaryDir root;
    const QDir dir(root.path());
    QVERIFY(!Fixtures::makeImage(dir.filePath(QStringLiteral("good.png")), 30, 20).isEmpty());
    QVERIFY(!Fixtures::makeBogusImage(dir.filePath(QStringLiteral("c.png"))).isEmpty());
    QFile empty(dir.filePath(QStringLiteral("z.png")));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();

    ImportRun run;
    // The flag comes back with the reports; passing true tells it from the default false.
    run.run(root.path(), {}, true);
    QCOMPARE(run.reports.size(), 3);

    const Report good = run.byName(QStringLiteral("good.png"));
    QCOMPARE(good.path, dir.absoluteFilePath(QStringLiteral("good.png")));
    QVERIFY(good.flag);
    QCOMPARE(good.size, QStringLiteral("30*20"));
    QCOMPARE(good.filesize, fileSizeText(good.path));
    QVERIFY(!good.filesize.isEmpty());
    QVERIFY(good.jieguo);

    // Not a picture although the suffix says so: reported, but incomplete.
    const Report bogus = run.byName(QStringLiteral("c.png"));
    QCOMPARE(bogus.size, QString());
    QVERIFY(!bogus.filesize.isEmpty());
    QVERIFY(!bogus.jieguo);

    const Report zero = run.byName(QStringLiteral("z.png"));
    // Zero bytes give a text of their own, unlike the empty string that fileSizeText() returns for
    // a missing file.
    QCOMPARE(zero.filesize, QStringLiteral("0.0  B"));
    QVERIFY(!zero.jieguo);
}

void AddFileThreadTest::droppedListChecksEachPath()
{
    QTemporaryDir root;
    const QDir dir(root.path());
    QVERIFY(dir.mkpath(QStringLiteral("folder/inner")));
    Fixtures::makeImage(dir.filePath(QStringLiteral("folder/one.png")), 5, 5);
    Fixtures::makeImage(dir.filePath(QStringLiteral("folder/inner/two.bmp")), 5, 5);
    Fixtures::makeImage(dir.filePath(QStringLiteral("single.jpg")), 5, 5);
    Fixtures::makeImage(dir.filePath(QStringLiteral("upper.JPG")), 5, 5);
    QFile pdf(dir.filePath(QStringLiteral("x.pdf")));
    QVERIFY(pdf.open(QIODevice::WriteOnly));
    pdf.write("%PDF-1.4\n");
    pdf.close();

    ImportRun run;
    // Five paths lead to three reports: x.pdf has the wrong suffix, missing.png does not exist and
    // upper.JPG fails on its upper-case suffix, while the folder yields two files and single.jpg
    // itself the third.
    run.run(QString(), {dir.filePath(QStringLiteral("x.pdf")), dir.filePath(QStringLiteral("missing.png")),
                        dir.filePath(QStringLiteral("folder")), dir.filePath(QStringLiteral("upper.JPG")),
                        dir.filePath(QStringLiteral("single.jpg"))});
    QCOMPARE(run.finished, 1);
    // The folder's files come at its place in the list, the single file after them.
    QCOMPARE(run.reports.size(), 3);
    // The order inside the folder is left open, so only these two names are sorted.
    QCOMPARE(sorted(run.names().mid(0, 2)), sorted({QStringLiteral("one.png"), QStringLiteral("two.bmp")}));
    QCOMPARE(run.reports.at(2).path, dir.filePath(QStringLiteral("single.jpg")));
}

void AddFileThreadTest::symbolicLinkLoopEnds()
{
    QTemporaryDir root;
    const QDir dir(root.path());
    QVERIFY(dir.mkpath(QStringLiteral("sub")));
    Fixtures::makeImage(dir.filePath(QStringLiteral("a.png")), 5, 5);
    Fixtures::makeImage(dir.filePath(QStringLiteral("sub/b.png")), 5, 5);
    // All three links lead back into the tree: up and absolute-up from sub to the root, self from
    // the root to itself. Following any of them without noticing would report a.png or b.png
    // again.
    QVERIFY(makeLink(QStringLiteral(".."), dir.filePath(QStringLiteral("sub/up"))));
    QVERIFY(makeLink(root.path(), dir.filePath(QStringLiteral("sub/absolute-up"))));
    QVERIFY(makeLink(QStringLiteral("."), dir.filePath(QStringLiteral("self"))));

    ImportRun run;
    run.run(root.path(), {});
    QCOMPARE(run.finished, 1);
    QCOMPARE(sorted(run.names()), sorted({QStringLiteral("a.png"), QStringLiteral("b.png")}));
}

void AddFileThreadTest::folderIsWalkedOnce()
{
    QTemporaryDir root;
    const QDir dir(root.path());
    QVERIFY(dir.mkpath(QStringLiteral("sub")));
    Fixtures::makeImage(dir.filePath(QStringLiteral("sub/b.png")), 5, 5);

    ImportRun run;
    // sub is offered three times: as part of the root, by its own path and with a trailing slash.
    // One report means that these spellings count as the same folder.
    run.run(QString(), {root.path(), dir.filePath(QStringLiteral("sub")), dir.filePath(QStringLiteral("sub/"))});
    QCOMPARE(run.names(), QStringList{QStringLiteral("b.png")});
}

void AddFileThreadTest::stopEndsNestedScan()
{
    QTemporaryDir root;
    const QDir dir(root.path());
    QVERIFY(dir.mkpath(QStringLiteral("l1/l2/l3")));
    for (const char *name : {"l1/x1.png", "l1/l2/x2.png", "l1/l2/x2b.png", "l1/l2/l3/x3.png", "y.png", "z.png"})
        Fixtures::makeImage(dir.filePath(QLatin1String(name)), 5, 5);

    // Six files lie on four levels, so a stop after 1 or 3 reports leaves 5 or 3 files over. It
    // has to end every level of the walk and still give one finished signal.
    for (int stopAfter : {1, 3}) {
        ImportRun run;
        run.run(root.path(), {}, false, stopAfter);
        QCOMPARE(run.reports.size(), stopAfter);
        QCOMPARE(run.finished, 1);
    }
}

void AddFileThreadTest::stopBeforeStartReportsNothing()
{
    QTemporaryDir root;
    Fixtures::makeImage(QDir(root.path()).filePath(QStringLiteral("a.png")), 5, 5);
    AddFileThread thread;
    QSignalSpy reports(&thread, &AddFileThread::SendFileSize);
    QSignalSpy finished(&thread, &AddFileThread::SendFileSizeFinished);
    thread.setParameters(QString(), {QDir(root.path()).filePath(QStringLiteral("a.png")), root.path()}, false);
    // The order matters: the stop comes after setParameters() and before start(), so the run must
    // not clear it when it begins. The list names a file and a folder to cover both kinds of
    // entry.
    thread.SetStop();
    thread.start();
    QVERIFY(thread.wait(30000));
    QCOMPARE(reports.count(), 0);
    QCOMPARE(finished.count(), 1);
}

void AddFileThreadTest::noLimitOfItsOwnStopsAtReceiversLimit()
{
    QTemporaryDir root;
    // Makes p0.png to p54.png, five more than the limit used below, so that a limit inside the
    // thread would show in the first run.
    for (int i = 0; i < 55; ++i)
        QVERIFY(!Fixtures::makeImage(QDir(root.path()).filePath(QStringLiteral("p%1.png").arg(i)), 4, 4).isEmpty());

    ImportRun all;
    all.run(root.path(), {});
    QCOMPARE(all.reports.size(), 55);

    // The main window stops the import when its list reaches 50 files.
    ImportRun limited;
    limited.run(root.path(), {}, false, 50);
    QCOMPARE(limited.reports.size(), 50);
    QCOMPARE(limited.finished, 1);
}

void AddFileThreadTest::fileSizeTextTable_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << qint64(0) << QStringLiteral("0.0  B");
    QTest::newRow("bytes") << qint64(800) << QStringLiteral("800.0  B");
    QTest::newRow("just under 1 KB") << qint64(1023) << QStringLiteral("1023.0  B");
    QTest::newRow("1 KB") << qint64(1024) << QStringLiteral("1.0 KB");
    QTest::newRow("1.5 KB") << qint64(1536) << QStringLiteral("1.5 KB");
    // The unit is chosen from the byte count before rounding: 1048575 is below 1048576 and stays
    // in KB, and 1048575 / 1024 = 1023.999 is then rounded to 1024.0.
    QTest::newRow("just under 1 MB") << qint64(1048575) << QStringLiteral("1024.0 KB");
    QTest::newRow("1 MB") << qint64(1048576) << QStringLiteral("1.0 MB");
    // 3250586 / 1048576 is just over 3.1, shown with one decimal.
    QTest::newRow("3.1 MB") << qint64(3250586) << QStringLiteral("3.1 MB");
}

void AddFileThreadTest::fileSizeTextTable()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("f.bin")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Sets the length without writing content, since only the size counts here.
    QVERIFY(file.resize(bytes));
    file.close();
    QCOMPARE(fileSizeText(file.fileName()), text);
    QCOMPARE(formatFileSize(file.fileName()), text);
}

void AddFileThreadTest::formatFileSizeNamesWhyThereIsNoSize()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.png"));
    QCOMPARE(fileSizeText(missing), QString());
    QCOMPARE(fileSizeText(dir.path()), QString());
    QCOMPARE(fileSizeText(QString()), QString());
    // Where fileSizeText() returns an empty string, formatFileSize() returns a code: 1 for a
    // missing file, 2 for a folder. The estimate tests meet the same codes again.
    QCOMPARE(formatFileSize(missing), QStringLiteral("1"));
    QCOMPARE(formatFileSize(dir.path()), QStringLiteral("2"));
}

void AddFileThreadTest::imageDimensions()
{
    QTemporaryDir dir;
    // makeImage() returns the path it wrote, so a failed write would hand on an empty path and
    // fail the comparison.
    QCOMPARE(imageDimensionsText(Fixtures::makeImage(dir.filePath(QStringLiteral("w.png")), 1920, 1080)),
             QStringLiteral("1920*1080"));
    QCOMPARE(imageDimensionsText(Fixtures::makeBogusImage(dir.filePath(QStringLiteral("c.png")))), QString());
    QCOMPARE(imageDimensionsText(dir.filePath(QStringLiteral("missing.png"))), QString());
}

QTEST_GUILESS_MAIN(AddFileThreadTest)
#include "tst_addfilethread.moc"
