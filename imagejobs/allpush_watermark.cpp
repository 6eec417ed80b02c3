// Text and picture watermarks.
#include "allpush.h"

#include "converterfiles.h"
#include "convertrunner.h"
#include "logcategories.h"
#include "pixellimits.h"
#include "sourcereading.h"
#include "stagedoutput.h"
#include "uniqueoutputpath.h"
#include "watermarkarguments.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kScaledPictureName = QStringLiteral("resized_setphoto.png");

} // namespace

QString AllPush::watermark(const QString &folder)
{
    const QString name = watermarkKind == 0 ? textName : imageName;
    const QString out = makeUniqueOutputPath(outputRootFolder() + folder + name);
    lastOutput = out;
    if (QFileInfo::exists(sourcePath) && !fitsPixelLimits(sourcePath))
        return QStringLiteral("no");
    return watermarkKind == 0 ? textWatermark(out) : pictureWatermark(out);
}

// Without a text or a picture the image is copied as it is, and still counts as failed.
QString AllPush::copyUnchanged(const QString &out)
{
    StagedOutput staged(out);
    if (staged.prepare().isEmpty() && staged.copyFrom(sourcePath))
        publishOutput(staged);
    return QStringLiteral("no");
}

QString AllPush::textWatermark(const QString &out)
{
    if (text.isEmpty())
        return copyUnchanged(out);
    // Without its font the converter silently falls back to one that has no Chinese glyphs.
    const QFileInfo font(fontPath);
    if (!font.isFile() || !font.isReadable())
        return QStringLiteral("Watermark font not found: ") + fontPath;

    sourcePath = QDir::fromNativeSeparators(sourcePath);
    ConverterFiles *files = converterFiles();
    if (!files)
        return QStringLiteral("no work folder for the converter");
    StagedOutput staged(out);
    QString failure = staged.prepare();
    if (!failure.isEmpty())
        return failure;
    const QString input = files->input(sourcePath, &failure);
    if (input.isEmpty())
        return failure;
    const QString output = files->output(staged.temporaryPath(), &failure);
    if (output.isEmpty())
        return failure;

    WatermarkArguments::TextOptions options;
    options.fontPath = fontPath;
    options.pointSize = fontSize;
    options.color = textColor;
    options.opacity = textOpacity;
    options.style = textStyle;
    options.gravity = gravity;
    options.marginH = marginH;
    options.marginV = marginV;
    options.text = text;
    options.sourceOptions = SourceReading::forDrawing(sourcePath);
    const QStringList arguments = WatermarkArguments::text(input, options, output);

    qCDebug(lcJobs) << "----------------------------------word" << arguments;
    const ConvertRunner::Outcome outcome = files->runForOutcome(arguments);
    if (outcome.finished && !outcome.succeeded)
        qCDebug(lcJobs).noquote() << "Image Wordprocessing failed. Exit code: " + QString::number(outcome.exitCode);
    if (!outcome.succeeded)
        return outcome.text;
    return publishOutput(staged);
}

QString AllPush::pictureWatermark(const QString &out)
{
    if (picturePath.isEmpty())
        return copyUnchanged(out);
    if (!WatermarkArguments::isReadablePicture(picturePath))
        return QStringLiteral("Watermark picture is not a readable image file: ") + picturePath;

    ConverterFiles *files = converterFiles();
    if (!files)
        return QStringLiteral("no work folder for the converter");
    StagedOutput staged(out);
    QString failure = staged.prepare();
    if (!failure.isEmpty())
        return failure;

    // The scaled picture lives in this job's own work folder; an old one must never be
    // laid over the image when scaling it fails.
    const QString scaled = workFilePath(kScaledPictureName);
    QFile::remove(scaled);
    const QString picture = files->input(picturePath, &failure);
    if (picture.isEmpty())
        return failure;
    const QString scaledName = files->output(scaled, &failure);
    if (scaledName.isEmpty())
        return failure;

    // Its exit code is not the test: "-resize 0%" complains yet writes the picture at
    // full size, which is what the default scale means. A run that did not end in time
    // answers the process error, whatever it wrote before.
    const ConvertRunner::Outcome scaling = files->runForOutcome(
        WatermarkArguments::pictureScaling(picture, imageScale, imageOpacity, scaledName),
        ConvertRunner::kNoStartWait, ConvertRunner::kDefaultFinishWaitMs);
    if (!scaling.finished)
        return scaling.text;
    if (!QFileInfo(scaled).isFile()) {
        if (!scaling.succeeded && !scaling.text.isEmpty())
            return scaling.text;
        return QStringLiteral("Watermark picture could not be scaled: ") + picturePath;
    }

    const QString input = files->input(sourcePath, &failure);
    if (input.isEmpty())
        return failure;
    const QString output = files->output(staged.temporaryPath(), &failure);
    if (output.isEmpty())
        return failure;
    const QString result = files->run(
        WatermarkArguments::pictureComposite(input, SourceReading::forDrawing(sourcePath), scaledName, gravity,
                                             marginH, marginV, output));
    if (!ConvertRunner::isSuccess(result))
        return result;
    return publishOutput(staged);
}
