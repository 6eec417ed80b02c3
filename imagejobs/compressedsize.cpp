#include "compressedsize.h"

#include "convertrunner.h"
#include "imagefiletexts.h"
#include "magickescape.h"
#include "workfolder.h"

#include <QDebug>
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
    const int cut = text.lastIndexOf(QLatin1Char('.')) + 2;
    SizeValue parsed;
    parsed.value = text.left(cut).toDouble();
    parsed.unit = text.mid(cut).remove(QLatin1Char(' '));
    return parsed;
}

bool isSmallerUnit(const QString &present, const QString &expected)
{
    return (present == QLatin1String("B") && expected == QLatin1String("KB"))
        || (present == QLatin1String("B") && expected == QLatin1String("MB"))
        || (present == QLatin1String("KB") && expected == QLatin1String("MB"));
}

// The source as JPEG at the converter's default quality; Qt re-encodes it when the
// converter cannot.
void convertToJpeg(const QString &source, const QString &target)
{
    const QString result = ConvertRunner::run({firstImageInput(source), MagickEscape::outputPath(target)});
    if (ConvertRunner::isSuccess(result))
        return;
    const QImage image(source);
    if (!image.isNull())
        image.save(target, "jpg");
}

}

QString estimateQualityText(int level)
{
    return QString::number(50.0 - level * 0.49, 'f', 1);
}

QString sampleQualityText(int level)
{
    return QString::number(70.6969696969697 - level * 0.696969696969697, 'f', 1);
}

void compressDraw(const QString &in, const QString &out, const QString &quality)
{
    const ConvertRunner::Outcome outcome = ConvertRunner::runForOutcome(
        {QStringLiteral("-quality"), quality, in, MagickEscape::outputPath(out)});
    if (outcome.succeeded) {
        qDebug() << "CompressDraw----------Image processing successful.";
        return;
    }
    if (!outcome.finished)
        return;
    qDebug().noquote() << "CompressDraw----------Image processing failed. Exit code: " + QString::number(outcome.exitCode);
    qDebug().noquote() << "CompressDraw----------Error details: " + outcome.text;
}

QString firstImageInput(const QString &path)
{
    if (path.endsWith(QLatin1String(".ico"), Qt::CaseInsensitive))
        return path + QStringLiteral("[0]");
    return path;
}

QString sampleCompressedSize(const QString &path, int level)
{
    qDebug() << "1212-------------------------------------------------------------";
    // Level 0 keeps the file as it is, so there is nothing to sample.
    if (level == 0)
        return QStringLiteral("0");

    const auto workFolder = Platform::makePrivateWorkFolder(QStringLiteral("varotesk-sample-"));
    if (!workFolder)
        return QString();
    const QString sample = workFolder->filePath(QStringLiteral("13.jpg"));
    convertToJpeg(path, sample);
    compressDraw(sample, sample, sampleQualityText(level));
    const QString result = fileSizeText(sample);
    if (QFile::exists(sample) && !QFile::remove(sample))
        qDebug() << "Failed to delete file:" << sample;
    qDebug() << "3434-------------------------------------------------------------";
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
    return isSmallerUnit(now.unit, later.unit) ? presentText : QStringLiteral("no");
}
