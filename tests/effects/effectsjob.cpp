/*
 * Drives the beautify and watermark steps on single images for tests, and measures the pictures
 * that come out. The constructor creates the output folders and sets neutral parameters; a test
 * then changes some of them and calls beautifyImage or watermarkImage, which set the source and
 * its name before running the step. The EffectsCheck functions keep no state and judge pixels by
 * darkness or colour distance.
 */
#include "effectsjob.h"

#include "modefolders.h"
#include "uniqueoutputpath.h"

#include <QColor>
#include <QDir>

EffectsJob::EffectsJob(const QString &outputRoot)
{
    QDir().mkpath(outputRoot + ModeFolders::beautify());
    QDir().mkpath(outputRoot + ModeFolders::watermark());
    ImageJobParameters &p = parameters();
    p.outputRoot = outputRoot;
    p.brightness = QStringLiteral("0");
    p.contrast = QStringLiteral("0");
    p.moonlight = QStringLiteral("0");
    // Exposure is left out at 4, not at 0 like the other numeric filters.
    p.exposure = QStringLiteral("4");
    p.oilPaint = QStringLiteral("0");
    p.noise = QStringLiteral("0");
    p.colorMode = QStringLiteral("original");
    p.textColor = QStringLiteral("0,0,0,");
}

void EffectsJob::setFilters(const QStringList &values)
{
    // The order must match the list that callers pass, with the colour mode before noise.
    QString *const fields[] = {&parameters().brightness, &parameters().contrast, &parameters().moonlight,
                               &parameters().exposure,   &parameters().oilPaint, &parameters().colorMode,
                               &parameters().noise};
    // value(i) gives an empty string past the end, so a short list would blank the remaining
    // filters instead of keeping their skip values.
    for (int i = 0; i < 7; ++i)
        *fields[i] = values.value(i);
}

QString EffectsJob::beautifyImage(const QString &source)
{
    parameters().sourcePath = source;
    parameters().beautifyName = nameOfPath(source);
    return beautify(ModeFolders::beautify(), parameters().beautifyName);
}

QString EffectsJob::watermarkImage(const QString &source)
{
    ImageJobParameters &p = parameters();
    p.sourcePath = source;
    // Kind 0 is the text mark; a picture mark keeps its output name in another field.
    if (p.watermarkKind != 0)
        p.imageName = nameOfPath(source);
    else
        p.textName = nameOfPath(source);
    return watermark(ModeFolders::watermark());
}

namespace EffectsCheck {

bool isInk(QRgb pixel)
{
    // The darkest channel decides, so pure red (255,0,0) counts as ink although it is bright,
    // while grey 200 does not.
    return qMin(qRed(pixel), qMin(qGreen(pixel), qBlue(pixel))) < 128;
}

int inkIn(const QImage &image, const QRect &rect)
{
    // Clipping keeps pixel() inside the image; a rect wholly outside counts 0.
    const QRect area = rect.intersected(image.rect());
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += isInk(image.pixel(x, y)) ? 1 : 0;
    return count;
}

int firstInkColumn(const QImage &image)
{
    for (int x = 0; x < image.width(); ++x)
        if (inkIn(image, QRect(x, 0, 1, image.height())) > 0)
            return x;
    return -1;
}

bool near(const QColor &actual, const QColor &expected, int tolerance)
{
    return qAbs(actual.red() - expected.red()) <= tolerance
        && qAbs(actual.green() - expected.green()) <= tolerance
        && qAbs(actual.blue() - expected.blue()) <= tolerance;
}

} // namespace EffectsCheck
