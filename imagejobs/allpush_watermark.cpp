// Text and picture watermarks.
#include "allpush.h"

#include "compressedsize.h"
#include "convertrunner.h"
#include "watermarkarguments.h"
#include "uniqueoutputpath.h"

#include <QDebug>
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
    return watermarkKind == 0 ? textWatermark(out) : pictureWatermark(out);
}

QString AllPush::textWatermark(const QString &out)
{
    if (text.isEmpty()) {
        QFile::copy(sourcePath, out);
        return QStringLiteral("no");
    }
    // Without its font the converter silently falls back to one that has no Chinese glyphs.
    const QFileInfo font(fontPath);
    if (!font.isFile() || !font.isReadable())
        return QStringLiteral("Watermark font not found: ") + fontPath;

    sourcePath = QDir::fromNativeSeparators(sourcePath);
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
    const QStringList arguments = WatermarkArguments::text(firstImageInput(sourcePath), options, out);

    qDebug() << "----------------------------------word" << arguments;
    const ConvertRunner::Outcome outcome = ConvertRunner::runForOutcome(arguments);
    if (outcome.finished && !outcome.succeeded)
        qDebug().noquote() << "Image Wordprocessing failed. Exit code: " + QString::number(outcome.exitCode);
    return outcome.text;
}

QString AllPush::pictureWatermark(const QString &out)
{
    if (picturePath.isEmpty()) {
        QFile::copy(sourcePath, out);
        return QStringLiteral("no");
    }
    if (!WatermarkArguments::isReadablePicture(picturePath))
        return QStringLiteral("Watermark picture is not a readable image file: ") + picturePath;

    // The scaled picture lives in this job's own work folder; an old one must never be
    // laid over the image when scaling it fails.
    const QString scaled = workFilePath(kScaledPictureName);
    if (scaled.isEmpty())
        return QStringLiteral("No work folder for the watermark picture");
    QFile::remove(scaled);

    // Its exit code is not the test: "-resize 0%" complains yet writes the picture
    // at full size, which is what the default scale means.
    const QString scaling = ConvertRunner::run(
        WatermarkArguments::pictureScaling(QFileInfo(picturePath).absoluteFilePath(), imageScale, imageOpacity, scaled),
        ConvertRunner::kNoStartWait, ConvertRunner::kDefaultFinishWaitMs);
    if (!QFileInfo(scaled).isFile()) {
        if (!ConvertRunner::isSuccess(scaling) && !scaling.isEmpty())
            return scaling;
        return QStringLiteral("Watermark picture could not be scaled: ") + picturePath;
    }

    return ConvertRunner::run(
        WatermarkArguments::pictureComposite(firstImageInput(sourcePath), scaled, gravity, marginH, marginV, out));
}
