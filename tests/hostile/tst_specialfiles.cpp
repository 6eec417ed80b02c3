// Files that are no regular files (here a FIFO, whose open waits for a writer) named like
// pictures: the window refuses them from the file chooser, a drop and a chosen folder,
// and no job, estimate, sample, thumbnail, preview or transparency check waits in one,
// nor does a drop or the chooser on the picture-with-words page; a picture swapped for a
// FIFO after it was listed is refused the same way by every reader. A link to a regular
// picture is still a picture.
#include "draw.h"
#include "ui_draw.h"

#include "../imagejobs/jobtestsupport.h"
#include "../mainwindow/droppabledraw.h"
#include "dialogseam.h"
#include "fifowatch.h"
#include "firstimage.h"
#include "fixtures.h"
#include "hostilejobs.h"
#include "icondraw.h"
#include "imageandword.h"
#include "imagefiletexts.h"
#include "compressedsize.h"
#include "mythread.h"
#include "noticewindows.h"
#include "pixellimits.h"
#include "recordcachename.h"
#include "regularfile.h"
#include "watermarkarguments.h"
#include "whitebackground.h"

#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>


// Each slot puts a FIFO where a picture is expected, lets the readers run, and asks
// FifoWatch::readerWaited() last. The FIFO is there from the start, replaces a listed picture
// between two calls, or is swapped in by the open hook while a reader is already at work. A real
// picture often follows, to show that the refusal left the window or page usable.
class SpecialFilesTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void windowRefusesAFifo_data();
    void windowRefusesAFifo();
    void linkToAPictureIsListed();
    void fifoDroppedOnThePictureWordsPageIsLeftAlone();
    void fifoChosenOnThePictureWordsPageIsRefused();
    void jobStepsRefuseAFifo_data();
    void jobStepsRefuseAFifo();
    void estimateSampleAndThumbnailLeaveAFifoAlone();
    void readersRefuseAListedPictureSwappedForAFifo();
    void readersRefuseAFifoSwappedInJustBeforeTheOpen_data();
    void readersRefuseAFifoSwappedInJustBeforeTheOpen();
    void jobStepsRefuseAFifoSwappedInJustBeforeTheOpen_data();
    void jobStepsRefuseAFifoSwappedInJustBeforeTheOpen();
    void cleanup();

private:
    // The next open of path finds a FIFO in the picture's place, put there after every
    // check the caller made by name.
    void swapForAFifoBeforeItsOpen(const QString &path);

    // Made anew by init() for each data row, so names such as pipe.png can be used again without
    // meeting a leftover.
    std::unique_ptr<QTemporaryDir> m_files;
    // Null until the hook has made its swap. It serves as the hook's once-only flag, as proof that
    // a reader came through the guarded open, and as the watch on the FIFO.
    std::unique_ptr<FifoWatch> m_swapped;
    QString path(const QString &name) const { return m_files->filePath(name); }
};

// Qt Test calls this before each slot and each data row; when the check here fails, the slot is
// not run, so path() has a valid folder to work in.
void SpecialFilesTest::init()
{
    m_files = std::make_unique<QTemporaryDir>();
    QVERIFY(m_files->isValid());
}

void SpecialFilesTest::cleanup()
{
    // Runs after failed slots too, which matters because a failing QVERIFY returns early. The hook
    // holds this object and outlives the slot, so it is taken away before the FIFO it made is
    // dropped.
    Platform::setBeforeOpenForTesting(nullptr);
    m_swapped.reset();
}

void SpecialFilesTest::swapForAFifoBeforeItsOpen(const QString &target)
{
    // The target is captured by value, since the hook is called long after this function has
    // returned.
    Platform::setBeforeOpenForTesting([this, target](const QString &opened) {
        // Opens of other files pass untouched, and so does a second open of the target: by then
        // the FIFO is in place, and removing it would destroy what is being watched.
        if (opened != target || m_swapped)
            return;
        // The picture has to go first, because a FIFO cannot be made at a name that is taken.
        QFile::remove(target);
        m_swapped = std::make_unique<FifoWatch>(target);
    });
}

