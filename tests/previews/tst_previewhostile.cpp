// Live previews, thumbnails and size samples on hostile files with the real converter:
// names the converter would read as patterns show their own picture, and a picture whose
// header claims a huge size is never decoded.
#include "draw.h"
#include "ui_draw.h"

#include "../hostile/pixelbombs.h"
#include "compressedsize.h"
#include "dialogseam.h"
#include "fakeconverter.h"
#include "fixtures.h"
#include "icondraw.h"
#include "noticewindows.h"
#include "peakmemory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

namespace {
// Red and green tell these two colours apart: they differ by 190 and 160, far beyond the 40 that
// near() allows. Blue is 30 in both.
const QColor kOwn(30, 190, 60);
const QColor kDecoy(220, 30, 30);

// Samples the middle pixel, which the small marks placed in the top left corner don't reach. With
// nothing shown it returns an invalid colour, which near() rejects.
QColor shownCentre(const QLabel *label)
{
    const QImage image = label->pixmap(Qt::ReturnByValue).toImage();
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

bool near(const QColor &a, const QColor &b)
{
    // The validity test comes first because an invalid colour reads as 0, 0, 0 and could otherwise
    // pass for a dark one. The margin of 40 per channel leaves room for small shifts from scaling
    // and effects.
    return a.isValid() && qAbs(a.red() - b.red()) <= 40 && qAbs(a.green() - b.green()) <= 40
        && qAbs(a.blue() - b.blue()) <= 40;
}

} // namespace

// The name tests need the real converter, since only that one expands patterns. The tests with
// huge pictures watch memory growth and what the window shows.
class PreviewHostileTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void hostileNamesShowTheirOwnPicture_data();
    void hostileNamesShowTheirOwnPicture();
    void bombIsNeverDecoded();
    void bombIsRefusedAtImport_data();
    void bombIsRefusedAtImport();

private:
    QTemporaryDir m_noFonts;
};

void PreviewHostileTest::initTestCase()
{
    // Skipping here skips all tests of this class, including those that use the fake converter or
    // none.
    if (!RealConverter::available())
        QSKIP("ImageMagick's converter is not installed");
    draw::setFontFoldersForTesting({m_noFonts.path()});
}

// Names that could be read as a pattern, an option, a list file or a format. Some also match
// decoys: "a?.png" fits "ab.png" and "a1.png", and "[x].png" fits "x.png".
void PreviewHostileTest::hostileNamesShowTheirOwnPicture_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"*.png", "a?.png", "[x].png", "~x.png", "-x.png", "@x.png", "50%off.png", "new\nline.png"}) {
        QString label = QString::fromUtf8(name);
        // Only the row's label is changed, to keep it on one line; the test still gets the name
        // with the real line break.
        label.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        QTest::newRow(qPrintable(label)) << QString::fromUtf8(name);
    }
}

void PreviewHostileTest::hostileNamesShowTheirOwnPicture()
{
    QFETCH(QString, name);
    RealConverter real;
    QTemporaryDir files;
    // The red decoys lie beside the green source, so a name that is expanded to another file shows
    // up as the wrong colour. The folder is new for each row.
    for (const char *decoy : {"a.png", "ab.png", "x.png", "a1.png"})
        QVERIFY(!Fixtures::makeImage(files.filePath(QString::fromLatin1(decoy)), 80, 60, kDecoy).isEmpty());
    const QString source = Fixtures::makeImage(files.filePath(name), 80, 60, kOwn);
    // The watermark picture has a difficult name too. At 4 x 4 and placed northwest it stays clear
    // of the middle pixel.
    const QString picture = Fixtures::makeImage(files.filePath(QStringLiteral("-[p]*.png")), 4, 4, Qt::blue);
    QVERIFY(!source.isEmpty() && !picture.isEmpty());

    draw window;
    window.m_currentFile = source;
    window.m_text = QStringLiteral("@x %d");
    window.m_fontSize = QStringLiteral("6");
    window.m_gravity = QStringLiteral("northwest");
    window.ui->lineEdit_2->setText(picture);
    const QLabel *label = window.ui->label;
    const std::pair<const char *, std::function<void()>> previews[] = {
        {"rotate", [&] { window.previewRotate(QStringLiteral("180"), source); }},
        {"beautify", [&] { window.previewBeautify(); }},
        {"text watermark", [&] { window.previewTextWatermark(); }},
        {"picture watermark", [&] { window.previewImageWatermark(); }},
    };
    for (const auto &preview : previews) {
        // Without this, a preview that shows nothing would pass on the picture left by the one
        // before.
        window.ui->label->clear();
        preview.second();
        QVERIFY2(near(shownCentre(label), kOwn), preview.first);
    }
    // The size sample and a thumbnail are of this picture too.
    QVERIFY(!sampleCompressedSize(source, 50).isEmpty());
    IconDraw tile;
    tile.setImage(name, source, window.m_tempDir);
    QVERIFY(near(shownCentre(tile.findChild<QLabel *>(QStringLiteral("label"))), kOwn));
    // Nothing the converter was handed stays in the preview folder.
    for (const QString &entry : QDir(window.m_tempDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                                 | QDir::NoDotAndDotDot))
        QVERIFY2(!entry.startsWith(QLatin1String(".varotesk-")) && !entry.startsWith(QLatin1String("in-"))
                     && !entry.startsWith(QLatin1String("to-")),
                 qPrintable(entry));
}

