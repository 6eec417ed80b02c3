// The thumbnail grid: placement, the view switch, a tile's choose, export and delete,
// and the rebuild after removals, with real thumbnails.
#include "draw.h"
#include "ui_draw.h"

#include "fakeconverter.h"
#include "fixtures.h"
#include "icondraw.h"
#include "modefolders.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QTemporaryDir>
#include <QLoggingCategory>
#include <QtTest>

namespace {
// Adds small single-coloured pictures to a window and follows each one through the grid by its
// colour: the file's index picks the colour, and the middle pixel of a tile's thumbnail shows
// which file it stands for. Tiles are read from the window's grid layout and used through their
// own slots, so the path from tile to window is covered too. Deletions leave objects waiting for
// the event loop, so runDeferredDeletes() must come between a deletion and the checks after it.
const QList<QColor> kColours{Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta};

// The order is that of the layout's items. Another kind of widget in the grid would appear as a
// null pointer.
QList<IconDraw *> tiles(const draw &window)
{
    QList<IconDraw *> result;
    for (int i = 0; i < window.m_grid->count(); ++i)
        result << qobject_cast<IconDraw *>(window.m_grid->itemAt(i)->widget());
    return result;
}

// x is the column and y the row. A tile that is not in the grid keeps the starting -1, -1, which
// matches no expected cell.
QPoint cellOf(const draw &window, IconDraw *tile)
{
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    window.m_grid->getItemPosition(window.m_grid->indexOf(tile), &row, &column, &rowSpan, &columnSpan);
    return QPoint(column, row);
}

// The previews lie in the same folder; the name pattern keeps them out.
QStringList thumbnailFiles(const draw &window)
{
    return QDir(window.m_tempDir).entryList({QStringLiteral("pixmap-*")}, QDir::Files);
}

void runDeferredDeletes()
{
    // A test body does not return to the event loop, and processEvents() alone may leave
    // deleteLater() requests waiting, so they are sent explicitly. The second call handles what
    // the deletions posted in turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The colour in the middle of a thumbnail file.
QColor thumbnailColour(const QString &path)
{
    const QImage image(path);
    // An unreadable file gives an invalid colour whose channels are 0. Each colour in kColours has
    // a channel at 255, so it matches none of them.
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

bool sameColour(const QColor &a, const QColor &b)
{
    // Any two colours of kColours differ by 255 in at least one channel, so a margin of 40 cannot
    // confuse them.
    return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 && qAbs(a.blue() - b.blue()) < 40;
}
} // namespace

// Each test has its own window, but the files tile0.png, tile1.png and so on are written again
// under the same names, with the same size and colour for each index.
class ThumbnailGridTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void sixFilesMakeTwoRows();
    void deletingTheSecondTileRebuildsWithoutGaps();
    void deletingTheOnlyTileEmptiesTheList();
    void viewButtonToggles();
    void choosingATileOnTheSizePageShowsItsRotation();
    void tileExportRunsASingleJobOnItsFile();

private:
    QStringList addFiles(draw &window, int count);
    QTemporaryDir m_files;
    QTemporaryDir m_noFonts;
};

void ThumbnailGridTest::initTestCase()
{
    // The tiles' debug lines are checked here; their category is quiet by default.
    QLoggingCategory::setFilterRules(QStringLiteral("varotesk.jobs.debug=true"));
    if (!RealConverter::available())
        QSKIP("ImageMagick's converter is not installed");
    QVERIFY(m_files.isValid());
    draw::setFontFoldersForTesting({m_noFonts.path()});
}

QStringList ThumbnailGridTest::addFiles(draw &window, int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        // Name, width and colour all follow the index: tile0.png is 80 x 60 and red, tile2.png is
        // 82 x 60 and blue. The remainder keeps the colour index in range for more than six files.
        const QString path = Fixtures::makeImage(m_files.filePath(QStringLiteral("tile%1.png").arg(i)), 80 + i, 60,
                                                 kColours.at(i % kColours.size()));
        // An empty list reports the failure, as the test macros cannot return from a function with
        // a result; callers check the size first.
        if (!window.addImageFile(path, true))
            return {};
        paths << path;
    }
    return paths;
}