void SpecialFilesTest::windowRefusesAFifo_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<bool>("throughLink");
    // Three routes, each with the FIFO's own name and with a symbolic link to it, give six rows.
    // The route text is also what the slot branches on, so both places must change together.
    for (const char *route : {"chosen", "dropped", "in a chosen folder"}) {
        QTest::addRow("%s", route) << route << false;
        QTest::addRow("%s through a link", route) << route << true;
    }
}

void SpecialFilesTest::windowRefusesAFifo()
{
    QFETCH(QString, route);
    QFETCH(bool, throughLink);
    // The folder comes first because the FIFO, the link and the real picture all lie in it.
    QDir().mkpath(path(QStringLiteral("folder")));
    FifoWatch fifo(path(QStringLiteral("folder/pipe.jpg")));
    QVERIFY(fifo.made());
    QString special = path(QStringLiteral("folder/pipe.jpg"));
    if (throughLink) {
        // The link has a picture's name of its own, so a check that looks only at the name would
        // let it through. In the folder route the pipe and the link then both lie beside real.png,
        // and the list must still end with one entry.
        special = path(QStringLiteral("folder/link.png"));
        QVERIFY(QFile::link(path(QStringLiteral("folder/pipe.jpg")), special));
    }
    const QString picture = Fixtures::makeImage(path(QStringLiteral("folder/real.png")), 24, 16);
    QVERIFY(!picture.isEmpty());

    DroppableDraw window;
    window.show();
    if (route == QLatin1String("in a chosen folder")) {
        // The answer must be set before the call that would open the dialog; the other chooser
        // calls in these tests keep the same order.
        DialogSeam::presetAnswer(path(QStringLiteral("folder")));
        window.dealFolder();
        // The folder is read by a thread, so the count is final only once m_importThread is clear.
        // A thread stuck in the FIFO's open would not get there and would run into the 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!window.m_importThread, 20000);
        // Skipped without a word; the picture beside it is listed.
        QVERIFY(!window.m_errorImage->isVisible());
    } else {
        if (route == QLatin1String("chosen")) {
            DialogSeam::presetAnswer(special);
            window.dealAddFile();
        } else {
            window.dropPaths({special});
        }
        // For a single file the refusal is spoken: nothing is listed and the import notice is up,
        // unlike in the folder route.
        QCOMPARE(window.m_fileCount, 0);
        QVERIFY(window.m_errorImage->isVisible());
        QCOMPARE(window.m_errorImage->ui.label_3->text(), QStringLiteral("导入失败!"));
        // Hidden by hand, so the notice from the refused file is out of the way when the good one
        // is added.
        window.m_errorImage->hide();
        // The window is free for the next file.
        if (route == QLatin1String("chosen")) {
            DialogSeam::presetAnswer(picture);
            window.dealAddFile();
        } else {
            window.dropPaths({picture});
        }
    }
    // All routes meet here with the same result: one record and one table row, both for real.png.
    QCOMPARE(window.m_fileCount, 1);
    QCOMPARE(window.ui->tableWidget->rowCount(), 1);
    QCOMPARE(window.m_fileRecords.value(0).path, QFileInfo(picture).absoluteFilePath());
    // Asked after the last reader has run, so that a wait in an earlier step counts too.
    QVERIFY2(!fifo.readerWaited(), "a reader waited in the FIFO's open");
}

// The counterpart to the refusals: a check that turned away every link would pass the FIFO rows
// and fail here.
void SpecialFilesTest::linkToAPictureIsListed()
{
    const QString picture = Fixtures::makeImage(path(QStringLiteral("real.png")), 30, 20);
    const QString link = path(QStringLiteral("link.png"));
    QVERIFY(QFile::link(picture, link));
    draw window;
    DialogSeam::presetAnswer(link);
    window.dealAddFile();
    QCOMPARE(window.m_fileCount, 1);
    // Width and height come from the file behind the link, made 30 by 20, so the link was followed
    // and not merely listed.
    QCOMPARE(window.m_fileRecords.value(0).dimensions, QStringLiteral("30*20"));
    QVERIFY(!window.m_errorImage->isVisible());
}

