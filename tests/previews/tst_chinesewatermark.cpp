// The window's default watermark font draws Chinese: in the preview and in the file a job
// writes, the text colour shows where the glyphs are.
#include "draw.h"
#include "ui_draw.h"

#include "fakeconverter.h"
#include "fixtures.h"
#include "testablepush.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Only Chinese characters: any red pixel is a drawn glyph.
const QString kChineseText = QStringLiteral("版权所有");

bool isTextRed(const QColor &c)
{
    return c.red() > 180 && c.green() < 90 && c.blue() < 90;
}

int redIn(const QImage &image, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += isTextRed(image.pixelColor(x, y)) ? 1 : 0;
    return count;
}

// The middle, where the centred text lies, against a border around it.
QRect middle(const QImage &image)
{
    return QRect(image.width() / 8, image.height() / 4, image.width() * 3 / 4, image.height() / 2);
}
} // namespace

class ChineseWatermarkTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void previewDrawsChinese();
    void jobDrawsChinese();
    void fontWithoutChineseGlyphsDrawsNothing();

private:
    void prepare(draw &window);
    QTemporaryDir m_files;
    QString m_white;
};

void ChineseWatermarkTest::initTestCase()
{
    if (!RealConverter::available())
        QSKIP("ImageMagick's converter is not installed");
    QCoreApplication::setApplicationName(QStringLiteral("Varotesk"));
    m_white = Fixtures::makeImage(m_files.filePath(QStringLiteral("white.png")), 1200, 600, Qt::white);
    QVERIFY(!m_white.isEmpty());
}

// The window as a user starts it (the system's fonts), on the watermark page with the
// text typed in; every other option at its start value.
void ChineseWatermarkTest::prepare(draw &window)
{
    QVERIFY(window.addImageFile(m_white, true));
    window.ui->pushButton_5->click();
    window.ui->radioButton_5->setChecked(true); // centre
    window.ui->spinBox_9->setValue(150);
    window.ui->lineEdit->setText(kChineseText);
    QCOMPARE(window.m_fontPath, window.m_fonts.value(0).path);
    QCOMPARE(window.m_textColor, QStringLiteral("255,0,0,"));
}

void ChineseWatermarkTest::previewDrawsChinese()
{
    RealConverter real;
    draw window;
    prepare(window);
    const QImage shown = window.ui->label->pixmap(Qt::ReturnByValue).toImage();
    QVERIFY(!shown.isNull());
    const int inMiddle = redIn(shown, middle(shown));
    QVERIFY2(inMiddle > 300, qPrintable(QString::number(inMiddle)));
    QCOMPARE(redIn(shown, shown.rect()), inMiddle);
}

void ChineseWatermarkTest::jobDrawsChinese()
{
    RealConverter real;
    draw window;
    prepare(window);
    TestablePush job(nullptr);
    job.setParameters(window.jobParameters(m_white, true));
    QSignalSpy finished(&job, &AllPush::Pushfinished);
    job.run();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(3).toString(), QStringLiteral("yes"));
    const QImage written(finished.first().at(0).toString());
    QCOMPARE(written.size(), QSize(1200, 600));
    const int inMiddle = redIn(written, middle(written));
    QVERIFY2(inMiddle > 5000, qPrintable(QString::number(inMiddle)));
    QCOMPARE(redIn(written, written.rect()), inMiddle);
}

void ChineseWatermarkTest::fontWithoutChineseGlyphsDrawsNothing()
{
    // The measure above sees the fault it guards against: a Latin font leaves no red.
    const QString latin = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf");
    if (!QFileInfo::exists(latin))
        QSKIP("DejaVu Math TeX Gyre is not installed");
    RealConverter real;
    draw window;
    prepare(window);
    window.m_fontPath = latin;
    window.previewTextWatermark();
    const QImage shown = window.ui->label->pixmap(Qt::ReturnByValue).toImage();
    QCOMPARE(redIn(shown, shown.rect()), 0);
}

QTEST_MAIN(ChineseWatermarkTest)
#include "tst_chinesewatermark.moc"