// Sends one picture through the previews, the file conversion and a thumbnail, and measures memory
// around all of them together. Decoding 20000 x 20000 pixels at 4 bytes each would take about 1600
// megabytes, far above the limit of 64.
void PreviewHostileTest::bombIsNeverDecoded()
{
    QTemporaryDir files;
    const QString bomb = PixelBombs::truncatedJpeg(files.filePath(QStringLiteral("bomb.jpg")), 20000);
    QVERIFY(!bomb.isEmpty());
    FakeConverter fake;
    fake.failMode(QStringLiteral("convert: width or height exceeds limit"));
    draw window;
    fake.clearRuns();
    window.m_currentFile = bomb;
    window.m_text = QStringLiteral("x");
    window.ui->lineEdit_2->setText(bomb);
    // Starts at a value the check doesn't accept, so the 0.0 below has to come from
    // makeScaledPreview().
    double factor = -1;
    const qint64 growth = PeakMemory::growthMegabytes([&] {
        window.showScaledPixmap(window.ui->label, bomb);
        factor = window.makeScaledPreview(window.m_tempDir + QStringLiteral("/scaled.jpg"));
        window.previewRotate(QStringLiteral("90"), bomb);
        window.previewBeautify();
        window.previewTextWatermark();
        window.previewImageWatermark();
        // The converter refuses it, and the fallback to Qt must not decode it either.
        window.convertFile(bomb, window.m_tempDir + QStringLiteral("/copy.png"));
        IconDraw tile;
        tile.setImage(QStringLiteral("bomb.jpg"), bomb, window.m_tempDir);
    });
    QCOMPARE(factor, 0.0);
    QVERIFY(window.ui->label->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(!QFileInfo::exists(window.m_tempDir + QStringLiteral("/copy.png")));
    // A negative growth isn't held against the limit; the other checks still count.
    if (growth >= 0)
        QVERIFY2(growth < 64, qPrintable(QString::number(growth)));
}

void PreviewHostileTest::bombIsRefusedAtImport_data()
{
    QTest::addColumn<bool>("png");
    QTest::newRow("jpeg claiming 20000x20000") << false;
    QTest::newRow("png claiming 50000x50000") << true;
}

// Takes the same picture through both ways in, adding a file and opening a watermark picture. Each
// must leave its field or table empty, show the error window and stay within the memory limit.
void PreviewHostileTest::bombIsRefusedAtImport()
{
    // As a listed file, and as the watermark picture.
    QFETCH(bool, png);
    QTemporaryDir files;
    const QString bomb = png ? PixelBombs::hugePngHeader(files.filePath(QStringLiteral("bomb.png")), 50000)
                             : PixelBombs::truncatedJpeg(files.filePath(QStringLiteral("bomb.jpg")), 20000);
    QVERIFY(!bomb.isEmpty());
    draw window;
    // The answer is set before the call that asks for a file, and again before the second one.
    DialogSeam::presetAnswer(bomb);
    const qint64 growth = PeakMemory::growthMegabytes([&] { window.dealAddFile(); });
    QCOMPARE(window.ui->tableWidget->rowCount(), 0);
    QVERIFY(window.m_errorImage->isVisible());
    QCOMPARE(window.m_errorImage->ui.label_3->text(), QStringLiteral("导入失败!"));
    if (growth >= 0)
        QVERIFY2(growth < 64, qPrintable(QString::number(growth)));

    // Hidden again so that the later visibility check can only be met by the second refusal.
    window.m_errorImage->hide();
    DialogSeam::presetAnswer(bomb);
    const qint64 pictureGrowth = PeakMemory::growthMegabytes([&] { window.dealWaterImageOpen(); });
    QVERIFY(window.ui->lineEdit_2->text().isEmpty());
    QVERIFY(window.m_errorImage->isVisible());
    QCOMPARE(window.m_errorImage->ui.label_3->text(), QStringLiteral("导入失败!"));
    if (pictureGrowth >= 0)
        QVERIFY2(pictureGrowth < 64, qPrintable(QString::number(pictureGrowth)));
}

QTEST_MAIN(PreviewHostileTest)
#include "tst_previewhostile.moc"