void SpecialFilesTest::fifoDroppedOnThePictureWordsPageIsLeftAlone()
{
    FifoWatch fifo(path(QStringLiteral("pipe.png")));
    QVERIFY(fifo.made());
    const QString picture = Fixtures::makeImage(path(QStringLiteral("real.png")), 300, 200);
    DroppableDraw window;
    window.ui->pushButton_39->click(); // the picture-with-words page
    // Makes sure the click has really changed the page; otherwise the drop would go to the import
    // list and the checks below would test the wrong thing.
    QCOMPARE(window.m_pageIndex, 7);
    window.dropPaths({path(QStringLiteral("pipe.png"))});
    QVERIFY(window.m_imageAndWord->ui.label_4->text().isEmpty());
    // On this page the refusal shows in the page's own notice, with another text than the import
    // list uses.
    QCOMPARE(window.m_imageAndWord->m_notice->ui.label_3->text(), QStringLiteral("格式错误!"));
    window.m_imageAndWord->m_notice->hide();
    window.dropPaths({picture});
    // The good picture ends up as the page's choice, so the refused drop has not blocked the next
    // one.
    QCOMPARE(window.m_imageAndWord->m_chosenPath, picture);
    QVERIFY2(!fifo.readerWaited(), "a reader waited in the FIFO's open");
}

// The page's own chooser hands its choice to setChosenImage.
void SpecialFilesTest::fifoChosenOnThePictureWordsPageIsRefused()
{
    FifoWatch fifo(path(QStringLiteral("pipe.png")));
    QVERIFY(fifo.made());
    const QString picture = Fixtures::makeImage(path(QStringLiteral("real.png")), 300, 200);
    draw window;
    ImageAndWord *page = window.m_imageAndWord;
    page->setChosenImage(path(QStringLiteral("pipe.png")));
    QVERIFY(page->m_notice->isVisible());
    QCOMPARE(page->m_notice->ui.label_3->text(), QStringLiteral("格式错误!"));
    QVERIFY(page->ui.label_4->text().isEmpty());
    page->m_notice->hide();
    // The same page object is used again, to show that a refusal leaves no state behind that stops
    // a later choice.
    page->setChosenImage(picture);
    QCOMPARE(page->m_chosenPath, picture);
    QVERIFY2(!fifo.readerWaited(), "a reader waited in the FIFO's open");
}

void SpecialFilesTest::jobStepsRefuseAFifo_data()
{
    QTest::addColumn<Step>("step");
    // Rows come from everyStep(), so a step added there is tested here without a change to this
    // file.
    for (Step step : everyStep())
        QTest::newRow(stepLabel(step)) << step;
}

void SpecialFilesTest::jobStepsRefuseAFifo()
{
    QFETCH(Step, step);
    JobRoot root;
    FifoWatch fifo(root.source(QStringLiteral("pipe.png")));
    QVERIFY(fifo.made());
    // A regular picture handed to jobFor() beside the source, so that the FIFO is the only input
    // that can make the step fail.
    const QString picture = Fixtures::makeImage(root.source(QStringLiteral("mark.png")), 8, 8);
    const JobOutcome outcome = runOne(jobFor(step, root, root.source(QStringLiteral("pipe.png")), picture),
                                      root.source(QStringLiteral("pipe.png")));
    // A refused source must not end the job silently: it still signals its end once and counts one
    // failure. JobOutcome starts failed at -1, so the 1 below can only come from the signal.
    QCOMPARE(outcome.finishedCount, 1);
    QCOMPARE(outcome.failed, 1);
    QVERIFY2(!fifo.readerWaited(), "a reader waited in the FIFO's open");
}

