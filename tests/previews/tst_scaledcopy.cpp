// The scaled copy of the current file that the previews share: made once per file and
// label size, made again when the file on disk changes, never kept from a failed run,
// and what is shown is what scaling anew would show.
#include "draw.h"
#include "ui_draw.h"

#include "fakeconverter.h"
#include "fixtures.h"
#include "scaledcopycache.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {
int runsWith(const QList<QStringList> &runs, const QString &option)
{
    int count = 0;
    for (const QStringList &run : runs)
        count += run.contains(option) ? 1 : 0;
    return count;
}

QImage shown(const draw &window)
{
    return window.ui->label->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_RGB32);
}

// Types text one character after another, as the line edit reports each keystroke.
void type(draw &window, const QString &text)
{
    for (int i = 1; i <= text.size(); ++i)
        window.ui->lineEdit->setText(text.left(i));
}
} // namespace

class ScaledCopyTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void keystrokesScaleThePictureOnce();
    void madeAgainForAnotherFileOrAChangedFile();
    void failedScalingIsNotKept();
    void previewsShowWhatScalingAnewShows_data();
    void previewsShowWhatScalingAnewShows();
    void changedFileOnDiskShows();

private:
    QTemporaryDir m_files;
    QTemporaryDir m_noFonts;
};

void ScaledCopyTest::initTestCase()
{
    QVERIFY(m_files.isValid());
    draw::setFontFoldersForTesting({m_noFonts.path()});
}

void ScaledCopyTest::keystrokesScaleThePictureOnce()
{
    const QString photo = Fixtures::makeImage(m_files.filePath(QStringLiteral("once.png")), 738, 280);
    FakeConverter fake;
    draw window;
    QVERIFY(window.addImageFile(photo, true));
    fake.clearRuns();
    window.ui->pushButton_5->click(); // the page's preview: the plain scaled copy
    type(window, QStringLiteral("版权 2026"));
    const QList<QStringList> runs = fake.runs();
    QCOMPARE(runsWith(runs, QStringLiteral("-resize")), 1);
    QCOMPARE(runsWith(runs, QStringLiteral("-annotate")), 7);
    // The scaling ran first; every text was drawn on a fresh copy of its result.
    QVERIFY(runs.first().contains(QStringLiteral("-resize")));

    // The beautify and picture previews of the same file start from the same copy.
    fake.clearRuns();
    window.ui->pushButton_4->click();
    window.ui->spinBox_3->setValue(60);
    window.ui->pushButton_5->click();
    window.ui->comboBox_8->setCurrentIndex(1);
    QCOMPARE(runsWith(fake.runs(), QStringLiteral("-resize")), 0);
    QVERIFY(runsWith(fake.runs(), QStringLiteral("-brightness-contrast")) >= 1);
}

void ScaledCopyTest::madeAgainForAnotherFileOrAChangedFile()
{
    const QString first = Fixtures::makeImage(m_files.filePath(QStringLiteral("first.png")), 738, 280);
    const QString second = Fixtures::makeImage(m_files.filePath(QStringLiteral("second.png")), 738, 280);
    FakeConverter fake;
    draw window;
    QVERIFY(window.addImageFile(first, true));
    QVERIFY(window.addImageFile(second, true));
    window.ui->pushButton_5->click();
    type(window, QStringLiteral("ab"));

    // Another file of the list.
    fake.clearRuns();
    window.onTableItemClicked(window.ui->tableWidget->item(0, 0));
    QCOMPARE(window.m_currentFile, first);
    QCOMPARE(runsWith(fake.runs(), QStringLiteral("-resize")), 1);
    fake.clearRuns();
    type(window, QStringLiteral("abc"));
    QCOMPARE(runsWith(fake.runs(), QStringLiteral("-resize")), 0);

    // The file rewritten on disk: same name, new picture.
    QTest::qWait(20);
    QVERIFY(!Fixtures::makeImage(first, 738, 280, Qt::blue).isEmpty());
    fake.clearRuns();
    window.ui->lineEdit->setText(QStringLiteral("abcd"));
    QCOMPARE(runsWith(fake.runs(), QStringLiteral("-resize")), 1);

    // The file gone: nothing kept stands in for it.
    QVERIFY(QFile::remove(first));
    fake.clearRuns();
    window.ui->lineEdit->setText(QStringLiteral("abcde"));
    QCOMPARE(runsWith(fake.runs(), QStringLiteral("-resize")), 0);
    QCOMPARE(runsWith(fake.runs(), QStringLiteral("-annotate")), 0);
}