void ThumbnailGridTest::sixFilesMakeTwoRows()
{
    RealConverter real;
    draw window;
    const QStringList paths = addFiles(window, 6);
    QCOMPARE(paths.size(), 6);
    const QList<IconDraw *> placed = tiles(window);
    QCOMPARE(placed.size(), 6);
    QCOMPARE(window.m_gridCount, 6);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(cellOf(window, placed.at(i)), QPoint(i, 0));
    // A row has five columns: index 5 gives row 5 / 5 = 1 and column 5 % 5 = 0.
    QCOMPARE(cellOf(window, placed.at(5)), QPoint(0, 1));
    // Each tile has a thumbnail of its own image.
    QSet<QString> files;
    for (int i = 0; i < 6; ++i) {
        files.insert(placed.at(i)->thumbnailFile());
        QVERIFY(sameColour(thumbnailColour(placed.at(i)->thumbnailFile()), kColours.at(i)));
    }
    // Six different names prove that no two tiles share a thumbnail file.
    QCOMPARE(files.size(), 6);

    // With VAROTESK_SHOT_DIR set, the grid is saved there to look at.
    const QString shots = qEnvironmentVariable("VAROTESK_SHOT_DIR");
    if (!shots.isEmpty()) {
        window.dealShow();
        window.show();
        if (QTest::qWaitForWindowExposed(&window))
            window.grab().save(QDir(shots).filePath(QStringLiteral("grid-window.png")));
    }
}

void ThumbnailGridTest::deletingTheSecondTileRebuildsWithoutGaps()
{
    RealConverter real;
    draw window;
    const QStringList paths = addFiles(window, 3);
    QCOMPARE(paths.size(), 3);
    // The current file is not the one deleted, so it has to survive the rebuild.
    window.m_currentFile = paths.at(2);

    tiles(window).at(1)->dealDelete();
    runDeferredDeletes();

    const QList<IconDraw *> left = tiles(window);
    QCOMPARE(left.size(), 2);
    QCOMPARE(cellOf(window, left.at(0)), QPoint(0, 0));
    // The former third tile moves up from column 2 to column 1.
    QCOMPARE(cellOf(window, left.at(1)), QPoint(1, 0));
    // The count is held in several places, namely the table, the records, the row entries, the
    // counter and the label, and a deletion must bring them all down together.
    QCOMPARE(window.ui->tableWidget->rowCount(), 2);
    QCOMPARE(window.m_fileRecords.size(), 2);
    QCOMPARE(window.m_rowEntries.size(), 2);
    QCOMPARE(window.m_fileCount, 2);
    QCOMPARE(window.ui->label_3->text(), QStringLiteral("源图片文件：2"));
    QCOMPARE(window.m_currentFile, paths.at(2));
    // Column 5 holds the file's path.
    for (int row = 0; row < 2; ++row)
        QVERIFY(window.ui->tableWidget->item(row, 5)->text() != paths.at(1));

    // Only the remaining tiles' thumbnails exist, each showing its own image.
    QStringList expected;
    for (IconDraw *tile : left)
        expected << QFileInfo(tile->thumbnailFile()).fileName();
    QStringList present = thumbnailFiles(window);
    // Tiles come in grid order and files in directory order, so both lists are sorted before they
    // are compared.
    expected.sort();
    present.sort();
    QCOMPARE(present, expected);
    QVERIFY(sameColour(thumbnailColour(left.at(0)->thumbnailFile()), kColours.at(0)));
    // The colour index is that of the original list: the second tile left is the third file, blue
    // and not green.
    QVERIFY(sameColour(thumbnailColour(left.at(1)->thumbnailFile()), kColours.at(2)));

    // A row delete rebuilds the grid the same way.
    QPushButton *rowDelete = window.m_rowEntries.first().deleteButton;
    rowDelete->click();
    runDeferredDeletes();
    QCOMPARE(tiles(window).size(), 1);
    QCOMPARE(cellOf(window, tiles(window).first()), QPoint(0, 0));
    QCOMPARE(thumbnailFiles(window).size(), 1);
    // Blue is left, so the button of the first row removed the first file.
    QVERIFY(sameColour(thumbnailColour(tiles(window).first()->thumbnailFile()), kColours.at(2)));
}

