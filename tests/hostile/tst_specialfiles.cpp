// Files that are no regular files (here a FIFO, whose open waits for a writer) named like
// pictures: the window refuses them from the file chooser, a drop and a chosen folder
// without opening them, and no job, estimate, sample, thumbnail or transparency check
// opens one either, nor does a drop or the chooser on the picture-with-words page. A link
// to a regular picture is still a picture.
#include "draw.h"
#include "ui_draw.h"

#include "../imagejobs/jobtestsupport.h"
#include "../mainwindow/droppabledraw.h"
#include "dialogseam.h"
#include "fixtures.h"
#include "hostilejobs.h"
#include "icondraw.h"
#include "imageandword.h"
#include "compressedsize.h"
#include "mythread.h"
#include "noticewindows.h"
#include "whitebackground.h"

#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A FIFO, and a watch that notices anything opening it for reading: such an open waits
// for a writer, so the watch plays the writer, records the open and lets the reader go
// on (it then reads an empty file) instead of leaving the test hanging.
class FifoWatch
{
public:
    explicit FifoWatch(const QString &path)
        : m_path(path)
    {
        m_made = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
        m_thread = std::thread([this] { watch(); });
    }
    ~FifoWatch()
    {
        m_stop = true;
        m_thread.join();
    }
    FifoWatch(const FifoWatch &) = delete;
    FifoWatch &operator=(const FifoWatch &) = delete;

    bool made() const { return m_made; }
    bool wasOpened() const { return m_opened.load(); }

private:
    void watch()
    {
        const QByteArray name = QFile::encodeName(m_path);
        while (!m_stop.load()) {
            // A non-blocking open for writing succeeds only while a reader waits.
            const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                m_opened = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    QString m_path;
    bool m_made = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_opened{false};
    std::thread m_thread;
};

} // namespace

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

private:
    std::unique_ptr<QTemporaryDir> m_files;
    QString path(const QString &name) const { return m_files->filePath(name); }
};

void SpecialFilesTest::init()
{
    m_files = std::make_unique<QTemporaryDir>();
    QVERIFY(m_files->isValid());
}

void SpecialFilesTest::windowRefusesAFifo_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<bool>("throughLink");
    for (const char *route : {"chosen", "dropped", "in a chosen folder"}) {
        QTest::addRow("%s", route) << route << false;
        QTest::addRow("%s through a link", route) << route << true;
    }
}

void SpecialFilesTest::windowRefusesAFifo()
{
    QFETCH(QString, route);
    QFETCH(bool, throughLink);
    QDir().mkpath(path(QStringLiteral("folder")));
    FifoWatch fifo(path(QStringLiteral("folder/pipe.jpg")));
    QVERIFY(fifo.made());
    QString special = path(QStringLiteral("folder/pipe.jpg"));
    if (throughLink) {
        special = path(QStringLiteral("folder/link.png"));
        QVERIFY(QFile::link(path(QStringLiteral("folder/pipe.jpg")), special));
    }
    const QString picture = Fixtures::makeImage(path(QStringLiteral("folder/real.png")), 24, 16);
    QVERIFY(!picture.isEmpty());

    DroppableDraw window;
    window.show();
    if (route == QLatin1String("in a chosen folder")) {
        DialogSeam::presetAnswer(path(QStringLiteral("folder")));
        window.dealFolder();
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
        QCOMPARE(window.m_fileCount, 0);
        QVERIFY(window.m_errorImage->isVisible());
        QCOMPARE(window.m_errorImage->ui.label_3->text(), QStringLiteral("导入失败!"));
        window.m_errorImage->hide();
        // The window is free for the next file.
        if (route == QLatin1String("chosen")) {
            DialogSeam::presetAnswer(picture);
            window.dealAddFile();
        } else {
            window.dropPaths({picture});
        }
    }
    QCOMPARE(window.m_fileCount, 1);
    QCOMPARE(window.ui->tableWidget->rowCount(), 1);
    QCOMPARE(window.m_fileRecords.value(0).path, QFileInfo(picture).absoluteFilePath());
    QVERIFY2(!fifo.wasOpened(), "the FIFO was opened");
}

