/*
 * Builds the converter's argument lists for text and picture watermarks, and checks beforehand
 * that a file may be named as a picture. The converter works through its arguments from left to
 * right, so each list names the input first, then the options that prepare it, then the drawing or
 * compositing steps, and the output last. Nothing is run here.
 */
#include "watermarkarguments.h"

#include "magickescape.h"
#include "picturefile.h"
#include "pixellimits.h"
#include "sourcereading.h"

#include <QFileInfo>

namespace {

// A tiled text is stamped once at each of these, in this order.
const QStringList kTiledGravities = {
    QStringLiteral("northwest"), QStringLiteral("north"),  QStringLiteral("northeast"),
    QStringLiteral("west"),      QStringLiteral("center"), QStringLiteral("east"),
    QStringLiteral("southwest"), QStringLiteral("south"),  QStringLiteral("southeast"),
};

} // namespace

namespace WatermarkArguments {

bool isReadablePicture(const QString &path)
{
    // Opened once as a regular file; a reader for its content decides.
    PictureFile picture(QFileInfo(path).absoluteFilePath());
    // allows() passes a size that is not known, so canRead() is what refuses a file that is no
    // picture.
    return picture.canRead() && PixelLimits::system().allows(picture.size());
}

// Independent of isTiled(): "pingpuqingxie" is both slanted and tiled, and an unknown style is
// neither, which gives one straight stamp.
bool isSlanted(const QString &style)
{
    return style == QLatin1String("dangeqingxie") || style == QLatin1String("pingpuqingxie");
}

bool isTiled(const QString &style)
{
    return style == QLatin1String("pingpu") || style == QLatin1String("pingpuqingxie");
}

QStringList text(const QString &input, const TextOptions &options, const QString &output)
{
    // The colour brings its own trailing comma: "255,0,0," and "1" give "rgba(255,0,0,1)".
    const QString fill = QStringLiteral("rgba(") + options.color + options.opacity + QLatin1Char(')');
    const QString angle = isSlanted(options.style) ? QStringLiteral("15") : QStringLiteral("0");
    const QString literalText = MagickEscape::annotateText(options.text);

    QStringList arguments{input};
    arguments << options.sourceOptions << QStringLiteral("-font") << options.fontPath;
    // At 72 dots per inch one point is one pixel, so the text's size does not depend on the
    // density stored in the picture.
    if (options.pinDensity)
        arguments << QStringLiteral("-density") << QStringLiteral("72");
    // Font, size and fill are settings that stay in force, so they are given once, ahead of the
    // first "-annotate", and hold for all nine tiles.
    arguments << QStringLiteral("-pointsize") << options.pointSize << QStringLiteral("-fill") << fill;
    if (isTiled(options.style)) {
        for (const QString &tileGravity : kTiledGravities) {
            arguments << QStringLiteral("-gravity") << tileGravity
                      << QStringLiteral("-annotate") << angle + QStringLiteral("x0") << literalText;
        }
    } else {
        // With a slant of 15 and margins of 10 and 20 the geometry reads "15x0+10+20". The three
        // values go in by one arg() call, so a percent sign in one of them is not taken for a
        // placeholder.
        arguments << QStringLiteral("-gravity") << options.gravity
                  << QStringLiteral("-annotate")
                  << QStringLiteral("%1x0+%2+%3").arg(angle, options.marginH, options.marginV) << literalText;
    }
    arguments << output;
    return arguments;
}

QStringList pictureScaling(const QString &input, const QString &scale, const QString &opacity,
                           const QString &output)
{
    // Turned upright before the resize, so that the scale applies to the sides as they are seen.
    // "-alpha on" gives an opaque picture an alpha channel to multiply, and "-channel A" keeps the
    // colours out of it: an opacity of 0.5 turns full alpha into half, and half into a quarter.
    return QStringList{input} + SourceReading::upright()
        + QStringList{QStringLiteral("-resize"), scale,
                      QStringLiteral("-alpha"), QStringLiteral("on"),
                      QStringLiteral("-channel"), QStringLiteral("A"),
                      QStringLiteral("-evaluate"), QStringLiteral("Multiply"), opacity,
                      output};
}

QStringList pictureComposite(const QString &input, const QStringList &sourceOptions, const QString &picture,
                             const QString &gravity, const QString &marginH, const QString &marginV,
                             const QString &output)
{
    // sourceOptions stand before picture is named, so they turn and convert the input alone. The
    // order of the two images also decides which lies on top: the second is laid over the first.
    return QStringList{input} + sourceOptions
        + QStringList{picture,
                      QStringLiteral("-gravity"), gravity,
                      QStringLiteral("-geometry"), QLatin1Char('+') + marginH + QLatin1Char('+') + marginV,
                      QStringLiteral("-compose"), QStringLiteral("over"),
                      QStringLiteral("-composite"),
                      output};
}

} // namespace WatermarkArguments
