// Format conversion, compression, and resize with rotation.
#include "allpush.h"

#include "compressedsize.h"
#include "convertrunner.h"
#include "logcategories.h"
#include "modefolders.h"
#include "picturefile.h"
#include "pixellimits.h"
#include "stagedoutput.h"
#include "uniqueoutputpath.h"
#include "whitebackground.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <cmath>
#include <limits>

namespace {

const QString kNo = QStringLiteral("no");
const QString kNoWorkFile = QStringLiteral("cannot write a work file for the converter");

QString sourceGone(const QString &source)
{
    return QStringLiteral("cannot read ") + source + QStringLiteral(": No such file or directory");
}

}

QString AllPush::convertFormat(const QString &name, const QString &source)
{
    const QString out = makeUniqueOutputPath(outputRootFolder() + ModeFolders::format()
                                             + nameWithoutSuffix(name) + targetSuffix);
    lastOutput = out;
    return saveWithFallback(source, out);
}

QString AllPush::saveWithFallback(const QString &source, const QString &out)
{
    // Opened once; a picture claiming more pixels than the converter's limits is no
    // readable image.
    PictureFile picture(source);
    if (!picture.isOpen() || !PixelLimits::system().allows(picture.size()))
        return kNo;
    const QByteArray format = suffixOf(out).toLatin1();
    StagedOutput staged(out);
    const QString folderFailure = staged.prepare();
    if (!QImageWriter::supportedImageFormats().contains(format.toLower())) {
        // Qt has no writer for this format (pdf, jpe, ...): the converter writes it, so
        // decoding the whole image here would only cost time; its header tells readability.
        if (!picture.canRead())
            return kNo;
        if (!folderFailure.isEmpty())
            return folderFailure;
        // Where the format holds no alpha, the converter reads the picture as it looks on white.
        return formatDropsAlpha(format) ? runOpaque(source, QImage(), staged) : runInto(source, {}, staged);
    }
    const QImage image = picture.read();
    if (image.isNull())
        return kNo;
    if (!folderFailure.isEmpty())
        return folderFailure;
    if (staged.writeImage(image, format))
        return publishOutput(staged);
    return formatDropsAlpha(format) ? runOpaque(source, image, staged) : runInto(source, {}, staged);
}

std::unique_ptr<OpaqueInput> AllPush::opaqueInput(const QString &source, const QImage &decoded)
{
    const QString folder = workFolderPath();
    if (folder.isEmpty())
        return nullptr;
    if (decoded.isNull())
        return std::make_unique<OpaqueInput>(source, folder);
    return std::make_unique<OpaqueInput>(decoded, source, folder);
}

QString AllPush::runOpaque(const QString &source, const QImage &decoded, StagedOutput &staged)
{
    const auto input = opaqueInput(source, decoded);
    if (!input || input->path().isEmpty())
        return kNoWorkFile;
    return runInto(input->path(), {}, staged);
}

QString AllPush::compress(const QString &folder)
{
    const QString out = makeUniqueOutputPath(outputRootFolder() + folder
                                             + nameWithoutSuffix(nameOfPath(sourcePath)) + QStringLiteral(".jpg"));
    lastOutput = out;

    const double quality = 50.0 - compressLevel * 0.49;
    const QString qualityText = QString::number(quality, 'f', 1);
    if (quality == 50.0) {
        // Level 0 keeps the file as it is: a byte copy, complete or nothing.
        if (!QFileInfo::exists(sourcePath))
            return sourceGone(sourcePath);
        StagedOutput staged(out);
        const QString folderFailure = staged.prepare();
        if (!folderFailure.isEmpty())
            return folderFailure;
        if (!staged.copyFrom(sourcePath))
            return kNo;
        return publishOutput(staged);
    }
    if (QFileInfo::exists(sourcePath) && !fitsPixelLimits(sourcePath))
        return kNo;

    const QString suffix = suffixOf(sourcePath);
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("JPG")) {
        // A picture named .jpg may still be a PNG with transparency.
        const auto input = opaqueInput(sourcePath);
        if (!input || input->path().isEmpty())
            return kNoWorkFile;
        return runQuality(input->path(), out, qualityText);
    }

    // Other formats become a JPEG in this job's private work folder first.
    const QString workJpeg = workFilePath(QStringLiteral("5.jpg"));
    if (workJpeg.isEmpty())
        return kNo;
    QFile::remove(workJpeg);
    saveWithFallback(sourcePath, workJpeg);
    const QString result = runQuality(workJpeg, out, qualityText);
    QFile::remove(workJpeg);
    return result;
}

QString AllPush::runQuality(const QString &in, const QString &out, const QString &quality)
{
    StagedOutput staged(out);
    return runInto(in, {QStringLiteral("-quality"), quality}, staged, ConvertRunner::kDefaultStartWaitMs,
                   ConvertRunner::kDefaultFinishWaitMs, true);
}

QString AllPush::resizeRotate(const QString &folder, const QString &name)
{
    const QString dir = outputRootFolder() + folder;
    const QString suffix = suffixOf(dir + name);
    const bool icon = suffix == QLatin1String("ico") || suffix == QLatin1String("ICO");
    const QString out = makeUniqueOutputPath(icon ? dir + nameWithoutSuffix(name) + QStringLiteral(".jpg") : dir + name);
    lastOutput = out;
    if (QFileInfo::exists(sourcePath) && !fitsPixelLimits(sourcePath))
        return kNo;

    StagedOutput staged(out);
    const QString folderFailure = staged.prepare();
    if (!folderFailure.isEmpty())
        return folderFailure;

    if (name.isEmpty()) {
        if (staged.copyFrom(sourcePath))
            publishOutput(staged);
        return kNo;
    }

    // An icon is resized as a JPEG: Qt writes that first, and the run works on it in place.
    QString input = sourcePath;
    if (icon) {
        if (!staged.writeImage(loadWithinPixelLimits(sourcePath), "jpg"))
            return QFileInfo::exists(sourcePath) ? kNo : sourceGone(sourcePath);
        input = staged.temporaryPath();
        sourcePath = out;
    }

    QStringList options;
    if (sizeMode == QLatin1String("proportion")) {
        options << QStringLiteral("-resize") << proportion;
    } else {
        int w = width;
        int h = height;
        if (keepRatio) {
            // An unreadable source has no ratio; computing with it would be undefined.
            if (!std::isfinite(aspectRatio) || aspectRatio <= 0.0)
                return QFileInfo::exists(input) ? kNo : sourceGone(input);
            // Truncated toward zero; a side that no int can hold (an absurd header) is no size.
            const bool fitHeight = w < h;
            const double side = fitHeight ? h * aspectRatio : w / aspectRatio;
            if (side >= static_cast<double>(std::numeric_limits<int>::max()))
                return kNo;
            if (fitHeight)
                w = static_cast<int>(side);
            else
                h = static_cast<int>(side);
        }
        options << QStringLiteral("-resize")
                << QString::number(w) + QLatin1Char('x') + QString::number(h) + QLatin1Char('!');
    }
    options << QStringLiteral("-rotate") << rotateAngle;

    const QString result = runInto(input, options, staged, ConvertRunner::kDefaultStartWaitMs,
                                   ConvertRunner::kDefaultFinishWaitMs);
    if (!ConvertRunner::isSuccess(result))
        qCDebug(lcJobs).noquote() << "Error details: " + result + "mpath: " + folder;
    return result;
}