void SpecialFilesTest::linkToAPictureIsListed()
{
    const QString picture = Fixtures::makeImage(path(QStringLiteral("real.png")), 30, 20);
    const QString link = path(QStringLiteral("link.png"));
    QVERIFY(QFile::link(picture, link));
    draw window;
    DialogSeam::presetAnswer(link);
    window.dealAddFile();
    QCOMPARE(window.m_fileCount, 1);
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
    QCOMPARE(window.m_pageIndex, 7);
    window.dropPaths({path(QStringLiteral("pipe.png"))});
    QVERIFY(window.m_imageAndWord->ui.label_4->text().isEmpty());
    QCOMPARE(window.m_imageAndWord->m_notice->ui.label_3->text(), QStringLiteral("格式错误!"));
    window.m_imageAndWord->m_notice->hide();
    window.dropPaths({picture});
    QCOMPARE(window.m_imageAndWord->m_chosenPath, picture);
    QVERIFY2(!fifo.wasOpened(), "the FIFO was opened");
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
    page->setChosenImage(picture);
    QCOMPARE(page->m_chosenPath, picture);
    QVERIFY2(!fifo.wasOpened(), "the FIFO was opened");
}

void SpecialFilesTest::jobStepsRefuseAFifo_data()
{
    QTest::addColumn<Step>("step");
    for (Step step : everyStep())
        QTest::newRow(stepLabel(step)) << step;
}

void SpecialFilesTest::jobStepsRefuseAFifo()
{
    QFETCH(Step, step);
    JobRoot root;
    FifoWatch fifo(root.source(QStringLiteral("pipe.png")));
    QVERIFY(fifo.made());
    const QString picture = Fixtures::makeImage(root.source(QStringLiteral("mark.png")), 8, 8);
    const JobOutcome outcome = runOne(jobFor(step, root, root.source(QStringLiteral("pipe.png")), picture),
                                      root.source(QStringLiteral("pipe.png")));
    QCOMPARE(outcome.finishedCount, 1);
    QCOMPARE(outcome.failed, 1);
    QVERIFY2(!fifo.wasOpened(), "the FIFO was opened");
}

void SpecialFilesTest::estimateSampleAndThumbnailLeaveAFifoAlone()
{
    FifoWatch fifo(path(QStringLiteral("pipe.png")));
    QVERIFY(fifo.made());
    const QString special = path(QStringLiteral("pipe.png"));
    const QString picture = Fixtures::makeImage(path(QStringLiteral("real.png")), 16, 16);

    QVERIFY(!headerAllowsTransparency(special));
    QCOMPARE(OpaqueInput(special, m_files->path()).path(), special);
    QVERIFY(sampleCompressedSize(special, 50).isEmpty());

    IconDraw tile;
    tile.setImage(QStringLiteral("pipe.png"), special, m_files->path());

    QTemporaryDir work;
    MyThread estimate;
    QStringList reports;
    QObject::connect(&estimate, &MyThread::SendSize, &estimate,
                     [&](const QString &size, const QString &from) { reports << from + QLatin1Char('=') + size; },
                     Qt::DirectConnection);
    estimate.setParameters({special, picture}, estimateQualityText(50), work.path());
    estimate.setKeepRunning(true);
    estimate.start();
    QVERIFY(estimate.wait(60000));
    QCOMPARE(reports.size(), 2);
    QCOMPARE(reports.at(0), special + QStringLiteral("=1"));
    QVERIFY(reports.at(1).startsWith(picture + QLatin1Char('=')));
    QVERIFY2(!fifo.wasOpened(), "the FIFO was opened");
}

QTEST_MAIN(SpecialFilesTest)
#include "tst_specialfiles.moc"
