/*
 * Samples a compressed size by turning a picture into a JPEG in a private work folder, compressing
 * that file in place and reading its size text. A separate part compares two size texts by number
 * and unit to choose which one is shown. Conversion and compression return nothing, so a caller
 * learns the result only from the file they leave. Converter runs get their names from a
 * ConverterFiles object, which has to live until they end.
 */
#include "compressedsize.h"

#include "converterfiles.h"
#include "convertrunner.h"
#include "imagefiletexts.h"
#include "logcategories.h"
#include "pixellimits.h"
#include "whitebackground.h"
#include "workfolder.h"

#include <QFile>
#include <QImage>

namespace {

struct SizeValue
{
    double value = 0;
    QString unit;
};

// "1.5 KB" -> 1.5 and "KB"; "800.0  B" -> 800.0 and "B".
SizeValue parseSizeText(const QString &text)
{
    // Keeps one digit after the last dot: in "1.5 KB" the dot is at index 1, so cut is 3, the
    // number is "1.5" and the rest, " KB", loses its blank.
    const int cut = text.lastIndexOf(QLatin1Char('.')) + 2;
    SizeValue parsed;
    parsed.value = text.left(cut).toDouble();
    parsed.unit = text.mid(cut).remove(QLatin1Char(' '));
    return parsed;
}

// Answers false for equal units and for pairs not listed, so equal units have to be compared by
// number first.
bool isSmallerUnit(const QString &present, const QString &expected)
{
    return (present == QLatin1String("B") && expected == QLatin1String("KB"))
        || (present == QLatin1String("B") && expected == QLatin1String("MB"))
        || (present == QLatin1String("KB") && expected == QLatin1String("MB"));
}

}

void convertToJpeg(ConverterFiles &files, const QString &source, const QString &out)
{
    // A transparent picture is sampled as the compression job writes it: on white.
    const OpaqueInput opaque(source, files.workFolder());
    const QString input = opaque.path().isEmpty() ? QString() : files.input(opaque.path());
    const QString output = files.output(out);
    if (!input.isEmpty() && !output.isEmpty() && ConvertRunner::isSuccess(files.run({input, output})))
        return;
    // Reached when a name could not be made or the run failed. Qt then writes to the real path of
    // out, not to the converter's name for it.
    const QImage image = loadWithinPixelLimits(source);
    if (!image.isNull())
        composedOnWhite(image).save(out, "jpg");
}

QString estimateQualityText(int level)
{
    // Level 100 gives 50 - 49, so "1.0".
    return QString::number(50.0 - level * 0.49, 'f', 1);
}

QString sampleQualityText(int level)
{
    // Level 50 gives 70.697 - 34.848 = 35.848, so "35.8".
    return QString::number(70.6969696969697 - level * 0.696969696969697, 'f', 1);
}

void compressDraw(ConverterFiles &files, const QString &in, const QString &out, const QString &quality)
{
    ConvertRunner::Outcome outcome;
    const QString output = files.output(out, &outcome.text);
    // In place, the file is read under its own name.
    const QString input = output.isEmpty() ? QString() : in == out ? output : files.input(in, &outcome.text);
    if (!input.isEmpty())
        outcome = files.runForOutcome({QStringLiteral("-quality"), quality, input, output});
    else
        outcome.finished = true; // it could not even be handed its files: a failure like any other
    if (outcome.succeeded) {
        qCDebug(lcJobs) << "CompressDraw----------Image processing successful.";
        return;
    }
    // A run that never started or ran out of time ends here, without the exit code and error lines
    // below.
    if (!outcome.finished)
        return;
    qCDebug(lcJobs).noquote() << "CompressDraw----------Image processing failed. Exit code: " + QString::number(outcome.exitCode);
    qCDebug(lcJobs).noquote() << "CompressDraw----------Error details: " + outcome.text;
}

QString sampleCompressedSize(const QString &path, int level)
{
    qCDebug(lcJobs) << "1212-------------------------------------------------------------";
    // Level 0 keeps the file as it is, so there is nothing to sample.
    if (level == 0)
        return QStringLiteral("0");
    if (!fitsPixelLimits(path))
        return QString();

    const auto workFolder = Platform::makePrivateWorkFolder(QStringLiteral("varotesk-sample-"));
    if (!workFolder)
        return QString();
    QString result;
    {
        ConverterFiles files(workFolder->path());
        // The sample lies directly in the work folder, so the converter is given its bare name and
        // needs no folder link.
        const QString sample = workFolder->filePath(QStringLiteral("13.jpg"));
        convertToJpeg(files, path, sample);
        compressDraw(files, sample, sample, sampleQualityText(level));
        // The size has to be read before the sample is removed below.
        result = fileSizeText(sample);
        if (QFile::exists(sample) && !QFile::remove(sample))
            qCDebug(lcJobs) << "Failed to delete file:" << sample;
    }
    qCDebug(lcJobs) << "3434-------------------------------------------------------------";
    return result;
}

QString expectedSizeText(const QString &present, const QString &expected)
{
    if (expected == QLatin1String("1") || expected == QLatin1String("2"))
        return QString();

    const SizeValue now = parseSizeText(present);
    const SizeValue later = parseSizeText(expected);
    const QString presentText = QStringLiteral("%1 %2").arg(QString::number(now.value, 'f', 1), now.unit);
    if (now.unit == later.unit)
        return later.value > now.value ? presentText : QStringLiteral("no");
    // The unit decides here, not the number: "900.0 KB" against "1.2 MB" answers "900.0 KB",
    // although 900 is more than 1.2.
    return isSmallerUnit(now.unit, later.unit) ? presentText : QStringLiteral("no");
}
