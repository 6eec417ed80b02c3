// The beautify filter chain: the first filter writes the output, the rest rewrite it in
// place. The output is published only once every filter succeeded.
#include "allpush.h"

#include "convertrunner.h"
#include "pixellimits.h"
#include "sourcereading.h"
#include "stagedoutput.h"
#include "uniqueoutputpath.h"

#include <QFileInfo>

namespace {
const int kBrightnessContrastFinishWaitMs = 120000;
}

QString AllPush::beautify(const QString &folder, const QString &name)
{
    const QString out = makeUniqueOutputPath(outputRootFolder() + folder + name);
    lastOutput = out;
    if (QFileInfo::exists(sourcePath) && !fitsPixelLimits(sourcePath))
        return QStringLiteral("no");

    StagedOutput staged(out);
    const QString folderFailure = staged.prepare();
    if (!folderFailure.isEmpty())
        return folderFailure;
    const QString file = staged.temporaryPath();

    QString result = runBrightnessContrast(brightness, contrast, sourcePath, file);
    if (!ConvertRunner::isSuccess(result))
        return result;
    if (moonlight != QLatin1String("0")) {
        result = runBlueShift(moonlight, file, file);
        if (!ConvertRunner::isSuccess(result))
            return result;
    }
    if (exposure != QLatin1String("4")) {
        result = runExposure(exposure, file, file);
        if (!ConvertRunner::isSuccess(result))
            return result;
    }
    if (oilPaint != QLatin1String("0")) {
        result = runPaint(oilPaint, file, file);
        if (!ConvertRunner::isSuccess(result))
            return result;
    }
    if (colorMode == QLatin1String("color")) {
        result = runDepth8(file, file);
        if (!ConvertRunner::isSuccess(result))
            return result;
    } else if (colorMode == QLatin1String("Rec709Luma") || colorMode == QLatin1String("Rec709Luminance")) {
        result = runGrayscale(colorMode, file, file);
        if (!ConvertRunner::isSuccess(result))
            return result;
    }
    if (noise != QLatin1String("0")) {
        result = runNoise(noise, file, file);
        if (!ConvertRunner::isSuccess(result))
            return result;
    }
    return publishOutput(staged);
}

// Each filter reads in (the source, or the staged output itself) and writes out, the
// staged output's temporary file.
QString AllPush::runBrightnessContrast(const QString &brightnessValue, const QString &contrastValue,
                                       const QString &in, const QString &out)
{
    // The chain starts from the source: the filters work on colour, so a CMYK or grey
    // source is read as sRGB, as a viewer shows it. The later filters read that output.
    const QStringList colours = in == out ? QStringList() : SourceReading::toSrgb(SourceReading::coloursOf(in));
    return runConverter(in,
                        colours + QStringList{QStringLiteral("-brightness-contrast"),
                                              brightnessValue + QLatin1Char('x') + contrastValue},
                        out, ConvertRunner::kDefaultStartWaitMs, kBrightnessContrastFinishWaitMs);
}

QString AllPush::runBlueShift(const QString &factor, const QString &in, const QString &out)
{
    return runConverter(in, {QStringLiteral("-blue-shift"), factor}, out);
}

QString AllPush::runExposure(const QString &factor, const QString &in, const QString &out)
{
    return runConverter(in, {QStringLiteral("-evaluate"), QStringLiteral("Multiply"), factor}, out);
}

QString AllPush::runPaint(const QString &radius, const QString &in, const QString &out)
{
    return runConverter(in, {QStringLiteral("-paint"), radius}, out);
}

QString AllPush::runDepth8(const QString &in, const QString &out)
{
    return runConverter(in, {QStringLiteral("-depth"), QStringLiteral("8")}, out);
}

QString AllPush::runGrayscale(const QString &method, const QString &in, const QString &out)
{
    return runConverter(in, {QStringLiteral("-grayscale"), method}, out);
}

QString AllPush::runNoise(const QString &radius, const QString &in, const QString &out)
{
    return runConverter(in, {QStringLiteral("-noise"), radius}, out, ConvertRunner::kNoStartWait);
}