void ThumbnailGridTest::deletingTheOnlyTileEmptiesTheList()
{
    RealConverter real;
    draw window;
    QCOMPARE(addFiles(window, 1).size(), 1);
    QCOMPARE(window.ui->stackedWidget_3->currentIndex(), 0);
    tiles(window).first()->dealDelete();
    runDeferredDeletes();
    // Page 0 belongs to a list with files, page 1 to an empty one.
    QCOMPARE(window.ui->stackedWidget_3->currentIndex(), 1);
    QCOMPARE(window.m_fileCount, 0);
    QVERIFY(!window.m_hasFiles);
    QCOMPARE(window.ui->label_3->text(), QStringLiteral("源图片文件：0"));
    QCOMPARE(window.m_grid->count(), 0);
    QVERIFY(thumbnailFiles(window).isEmpty());

    // A tile whose file has no row only warns.
    QTest::ignoreMessage(QtWarningMsg, "No matching button found");
    // Set by hand so that the decrease shows: the count goes from 1 to 0 although no row is found.
    // The expected warning has to be announced before the call.
    window.m_fileCount = 1;
    window.dealIconDelete(QStringLiteral("/no/such.png"), QStringLiteral("such.png"));
    QCOMPARE(window.m_fileCount, 0);
}

void ThumbnailGridTest::viewButtonToggles()
{
    RealConverter real;
    draw window;
    QCOMPARE(addFiles(window, 1).size(), 1);
    QCOMPARE(window.ui->stackedWidget_2->currentIndex(), 0);
    // Page 0 is the table and page 1 the grid; m_thumbView must follow the page.
    window.ui->pushButton_20->click();
    QCOMPARE(window.ui->stackedWidget_2->currentIndex(), 1);
    QVERIFY(window.m_thumbView);
    // Going to another function's page must not change the view, neither from the grid here nor
    // from the table below.
    window.dealSize();
    QCOMPARE(window.ui->stackedWidget_2->currentIndex(), 1);
    window.ui->pushButton_20->click();
    QCOMPARE(window.ui->stackedWidget_2->currentIndex(), 0);
    QVERIFY(!window.m_thumbView);
    window.dealBeautify();
    QCOMPARE(window.ui->stackedWidget_2->currentIndex(), 0);
}

void ThumbnailGridTest::choosingATileOnTheSizePageShowsItsRotation()
{
    RealConverter real;
    draw window;
    const QStringList paths = addFiles(window, 2);
    QCOMPARE(paths.size(), 2);
    window.m_pageIndex = 3;
    window.m_showOriginal = true; // a tile shows the effect all the same
    window.m_rotateAngle = QStringLiteral("90");
    // Emptied first, so that a picture found in the label afterwards can only come from the tile.
    window.ui->label->clear();

    tiles(window).at(0)->dealClicked();
    QCOMPARE(window.m_currentFile, paths.at(0));
    QCOMPARE(window.m_rotatePreview, window.m_tempDir + QStringLiteral("/tile0.png"));
    // The source is 80 x 60, and a quarter turn swaps the sides without scaling.
    QCOMPARE(QImage(window.m_rotatePreview).size(), QSize(60, 80));
    QVERIFY(!window.ui->label->pixmap(Qt::ReturnByValue).isNull());
    // Row 1 belongs to the file added last, while the tile chosen is that of row 0.
    QCOMPARE(window.ui->tableWidget->currentRow(), 1); // the table keeps its row
}

void ThumbnailGridTest::tileExportRunsASingleJobOnItsFile()
{
    RealConverter real;
    draw window;
    const QStringList paths = addFiles(window, 2);
    QCOMPARE(paths.size(), 2);
    window.dealFormatConversion();
    tiles(window).at(0)->dealPush();
    // The export runs in a thread of its own; the pointer is null again once the job is over.
    QTRY_VERIFY_WITH_TIMEOUT(!window.m_jobThread, 30000);
    const QStringList written =
        QDir(window.m_outputRoot + ModeFolders::format()).entryList({QStringLiteral("tile*")}, QDir::Files);
    // The pattern would also catch an output of tile1.png, so a single entry shows that the other
    // file was left alone.
    QCOMPARE(written.size(), 1);
    // Only the beginning and the ending are fixed, which leaves room for an addition to the name.
    // The ending .jpg shows that the PNG source was converted.
    QVERIFY2(written.first().startsWith(QLatin1String("tile0")) && written.first().endsWith(QLatin1String(".jpg")),
             qPrintable(written.first()));
}

QTEST_MAIN(ThumbnailGridTest)
#include "tst_thumbnailgrid.moc"
