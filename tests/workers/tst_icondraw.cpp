/*
 * Builds IconDraw tiles and checks their form, thumbnail, elided name, signals and files.
 * setImage() takes a name, a source path and a work folder; the converter writes a thumbnail into
 * that folder, the tile shows it, and the file goes away with the tile. The tests reach the child
 * widgets by object name, so renaming one in the form breaks them. FakeConverter serves where
 * arguments, failures or plain widget behaviour matter, RealConverter where the colours of the
 * thumbnail are compared.
 */
#include "fakeconverter.h"
#include "fixtures.h"
#include "icondraw.h"
#include "iconshow.h"
#include "multiimageicon.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QLoggingCategory>
#include <QtTest>

namespace {

// Takes the middle pixel, away from blurred edges. Without a pixmap it returns an invalid colour,
// whose parts are all 0, so near() rejects it against the strong colours used here.
QColor centreColour(const QLabel *label)
{
    const QImage image = label->pixmap(Qt::ReturnByValue).toImage();
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

// Allows a difference of up to 19 per channel: for 220, a value of 201 passes and 200 does not.
// Scaling need not keep colours exact.
bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 20 && qAbs(a.green() - b.green()) < 20 && qAbs(a.blue() - b.blue()) < 20;
}

// Includes hidden files, so that leftovers with a leading dot are noticed too; folders are not
// listed.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

}

// Where a converter object is needed it is declared first, so it outlives the tiles. The two tests
// without one never call setImage().
class IconDrawTest : public QObject
{
    Q_OBJECT
private slots:
    // The job's debug lines are checked here; their category is quiet by default.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("varotesk.jobs.debug=true")); }
    void buildsItsForm();
    void showsThumbnailAndName();
    void tilesKeepThumbnailsApart();
    void longNameIsElided();
    void signalsCarryPathAndName();
    void mouseOverShowsButtons();
    void thumbnailArguments();
    void percentInFolderName();
    void multiImageIconShowsFirstImage();
    void failedThumbnailShowsNothing();
};

void IconDrawTest::buildsItsForm()
{
    IconDraw tile;
    QCOMPARE(tile.objectName(), QStringLiteral("IconDrawClass"));
    QCOMPARE(tile.windowTitle(), QStringLiteral("IconDraw"));
    QCOMPARE(tile.minimumSize(), QSize(110, 110));
    QCOMPARE(tile.maximumSize(), QSize(110, 110));
    QVERIFY(tile.parent() == nullptr);
    QVERIFY(qobject_cast<IconShow *>(tile.centralWidget()));
    auto *stack = tile.findChild<QStackedWidget *>(QStringLiteral("stackedWidget"));
    QVERIFY(stack);
    // Page 1 is the resting view; page 0 comes up while the mouse is over the tile, see
    // mouseOverShowsButtons().
    QCOMPARE(stack->currentIndex(), 1);
    QCOMPARE(tile.findChild<QPushButton *>(QStringLiteral("pushButton"))->text(), QStringLiteral("导出"));
    QCOMPARE(tile.findChild<QPushButton *>(QStringLiteral("pushButton_2"))->text(), QStringLiteral("删除"));
    QCOMPARE(tile.findChild<QLabel *>(QStringLiteral("label_2"))->text(), QStringLiteral("nananananan"));
    // Stays empty until setImage() has run.
    QCOMPARE(tile.thumbnailFile(), QString());
}

void IconDrawTest::showsThumbnailAndName()
{
    RealConverter real;
    QTemporaryDir sources;
    QTemporaryDir work;
    const QString path = Fixtures::makeImage(QDir(sources.path()).filePath(QStringLiteral("red.png")), 300, 200,
                                             QColor(220, 30, 30));
    IconDraw tile;
    tile.setImage(QStringLiteral("red.png"), path, work.path());

    const QLabel *label = tile.findChild<QLabel *>(QStringLiteral("label"));
    // The source is 300 x 200, but the thumbnail is stretched to exactly 72 x 76 and does not keep
    // the proportions.
    QCOMPARE(label->pixmap(Qt::ReturnByValue).size(), QSize(72, 76));
    QVERIFY(near(centreColour(label), QColor(220, 30, 30)));
    QCOMPARE(tile.findChild<QLabel *>(QStringLiteral("label_2"))->text(), QStringLiteral("red.png"));
    QCOMPARE(QFileInfo(tile.thumbnailFile()).path(), work.path());
    QCOMPARE(QFileInfo(tile.thumbnailFile()).suffix(), QStringLiteral("png"));

    tile.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tile));
    // Screenshots are saved only when this variable names a folder; otherwise the test ends here.
    const QString shot = qEnvironmentVariable("VAROTESK_SCREENSHOT_DIR");
    if (!shot.isEmpty()) {
        tile.grab().save(QDir(shot).filePath(QStringLiteral("icondraw.png")));
        // A sent event brings up the hover view for the second picture without moving the real
        // pointer.
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(tile.centralWidget(), &enter);
        tile.grab().save(QDir(shot).filePath(QStringLiteral("icondraw-hover.png")));
    }
}

