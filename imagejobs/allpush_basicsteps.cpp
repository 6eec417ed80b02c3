// Format conversion, compression, and resize with rotation.
#include "allpush.h"

#include "compressedsize.h"
#include "convertrunner.h"
#include "magickescape.h"
#include "modefolders.h"
#include "uniqueoutputpath.h"

#include <QDebug>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <cmath>
#include <limits>

QString AllPush::convertFormat(const QString &name, const QString &source)
{
    const QString out = makeUniqueOutputPath(outputRootFolder() + ModeFolders::format()
                                             + nameWithoutSuffix(name) + targetSuffix);
    lastOutput = out;
    return saveWithFallback(source, out);
}

QString AllPush::saveWithFallback(const QString &source, const QString &out)
{
    const QByteArray format = suffixOf(out).toLatin1();
    if (!QImageWriter::supportedImageFormats().contains(format.toLower())) {
        // Qt has no writer for this format (pdf, jpe, ...): the converter writes it, so
        // decoding the whole image here would only cost time; its header tells readability.
        if (!QImageReader(source).canRead())
            return QStringLiteral("no");
        return ConvertRunner::run({firstImageInput(source), MagickEscape::outputPath(out)});
    }
    QImage image;
    if (!image.load(source))
        return QStringLiteral("no");
    if (image.save(out, format.constData()))
        return QStringLiteral("yes");
    return ConvertRunner::run({firstImageInput(source), MagickEscape::outputPath(out)});
}

QString AllPush::compress(const QString &folder)
{
    const QString out = makeUniqueOutputPath(outputRootFolder() + folder
                                             + nameWithoutSuffix(nameOfPath(sourcePath)) + QStringLiteral(".jpg"));
    lastOutput = out;

    const double quality = 50.0 - compressLevel * 0.49;
    const QString qualityText = QString::number(quality, 'f', 1);
    if (quality == 50.0)
        return QFile::copy(sourcePath, out) ? QStringLiteral("yes") : QStringLiteral("no");

    const QString suffix = suffixOf(sourcePath);
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("JPG"))
        return runQuality(sourcePath, out, qualityText);

    // Other formats become a JPEG in this job's private work folder first.
    const QString workJpeg = workFilePath(QStringLiteral("5.jpg"));
    if (workJpeg.isEmpty())
        return QStringLiteral("no");
    saveWithFallback(sourcePath, workJpeg);
    const QString result = runQuality(workJpeg, out, qualityText);
    QFile::remove(workJpeg);
    return result;
}

QString AllPush::runQuality(const QString &in, const QString &out, const QString &quality)
{
    return ConvertRunner::run({QStringLiteral("-quality"), quality, in, MagickEscape::outputPath(out)});
}

QString AllPush::resizeRotate(const QString &folder, const QString &name)
{
    const QString dir = outputRootFolder() + folder;
    const QString suffix = suffixOf(dir + name);
    QString out;
    if (suffix == QLatin1String("ico") || suffix == QLatin1String("ICO")) {
        // Resize an icon as a JPEG: convert it first, then work on that file in place.
        out = makeUniqueOutputPath(dir + nameWithoutSuffix(name) + QStringLiteral(".jpg"));
        QImage(sourcePath).save(out, "jpg");
        sourcePath = out;
    } else {
        out = makeUniqueOutputPath(dir + name);
    }
    lastOutput = out;

    if (name.isEmpty()) {
        QFile::copy(sourcePath, out);
        return QStringLiteral("no");
    }

    QStringList arguments{sourcePath};
    if (sizeMode == QLatin1String("proportion")) {
        arguments << QStringLiteral("-resize") << proportion;
    } else {
        int w = width;
        int h = height;
        if (keepRatio) {
            // An unreadable source has no ratio; computing with it would be undefined.
            if (!std::isfinite(aspectRatio) || aspectRatio <= 0.0)
                return QStringLiteral("no");
            // Truncated toward zero; a side that no int can hold (an absurd header) is no size.
            const bool fitHeight = w < h;
            const double side = fitHeight ? h * aspectRatio : w / aspectRatio;
            if (side >= static_cast<double>(std::numeric_limits<int>::max()))
                return QStringLiteral("no");
            if (fitHeight)
                w = static_cast<int>(side);
            else
                h = static_cast<int>(side);
        }
        arguments << QStringLiteral("-resize")
                  << QString::number(w) + QLatin1Char('x') + QString::number(h) + QLatin1Char('!');
    }
    arguments << QStringLiteral("-rotate") << rotateAngle << MagickEscape::outputPath(out);

    const QString result = ConvertRunner::run(arguments);
    if (!ConvertRunner::isSuccess(result))
        qDebug().noquote() << "Error details: " + result + "mpath: " + folder;
    return result;
}