void SpecialFilesTest::estimateSampleAndThumbnailLeaveAFifoAlone()
{
    FifoWatch fifo(path(QStringLiteral("pipe.png")));
    QVERIFY(fifo.made());
    const QString special = path(QStringLiteral("pipe.png"));
    const QString picture = Fixtures::makeImage(path(QStringLiteral("real.png")), 16, 16);

    // Each reader has its own way to say that there is no picture: no transparency, the unchanged
    // path in place of an opaque copy, and an empty size text.
    QVERIFY(!headerAllowsTransparency(special));
    QCOMPARE(OpaqueInput(special, m_files->path()).path(), special);
    QVERIFY(sampleCompressedSize(special, 50).isEmpty());

    IconDraw tile;
    // Nothing is asked of the tile itself; the call has to return, and the readerWaited() check at
    // the end covers it.
    tile.setImage(QStringLiteral("pipe.png"), special, m_files->path());

    QTemporaryDir work;
    MyThread estimate;
    QStringList reports;
    // The direct connection runs the lambda in the emitting thread. The test thread blocks in
    // wait() and turns no event loop, so queued reports would still be undelivered when they are
    // counted. The list needs no lock because it is read only after wait() has returned.
    QObject::connect(&estimate, &MyThread::SendSize, &estimate,
                     [&](const QString &size, const QString &from) { reports << from + QLatin1Char('=') + size; },
                     Qt::DirectConnection);
    // The FIFO comes first on purpose: a report for the picture after it shows that the estimate
    // went on.
    estimate.setParameters({special, picture}, estimateQualityText(50), work.path());
    estimate.setKeepRunning(true);
    estimate.start();
    QVERIFY(estimate.wait(60000));
    QCOMPARE(reports.size(), 2);
    // The refused file still gets a report, with the size text 1, so two paths give two reports in
    // the order they were handed over.
    QCOMPARE(reports.at(0), special + QStringLiteral("=1"));
    QVERIFY(reports.at(1).startsWith(picture + QLatin1Char('=')));
    QVERIFY2(!fifo.readerWaited(), "a reader waited in the FIFO's open");
}

// The list accepted a real picture; then a FIFO takes its name. Every reader that comes
// back to the listed path (previews of each page, the original, thumbnails, the size
// sample, the picture-with-words page, the checks before the converter) finds no
// picture there and goes on.
void SpecialFilesTest::readersRefuseAListedPictureSwappedForAFifo()
{
    // The listed file has to be a good picture at first, since the window would otherwise refuse
    // it and there would be no record to come back to.
    const QString listed = Fixtures::makePhotoLike(path(QStringLiteral("photo.jpg")), 64, 48);
    const QString other = Fixtures::makeImage(path(QStringLiteral("other.png")), 32, 32);
    QVERIFY(!listed.isEmpty() && !other.isEmpty());
    DroppableDraw window;
    window.show();
    for (const QString &picture : {listed, other}) {
        DialogSeam::presetAnswer(picture);
        window.dealAddFile();
    }
    // Both records, with the size 64*48, exist before the swap. What follows therefore tests later
    // reads of a known path, not the import check.
    QCOMPARE(window.m_fileCount, 2);
    QCOMPARE(window.m_fileRecords.value(0).dimensions, QStringLiteral("64*48"));

    QVERIFY(QFile::remove(listed));
    FifoWatch fifo(listed);
    QVERIFY(fifo.made());

    // Each page's preview of it, chosen from its tile, then the original.
    for (int page = 0; page <= 5; ++page) {
        // Set directly, so that one loop takes the same tile through pages 0 to 5. The index stays
        // at 5 afterwards, which the watermark steps below build on.
        window.m_pageIndex = page;
        window.dealIconChose(listed, QStringLiteral("photo.jpg"));
    }
    window.ui->stackedWidget_5->setCurrentIndex(1);
    // First the FIFO is the file being marked and the watermark picture is good; further down the
    // two change places, so each of the two reads meets the FIFO once.
    window.ui->lineEdit_2->setText(other);
    window.dealIconChose(listed, QStringLiteral("photo.jpg"));
    window.dealOriginal(1);
    window.dealOriginal(0);
    // It as the watermark picture on the other file.
    window.ui->lineEdit_2->setText(listed);
    window.dealIconChose(other, QStringLiteral("other.png"));
    // Thumbnails made anew, and the size sample.
    window.clearThumbnailGrid();
    window.fillThumbnailGrid();
    // The tile of the swapped file stays in the grid: the record is kept even though its picture
    // can no longer be read.
    QCOMPARE(window.m_grid->count(), 2);
    window.sampleCompressedSize(listed);
    // The picture-with-words page.
    window.m_imageAndWord->setChosenImage(listed);
    QCOMPARE(window.m_imageAndWord->m_notice->ui.label_3->text(), QStringLiteral("格式错误!"));
    window.m_imageAndWord->m_notice->hide();

    // The readers themselves.
    QVERIFY(!Platform::openRegularFile(listed));
    QVERIFY(!Platform::copyRegularFile(listed, path(QStringLiteral("copy.jpg"))));
    // Each reader refuses in its own type: an invalid size, a null image, false or an empty text.
    // Callers have to test for that value, as no error is thrown.
    QVERIFY(!uprightSize(listed).isValid());
    QVERIFY(!fitsPixelLimits(listed));
    QVERIFY(loadWithinPixelLimits(listed).isNull());
    QVERIFY(!headerAllowsTransparency(listed));
    QVERIFY(!mayHoldSeveralImages(listed));
    QVERIFY(imageDimensionsText(listed).isEmpty());
    QVERIFY(recordTypeName(listed).isEmpty());
    QVERIFY(!WatermarkArguments::isReadablePicture(listed));
    QVERIFY(window.readImageSize(listed).isEmpty());

    QVERIFY2(!fifo.readerWaited(), "a reader waited in the FIFO's open");
}