void IconDrawTest::tilesKeepThumbnailsApart()
{
    RealConverter real;
    QTemporaryDir sources;
    QTemporaryDir work;
    const QDir dir(sources.path());
    const QString red = Fixtures::makeImage(dir.filePath(QStringLiteral("a.png")), 40, 40, QColor(220, 30, 30));
    const QString blue = Fixtures::makeImage(dir.filePath(QStringLiteral("b.png")), 40, 40, QColor(30, 30, 220));

    // On the heap, so that it can be deleted while the second tile lives on.
    auto *first = new IconDraw;
    first->setImage(QStringLiteral("a.png"), red, work.path());
    IconDraw second;
    second.setImage(QStringLiteral("b.png"), blue, work.path());

    QVERIFY(first->thumbnailFile() != second.thumbnailFile());
    QVERIFY(near(centreColour(first->findChild<QLabel *>(QStringLiteral("label"))), QColor(220, 30, 30)));
    QVERIFY(near(centreColour(second.findChild<QLabel *>(QStringLiteral("label"))), QColor(30, 30, 220)));
    // Both tiles share one work folder, so their thumbnails need different names, or the later
    // would replace the earlier.
    QCOMPARE(filesIn(work.path()).size(), 2);

    const QString firstFile = first->thumbnailFile();
    delete first;
    QVERIFY(!QFile::exists(firstFile));
    // Deleting a tile may remove its own thumbnail only; the neighbour's file must keep its
    // content as well.
    QVERIFY(QFile::exists(second.thumbnailFile()));
    QVERIFY(near(QImage(second.thumbnailFile()).pixelColor(10, 10), QColor(30, 30, 220)));
}

void IconDrawTest::longNameIsElided()
{
    FakeConverter fake;
    QTemporaryDir work;
    const QString name = QStringLiteral("a-very-long-file-name-of-a-photo.jpeg");
    const QString path = Fixtures::makeImage(QDir(work.path()).filePath(name), 10, 10);
    IconDraw tile;
    tile.setImage(name, path, work.path());
    const QLabel *label = tile.findChild<QLabel *>(QStringLiteral("label_2"));
    QVERIFY2(label->text().endsWith(QChar(0x2026)), qPrintable(label->text()));
    // The ellipsis is one character, so chopped(1) leaves the kept part. It has to be the
    // beginning of the name, which means the text is cut at the end.
    QVERIFY(name.startsWith(label->text().chopped(1)));
    // The tile is 110 pixels wide, so the text has to stay within 100.
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= 100);
}

void IconDrawTest::signalsCarryPathAndName()
{
    FakeConverter fake;
    QTemporaryDir work;
    const QString path = Fixtures::makeImage(QDir(work.path()).filePath(QStringLiteral("pic.png")), 10, 10);
    IconDraw tile;
    tile.setImage(QStringLiteral("pic.png"), path, work.path());
    QSignalSpy push(&tile, &IconDraw::Push);
    QSignalSpy remove(&tile, &IconDraw::DeleteIcon);
    QSignalSpy chose(&tile, &IconDraw::Chose);
    // The signals carry the path first and the name second, the reverse of the order in
    // setImage().
    const QList<QVariant> expected{path, QStringLiteral("pic.png")};

    // click() works without a visible button, so the tile need not be shown or hovered yet.
    tile.findChild<QPushButton *>(QStringLiteral("pushButton"))->click();
    QCOMPARE(push.count(), 1);
    QCOMPARE(push.at(0), expected);

    tile.findChild<QPushButton *>(QStringLiteral("pushButton_2"))->click();
    QCOMPARE(remove.count(), 1);
    QCOMPARE(remove.at(0), expected);

    tile.show();
    // Simulated mouse clicks need a visible widget, so the tile is shown before them.
    QVERIFY(QTest::qWaitForWindowExposed(&tile));
    QTest::mouseClick(tile.centralWidget(), Qt::RightButton);
    QCOMPARE(chose.count(), 0);
    QTest::mouseClick(tile.centralWidget(), Qt::LeftButton);
    QCOMPARE(chose.count(), 1);
    QCOMPARE(chose.at(0), expected);
    // Choosing the tile must not set off export or removal as well; both counts stay at 1 from the
    // button clicks.
    QCOMPARE(push.count(), 1);
    QCOMPARE(remove.count(), 1);
}

void IconDrawTest::mouseOverShowsButtons()
{
    IconDraw tile;
    auto *stack = tile.findChild<QStackedWidget *>(QStringLiteral("stackedWidget"));
    QEvent enter(QEvent::Enter);
    // The enter and leave events go to the central widget, since that is where the tile notices
    // the mouse.
    QCoreApplication::sendEvent(tile.centralWidget(), &enter);
    QCOMPARE(stack->currentIndex(), 0);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(tile.centralWidget(), &leave);
    QCOMPARE(stack->currentIndex(), 1);
}