void ScaledCopyTest::failedScalingIsNotKept()
{
    const QString photo = Fixtures::makeImage(m_files.filePath(QStringLiteral("fails.png")), 738, 280);
    FakeConverter fake;
    draw window;
    window.m_currentFile = photo;
    // An older preview of a file of the same name lies where the copy goes.
    const QString preview = window.previewFilePath(photo);
    QVERIFY(!Fixtures::makeImage(preview, 10, 10, Qt::green).isEmpty());

    fake.failOn(QStringLiteral("-resize"), QStringLiteral("convert: no resize today"));
    window.m_text = QStringLiteral("x");
    window.previewTextWatermark();
    QCOMPARE(QImage(preview).size(), QSize(10, 10));

    fake.copyMode();
    fake.clearRuns();
    window.previewTextWatermark();
    QCOMPARE(runsWith(fake.runs(), QStringLiteral("-resize")), 1);
}

void ScaledCopyTest::previewsShowWhatScalingAnewShows_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("text, jpeg") << "text.jpg";
    QTest::newRow("text, png") << "text.png";
    QTest::newRow("beautify after text") << "beautify.jpg";
    QTest::newRow("picture after text") << "picture.png";
}

void ScaledCopyTest::previewsShowWhatScalingAnewShows()
{
    QFETCH(QString, kind);
    if (!RealConverter::available())
        QSKIP("ImageMagick's converter is not installed");
    const QString photo =
        Fixtures::makePhotoLike(m_files.filePath(QStringLiteral("same.") + kind.section('.', 1)), 1600, 1000, 5);
    const QString logo = Fixtures::makePhotoLike(m_files.filePath(QStringLiteral("logo.png")), 300, 150, 9);
    RealConverter real;

    const auto prepare = [&](draw &window) {
        QVERIFY(window.addImageFile(photo, true));
        window.ui->pushButton_5->click();
        window.ui->spinBox_9->setValue(120);
        window.ui->lineEdit_2->setText(logo);
        window.m_brightness = QStringLiteral("20");
        window.m_colorMode = QStringLiteral("Rec709Luma");
    };
    const auto finalPreview = [&](draw &window) {
        if (kind.startsWith(QLatin1String("beautify")))
            window.previewBeautify();
        else if (kind.startsWith(QLatin1String("picture")))
            window.previewImageWatermark();
        else
            window.previewTextWatermark();
    };

    // Kept: several keystrokes, then the preview from the kept copy.
    draw kept;
    prepare(kept);
    type(kept, QStringLiteral("水印 Zo"));
    finalPreview(kept);

    // Anew: the same options in a window that scales the picture for this preview.
    draw anew;
    prepare(anew);
    anew.m_scaledCopies->clear();
    anew.m_text = QStringLiteral("水印 Zo");
    finalPreview(anew);

    QVERIFY(!shown(kept).isNull());
    QCOMPARE(shown(kept), shown(anew));
}

void ScaledCopyTest::changedFileOnDiskShows()
{
    if (!RealConverter::available())
        QSKIP("ImageMagick's converter is not installed");
    const QString photo = Fixtures::makeImage(m_files.filePath(QStringLiteral("colour.png")), 800, 400, Qt::red);
    RealConverter real;
    draw window;
    QVERIFY(window.addImageFile(photo, true));
    window.ui->pushButton_5->click();
    window.ui->lineEdit->setText(QStringLiteral("a"));
    // Away from the text, which starts at the top left.
    const auto corner = [&window] {
        const QImage image = shown(window);
        return image.pixelColor(image.width() - 3, image.height() - 3);
    };
    QCOMPARE(corner(), QColor(Qt::red));

    QTest::qWait(20);
    QVERIFY(!Fixtures::makeImage(photo, 800, 400, Qt::blue).isEmpty());
    window.ui->lineEdit->setText(QStringLiteral("ab"));
    QCOMPARE(corner(), QColor(Qt::blue));
}

QTEST_MAIN(ScaledCopyTest)
#include "tst_scaledcopy.moc"