void SpecialFilesTest::readersRefuseAFifoSwappedInJustBeforeTheOpen_data()
{
    QTest::addColumn<QString>("reader");
    // The names are matched word for word in the slot. A name without a branch there would leave
    // the picture unopened, so m_swapped stays null and the row fails instead of passing untested.
    for (const char *reader : {"pixel limits", "decode", "header size", "transparency", "first image", "import size",
                               "record type", "watermark picture", "copy", "single-file add", "preview",
                               "icon's watermark preview", "picture-with-words page"})
        QTest::newRow(reader) << reader;
}

void SpecialFilesTest::readersRefuseAFifoSwappedInJustBeforeTheOpen()
{
    QFETCH(QString, reader);
    const bool icon = reader == QLatin1String("icon's watermark preview");
    // The icon row needs a real .ico file, because only an icon goes through the PNG copy that
    // this row looks for.
    const QString picture = icon ? Fixtures::makeImage(path(QStringLiteral("photo.ico")), 32, 32)
                                 : Fixtures::makePhotoLike(path(QStringLiteral("photo.png")), 300, 200);
    QVERIFY(!picture.isEmpty());
    // Stays null in the rows that call a plain function; a new branch that uses the window must
    // also be added to the condition below.
    std::unique_ptr<DroppableDraw> window;
    if (reader == QLatin1String("single-file add") || reader == QLatin1String("preview") || icon
        || reader == QLatin1String("picture-with-words page")) {
        window = std::make_unique<DroppableDraw>();
        window->show();
    }
    // Armed only after the picture is written and the window is up, so that the first open of the
    // picture after this is the one made by the reader under test.
    swapForAFifoBeforeItsOpen(picture);

    bool refused = false;
    if (reader == QLatin1String("pixel limits")) {
        refused = !fitsPixelLimits(picture);
    } else if (reader == QLatin1String("decode")) {
        refused = loadWithinPixelLimits(picture).isNull();
    } else if (reader == QLatin1String("header size")) {
        refused = !uprightSize(picture).isValid();
    } else if (reader == QLatin1String("transparency")) {
        refused = !headerAllowsTransparency(picture);
    } else if (reader == QLatin1String("first image")) {
        refused = !mayHoldSeveralImages(picture);
    } else if (reader == QLatin1String("import size")) {
        refused = imageDimensionsText(picture).isEmpty();
    } else if (reader == QLatin1String("record type")) {
        refused = recordTypeName(picture).isEmpty();
    } else if (reader == QLatin1String("watermark picture")) {
        refused = !WatermarkArguments::isReadablePicture(picture);
    } else if (reader == QLatin1String("copy")) {
        refused = !Platform::copyRegularFile(picture, path(QStringLiteral("copy.png")));
    } else if (reader == QLatin1String("single-file add")) {
        DialogSeam::presetAnswer(picture);
        window->dealAddFile();
        // Both halves are needed: an empty list alone would also fit a file that was dropped
        // without telling the user.
        refused = window->m_fileCount == 0
            && window->m_errorImage->ui.label_3->text() == QStringLiteral("导入失败!");
    } else if (reader == QLatin1String("preview")) {
        window->showScaledPixmap(window->ui->label, picture);
        // The label gives back a null pixmap when none was set, so a preview drawn from the
        // picture would show up here.
        refused = window->ui->label->pixmap(Qt::ReturnByValue).isNull();
    } else if (icon) {
        // The watermark previews draw on a PNG copy of an icon, made by the converter.
        window->m_currentFile = picture;
        window->previewTextWatermark();
        // The converter's copy would be 1.png in the window's temporary folder; its absence shows
        // that the icon was refused before conversion.
        refused = !QFile::exists(window->m_tempDir + QStringLiteral("/1.png"));
    } else if (reader == QLatin1String("picture-with-words page")) {
        window->m_imageAndWord->setChosenImage(picture);
        refused = window->m_imageAndWord->m_chosenPath.isEmpty()
            && window->m_imageAndWord->m_notice->ui.label_3->text() == QStringLiteral("格式错误!");
    }
    // Must stand before the readerWaited() check, which uses the pointer. It also catches a reader
    // that answers with a refusal without ever having opened the file.
    QVERIFY2(m_swapped, "the reader did not open the picture through the guarded open");
    QVERIFY(refused);
    QVERIFY2(!m_swapped->readerWaited(), "a reader waited in the FIFO's open");
}