void IconDrawTest::thumbnailArguments()
{
    FakeConverter fake;
    QTemporaryDir work;
    const QString png = Fixtures::makeImage(QDir(work.path()).filePath(QStringLiteral("p.png")), 10, 10);
    const QString ico = Fixtures::makeImage(QDir(work.path()).filePath(QStringLiteral("i.ico")), 16, 16);
    IconDraw pngTile;
    pngTile.setImage(QStringLiteral("p.png"), png, work.path());
    IconDraw icoTile;
    icoTile.setImage(QStringLiteral("i.ico"), ico, work.path());
    // The converter is handed plain names in the folder; they reach the source and the thumbnail.
    QVERIFY(fake.handedOnlyPlainNames());
    // Gives an empty string for a file that does not exist, so both tiles must still be alive when
    // the thumbnail paths are resolved below.
    const auto canonical = [](const QString &path) { return QFileInfo(path).canonicalFilePath(); };
    // ImageMagick applies these in order: turn the picture upright, drop any canvas offset, then
    // scale. The "!" forces 72x76 whatever the proportions, and "[0]" takes the first image of the
    // icon.
    QCOMPARE(fake.resolvedRuns(),
             (QList<QStringList>{{canonical(png), "-auto-orient", "+repage", "-resize", "72x76!", canonical(pngTile.thumbnailFile())},
                                 {canonical(ico) + "[0]", "-auto-orient", "+repage", "-resize", "72x76!", canonical(icoTile.thumbnailFile())}}));
    // The thumbnail keeps the suffix of its source, here ico and in showsThumbnailAndName() png.
    QCOMPARE(QFileInfo(icoTile.thumbnailFile()).suffix(), QStringLiteral("ico"));
}

void IconDrawTest::percentInFolderName()
{
    RealConverter real;
    QTemporaryDir base;
    // ImageMagick replaces %d in an output name by an image number. A full path through this
    // folder would miss it, which is why the converter gets plain names.
    const QString folder = QDir(base.path()).filePath(QStringLiteral("thumbs%d"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = Fixtures::makeImage(QDir(base.path()).filePath(QStringLiteral("g.png")), 30, 30,
                                             QColor(30, 200, 30));
    IconDraw tile;
    tile.setImage(QStringLiteral("g.png"), path, folder);
    QVERIFY(near(centreColour(tile.findChild<QLabel *>(QStringLiteral("label"))), QColor(30, 200, 30)));
    QCOMPARE(filesIn(folder).size(), 1);
}

void IconDrawTest::multiImageIconShowsFirstImage()
{
    RealConverter real;
    QTemporaryDir sources;
    QTemporaryDir work;
    const QString source = Fixtures::makeImage(QDir(sources.path()).filePath(QStringLiteral("s.png")), 64, 64,
                                               QColor(220, 30, 30));
    const QString ico = makeMultiImageIcon(QDir(sources.path()).filePath(QStringLiteral("multi.ico")), source);
    QVERIFY(!ico.isEmpty());

    {
        IconDraw tile;
        tile.setImage(QStringLiteral("multi.ico"), ico, work.path());
        QVERIFY(near(centreColour(tile.findChild<QLabel *>(QStringLiteral("label"))), QColor(220, 30, 30)));
        // Exactly one file, and it is the one the tile knows; an extra file per image of the icon
        // would show up here.
        QCOMPARE(filesIn(work.path()), QStringList{QFileInfo(tile.thumbnailFile()).fileName()});
    }
    // The block above has destroyed the tile, so its thumbnail must be gone too.
    QCOMPARE(filesIn(work.path()), QStringList());
}

void IconDrawTest::failedThumbnailShowsNothing()
{
    FakeConverter fake;
    fake.failMode(QStringLiteral("convert: improper image header"));
    QTemporaryDir work;
    const QString bogus = Fixtures::makeBogusImage(QDir(work.path()).filePath(QStringLiteral("c.png")));
    // Has to be set up before setImage(), which runs the converter; a message that fails to come
    // fails the test.
    QTest::ignoreMessage(QtDebugMsg, "Image processing failed. Exit code: 1");
    QTest::ignoreMessage(QtDebugMsg, "Error details: convert: improper image header");
    {
        IconDraw tile;
        tile.setImage(QStringLiteral("c.png"), bogus, work.path());
        const QLabel *label = tile.findChild<QLabel *>(QStringLiteral("label"));
        // No picture is shown after a failure, but the name still is.
        QVERIFY(label->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(tile.findChild<QLabel *>(QStringLiteral("label_2"))->text(), QStringLiteral("c.png"));
    }
    // The bogus source lies in the work folder itself, so it is the one file that may remain.
    QCOMPARE(filesIn(work.path()), QStringList{QStringLiteral("c.png")});
}

// Widgets and pixmaps need a full QApplication, unlike the two other tests, which do without a
// GUI.
QTEST_MAIN(IconDrawTest)
#include "tst_icondraw.moc"
