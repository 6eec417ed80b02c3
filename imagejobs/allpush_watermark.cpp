// Text and picture watermarks.
#include "allpush.h"

#include "convertrunner.h"
#include "magickescape.h"
#include "uniqueoutputpath.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace {

const QString kScaledPictureName = QStringLiteral("resized_setphoto.png");

// A tiled text is stamped once at each of these, in this order.
const QStringList kTiledGravities = {
    QStringLiteral("northwest"), QStringLiteral("north"),  QStringLiteral("northeast"),
    QStringLiteral("west"),      QStringLiteral("center"), QStringLiteral("east"),
    QStringLiteral("southwest"), QStringLiteral("south"),  QStringLiteral("southeast"),
};

bool isSlanted(const QString &style)
{
    return style == QLatin1String("dangeqingxie") || style == QLatin1String("pingpuqingxie");
}

bool isTiled(const QString &style)
{
    return style == QLatin1String("pingpu") || style == QLatin1String("pingpuqingxie");
}

// An icon may hold several images; the converter would stamp every one of them or
// merge them with the picture, so only the first is used.
QString sourceArgument(const QString &sourcePath)
{
    if (suffixOf(sourcePath).compare(QLatin1String("ico"), Qt::CaseInsensitive) == 0)
        return sourcePath + QStringLiteral("[0]");
    return sourcePath;
}

// The converter reads coder prefixes ("label:", "caption:") and other tricks from a
// file argument; only a real, readable image file may reach it.
bool isReadableImageFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return false;
    QImageReader reader(info.absoluteFilePath());
    reader.setDecideFormatFromContent(true);
    return reader.canRead();
}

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

    const QString fill = QStringLiteral("rgba(") + textColor + textOpacity + QLatin1Char(')');
    const QString angle = isSlanted(textStyle) ? QStringLiteral("15") : QStringLiteral("0");
    const QString literalText = MagickEscape::annotateText(text);
    sourcePath = QDir::fromNativeSeparators(sourcePath);

    QStringList arguments{sourceArgument(sourcePath),
                          QStringLiteral("-font"), fontPath,
                          QStringLiteral("-density"), QStringLiteral("72"),
                          QStringLiteral("-pointsize"), fontSize,
                          QStringLiteral("-fill"), fill};
    if (isTiled(textStyle)) {
        for (const QString &tileGravity : kTiledGravities) {
            arguments << QStringLiteral("-gravity") << tileGravity
                      << QStringLiteral("-annotate") << angle + QStringLiteral("x0") << literalText;
        }
    } else {
        arguments << QStringLiteral("-gravity") << gravity
                  << QStringLiteral("-annotate")
                  << QStringLiteral("%1x0+%2+%3").arg(angle, marginH, marginV) << literalText;
    }
    arguments << MagickEscape::outputPath(out);

    qDebug() << "----------------------------------word" << arguments;
    const QString result = ConvertRunner::run(arguments);
    if (!ConvertRunner::isSuccess(result))
        qDebug().noquote() << "Image Wordprocessing failed: " + result;
    return result;
}

QString AllPush::pictureWatermark(const QString &out)
{
    if (picturePath.isEmpty()) {
        QFile::copy(sourcePath, out);
        return QStringLiteral("no");
    }
    if (!isReadableImageFile(picturePath))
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
        {QFileInfo(picturePath).absoluteFilePath(),
         QStringLiteral("-resize"), imageScale,
         QStringLiteral("-alpha"), QStringLiteral("on"),
         QStringLiteral("-channel"), QStringLiteral("A"),
         QStringLiteral("-evaluate"), QStringLiteral("Multiply"), imageOpacity,
         MagickEscape::outputPath(scaled)},
        ConvertRunner::kNoStartWait, ConvertRunner::kDefaultFinishWaitMs);
    if (!QFileInfo(scaled).isFile()) {
        if (!ConvertRunner::isSuccess(scaling) && !scaling.isEmpty())
            return scaling;
        return QStringLiteral("Watermark picture could not be scaled: ") + picturePath;
    }

    return ConvertRunner::run({sourceArgument(sourcePath), scaled,
                               QStringLiteral("-gravity"), gravity,
                               QStringLiteral("-geometry"), QLatin1Char('+') + marginH + QLatin1Char('+') + marginV,
                               QStringLiteral("-compose"), QStringLiteral("over"),
                               QStringLiteral("-composite"),
                               MagickEscape::outputPath(out)});
}
