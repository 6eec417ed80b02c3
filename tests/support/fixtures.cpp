/*
 * Makes small pictures for tests and measures pictures, either by running ImageMagick's identify
 * or by comparing pixels. The functions that write a file return its path, or an empty string on
 * failure, so a test can check and use the result in one step. The measuring functions likewise
 * report failure through a value of their own: an empty string, 0, false or -1.
 */
#include "fixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QtMath>

namespace Fixtures {

QString makeImage(const QString &path, int w, int h, const QColor &colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path) ? path : QString();
}

QImage photoLike(int w, int h, int seed)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, w, h);
    sky.setColorAt(0, QColor(30 + seed % 50, 90, 180));
    sky.setColorAt(1, QColor(240, 200, 120));
    painter.fillRect(image.rect(), sky);
    // Seeding from the argument makes the picture repeatable: the same size and seed draw the same
    // shapes and grain.
    QRandomGenerator random(static_cast<quint32>(seed));
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 60; ++i) {
        const QColor colour(random.bounded(256), random.bounded(256), random.bounded(256), 140);
        painter.setBrush(colour);
        painter.setPen(Qt::NoPen);
        // For a width of 120 the radius runs from 2 to 11. qMax keeps the bound above zero for
        // pictures less than 12 pixels wide.
        const int r = random.bounded(qMax(2, w / 12)) + 2;
        painter.drawEllipse(QPoint(random.bounded(w), random.bounded(h)), r, r);
    }
    painter.end();
    // Some grain, as a camera would give.
    for (int y = 0; y < h; y += 2) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; x += 3) {
            // A shift from -15 to 15, the same for all three channels, so the grain changes
            // brightness more than hue. The clamp below keeps each channel in a byte: 250 + 15
            // becomes 255.
            const int d = random.bounded(31) - 15;
            const QColor c(line[x]);
            line[x] = qRgb(qBound(0, c.red() + d, 255), qBound(0, c.green() + d, 255), qBound(0, c.blue() + d, 255));
        }
    }
    return image;
}

QString makePhotoLike(const QString &path, int w, int h, int seed, int jpegQuality)
{
    return photoLike(w, h, seed).save(path, nullptr, jpegQuality) ? path : QString();
}

QString makeBogusImage(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("this is not a picture\n");
    return path;
}

QString identifyFormat(const QString &path)
{
    QProcess identify;
    identify.start(QStringLiteral("/usr/bin/identify"), {QStringLiteral("-format"), QStringLiteral("%m\n"), path});
    if (!identify.waitForFinished(30000) || identify.exitCode() != 0)
        return QString();
    // identify prints one line for each image in the file, so an animation gives "GIF" several
    // times; the first line is enough.
    return QString::fromLatin1(identify.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

int imageCount(const QString &path)
{
    QProcess identify;
    identify.start(QStringLiteral("/usr/bin/identify"), {QStringLiteral("-format"), QStringLiteral("%s\n"), path});
    if (!identify.waitForFinished(30000) || identify.exitCode() != 0)
        return 0;
    // One scene number is printed per image, so "0", "1" and "2" on their own lines count as 3.
    return QString::fromLatin1(identify.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size();
}

bool isGrey(const QImage &image)
{
    if (image.isNull())
        return false;
    int grey = 0;
    int total = 0;
    // Samples a grid instead of every pixel: a height of 400 gives steps of 8 and 50 rows. qMax
    // keeps the step at 1 for small pictures, where a step of 0 would loop for ever.
    for (int y = 0; y < image.height(); y += qMax(1, image.height() / 50)) {
        for (int x = 0; x < image.width(); x += qMax(1, image.width() / 50)) {
            const QColor c = image.pixelColor(x, y);
            ++total;
            // The tolerance of 2 lets through small rounding differences, such as those JPEG
            // leaves in a grey picture.
            if (qAbs(c.red() - c.green()) <= 2 && qAbs(c.green() - c.blue()) <= 2)
                ++grey;
        }
    }
    // In whole numbers, 98 of every 100 samples must be grey: 2450 out of 2500.
    return total > 0 && grey * 100 >= total * 98;
}

double meanDifference(const QImage &a, const QImage &b)
{
    // Two null images have equal sizes, so the null check is needed to keep the division below
    // from dividing by zero.
    if (a.size() != b.size() || a.isNull())
        return -1;
    const QImage first = a.convertToFormat(QImage::Format_RGB32);
    const QImage second = b.convertToFormat(QImage::Format_RGB32);
    qint64 total = 0;
    for (int y = 0; y < first.height(); ++y) {
        const QRgb *p = reinterpret_cast<const QRgb *>(first.constScanLine(y));
        const QRgb *q = reinterpret_cast<const QRgb *>(second.constScanLine(y));
        for (int x = 0; x < first.width(); ++x)
            total += qAbs(qRed(p[x]) - qRed(q[x])) + qAbs(qGreen(p[x]) - qGreen(q[x])) + qAbs(qBlue(p[x]) - qBlue(q[x]));
    }
    // Averages over pixels and channels: a difference of 30 in red alone at every pixel gives 10.
    return double(total) / (3.0 * first.width() * first.height());
}

} // namespace Fixtures