void SpecialFilesTest::jobStepsRefuseAFifoSwappedInJustBeforeTheOpen_data()
{
    QTest::addColumn<Step>("step");
    QTest::addColumn<int>("level");
    for (Step step : everyStep())
        QTest::newRow(stepLabel(step)) << step << 50;
    // At level 0 compression copies the file and does not convert it, which is another way of
    // reading the source and so needs a row of its own.
    QTest::newRow("compress, level 0 copy") << Step::Compress << 0;
}

void SpecialFilesTest::jobStepsRefuseAFifoSwappedInJustBeforeTheOpen()
{
    QFETCH(Step, step);
    QFETCH(int, level);
    JobRoot root;
    const QString source = Fixtures::makePhotoLike(root.source(QStringLiteral("photo.png")), 64, 48);
    const QString picture = Fixtures::makeImage(root.source(QStringLiteral("mark.png")), 8, 8);
    ImageJobParameters job = jobFor(step, root, source, picture);
    // Only Compress takes the level from the row: 0 in the extra row, 50 in its ordinary one. The
    // other steps keep what jobFor() chose.
    job.compressLevel = step == Step::Compress ? level : job.compressLevel;
    // Armed after both pictures exist and just before the run, so the source is still a regular
    // file when the job is set up.
    swapForAFifoBeforeItsOpen(source);
    const JobOutcome outcome = runOne(job, source);
    // Checked first because the last line uses the pointer, and because a job that failed for some
    // other reason would also report one failure.
    QVERIFY2(m_swapped, "the job did not open its source through the guarded open");
    QCOMPARE(outcome.finishedCount, 1);
    QCOMPARE(outcome.failed, 1);
    QVERIFY2(!m_swapped->readerWaited(), "a reader waited in the FIFO's open");
}

// The windows and tiles need a full QApplication, which this macro provides when the widgets
// module is in use.
QTEST_MAIN(SpecialFilesTest)
#include "tst_specialfiles.moc"
