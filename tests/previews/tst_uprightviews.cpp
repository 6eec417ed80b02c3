// A phone's portrait photo (landscape pixels plus an EXIF orientation that turns them)
// is listed and shown as a viewer shows it: its size text, the width and height fields
// and the ratio "keep ratio" uses are those of the upright picture, and the original,
// which Qt draws, shows it upright. A photo without the tag shows as stored. (The
// previews and the tile the converter draws: tst_uprightpreviews.)
#include "draw.h"
#include "ui_draw.h"

#include "dialogseam.h"
#include "fixtures.h"
#include "imagefiletexts.h"
#include "orientedpictures.h"

#include <QLabel>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QSize kStored(120, 60);

QImage rgb(const QPixmap &pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_RGB32);
}

// How far picture is from shown, both brought to picture's size; a picture lying on its
// side or mirrored differs by far more than scaling and JPEG noise.
double differenceFrom(const QImage &picture, const QImage &shown)
{
    return Fixtures::meanDifference(
        picture, shown.scaled(picture.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_RGB32));
}

} // namespace

class UprightViewsTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void listShowsTheUprightPicture_data();
    void listShowsTheUprightPicture();

private:
    // The photo at orientation (0: no tag) listed in the window; its upright pixels.
    QImage listPhoto(int orientation);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<draw> m_window;
    QString m_photo;
};

void UprightViewsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_window = std::make_unique<draw>();
    m_window->show();
}

void UprightViewsTest::cleanup()
{
    m_window.reset();
    m_dir.reset();
}

QImage UprightViewsTest::listPhoto(int orientation)
{
    m_photo = m_dir->filePath(QStringLiteral("photo.jpg"));
    const QImage asymmetric = OrientedPictures::asymmetric(kStored.width(), kStored.height());
    if (orientation == 0 ? !asymmetric.save(m_photo, "jpg", 95)
                         : OrientedPictures::writeTaggedJpeg(m_photo, asymmetric, orientation).isEmpty())
        return QImage();
    DialogSeam::presetAnswer(m_photo);
    m_window->dealAddFile();
    const QImage stored = OrientedPictures::storedPixels(m_photo);
    return orientation == 0 ? stored : OrientedPictures::upright(stored, orientation);
}

void UprightViewsTest::listShowsTheUprightPicture_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QString>("sizeText");
    QTest::newRow("orientation 6") << 6 << "60*120";
    QTest::newRow("orientation 5") << 5 << "60*120";
    QTest::newRow("orientation 3") << 3 << "120*60";
    QTest::newRow("untagged") << 0 << "120*60";
}

void UprightViewsTest::listShowsTheUprightPicture()
{
    QFETCH(int, orientation);
    QFETCH(QString, sizeText);
    const QImage shown = listPhoto(orientation);
    QVERIFY(!shown.isNull());
    draw &window = *m_window;

    // Size text, fields and ratio; the import thread's text alike.
    QCOMPARE(window.m_fileCount, 1);
    QCOMPARE(window.m_fileRecords.value(0).dimensions, sizeText);
    QCOMPARE(window.ui->tableWidget->item(0, 1)->text(), sizeText);
    QCOMPARE(imageDimensionsText(m_photo), sizeText);
    QCOMPARE(QString::number(window.ui->spinBox->value()) + QLatin1Char('*')
                 + QString::number(window.ui->spinBox_2->value()),
             sizeText);
    QCOMPARE(window.m_aspectRatio, double(shown.width()) / shown.height());

    // The original, as the format page shows it: shaped and turned like the photo.
    window.m_pageIndex = 0;
    window.dealIconChose(m_photo, QStringLiteral("photo.jpg"));
    const QImage original = rgb(window.ui->label->pixmap(Qt::ReturnByValue));
    QVERIFY(!original.isNull());
    QCOMPARE(original.width() > original.height(), shown.width() > shown.height());
    QVERIFY2(differenceFrom(original, shown) < 12, qPrintable(QString::number(differenceFrom(original, shown))));

    // With VAROTESK_SHOT_DIR set, the whole window is saved there to look at.
    const QString shots = qEnvironmentVariable("VAROTESK_SHOT_DIR");
    if (!shots.isEmpty())
        window.grab().save(QDir(shots).filePath(QStringLiteral("window-orientation-%1.png").arg(orientation)));
}

QTEST_MAIN(UprightViewsTest)
#include "tst_uprightviews.moc"
