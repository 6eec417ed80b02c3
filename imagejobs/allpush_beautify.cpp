// The beautify filter chain: the first filter writes the output, the rest rewrite it in place.
#include "allpush.h"

#include "convertrunner.h"
#include "magickescape.h"
#include "uniqueoutputpath.h"

namespace {
const int kBrightnessContrastFinishWaitMs = 120000;

QString runFilter(const QString &in, const QStringList &filter, const QString &out,
                  int startWaitMs = ConvertRunner::kDefaultStartWaitMs)
{
    return ConvertRunner::run(QStringList{in} + filter + QStringList{MagickEscape::outputPath(out)},
                              startWaitMs, ConvertRunner::kDefaultFinishWaitMs);
}
}

QString AllPush::beautify(const QString &folder, const QString &name)
{
    const QString out = makeUniqueOutputPath(outputRootFolder() + folder + name);
    lastOutput = out;

    QString result = runBrightnessContrast(brightness, contrast, sourcePath, out);
    if (!ConvertRunner::isSuccess(result))
        return result;
    if (moonlight != QLatin1String("0")) {
        result = runBlueShift(moonlight, out, out);
        if (!ConvertRunner::isSuccess(result))
            return result;
    }
    if (exposure != QLatin1String("4")) {
        result = runExposure(exposure, out, out);
        if (!ConvertRunner::isSuccess(result))
            return result;
    }
    if (oilPaint != QLatin1String("0")) {
        result = runPaint(oilPaint, out, out);
        if (!ConvertRunner::isSuccess(result))
            return result;
    }
    if (colorMode == QLatin1String("color")) {
        result = runDepth8(out, out);
        if (!ConvertRunner::isSuccess(result))
            return result;
    } else if (colorMode == QLatin1String("Rec709Luma") || colorMode == QLatin1String("Rec709Luminance")) {
        result = runGrayscale(colorMode, out, out);
        if (!ConvertRunner::isSuccess(result))
            return result;
    }
    if (noise != QLatin1String("0")) {
        result = runNoise(noise, out, out);
        if (!ConvertRunner::isSuccess(result))
            return result;
    }
    return QStringLiteral("yes");
}

QString AllPush::runBrightnessContrast(const QString &brightnessValue, const QString &contrastValue,
                                       const QString &in, const QString &out)
{
    return ConvertRunner::run({in, QStringLiteral("-brightness-contrast"),
                               brightnessValue + QLatin1Char('x') + contrastValue,
                               MagickEscape::outputPath(out)},
                              ConvertRunner::kDefaultStartWaitMs, kBrightnessContrastFinishWaitMs);
}

QString AllPush::runBlueShift(const QString &factor, const QString &in, const QString &out)
{
    return runFilter(in, {QStringLiteral("-blue-shift"), factor}, out);
}

QString AllPush::runExposure(const QString &factor, const QString &in, const QString &out)
{
    return runFilter(in, {QStringLiteral("-evaluate"), QStringLiteral("Multiply"), factor}, out);
}

QString AllPush::runPaint(const QString &radius, const QString &in, const QString &out)
{
    return runFilter(in, {QStringLiteral("-paint"), radius}, out);
}

QString AllPush::runDepth8(const QString &in, const QString &out)
{
    return runFilter(in, {QStringLiteral("-depth"), QStringLiteral("8")}, out);
}

QString AllPush::runGrayscale(const QString &method, const QString &in, const QString &out)
{
    return runFilter(in, {QStringLiteral("-grayscale"), method}, out);
}

QString AllPush::runNoise(const QString &radius, const QString &in, const QString &out)
{
    return runFilter(in, {QStringLiteral("-noise"), radius}, out, ConvertRunner::kNoStartWait);
}
