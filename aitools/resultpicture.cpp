#include "resultpicture.h"

#include "convertrunner.h"
#include "logcategories.h"
#include "picturedownload.h"
#include "pixellimits.h"
#include "watermarkfont.h"
#include "wholefile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

constexpr int kDownloadConnectSeconds = 10;
constexpr int kDownloadTotalSeconds = 10;

const QString kBrandText = QStringLiteral("ZorvaneAI图片格式转换");

} // namespace

namespace ResultPicture {

QString cleanCopyPath(const QString &tilePath)
{
    return tilePath.left(tilePath.lastIndexOf(QLatin1Char('.'))) + QStringLiteral("2.jpeg");
}

QStringList stampArguments(const QString &source, const QString &target)
{
    // "SimHei" stands for the default watermark font, passed by path so the Chinese
    // brand text is really drawn.
    QStringList arguments{source,       QStringLiteral("-font"),     Platform::defaultWatermarkFont(),
                          QStringLiteral("-density"),  QStringLiteral("72"), QStringLiteral("-pointsize"),
                          QStringLiteral("45"),        QStringLiteral("-fill"), QStringLiteral("rgba(255,255,255,0.55)")};
    const char *gravities[] = {"northwest", "north",     "northeast", "west",     "center",
                               "east",      "southwest", "south",     "southeast"};
    for (const char *gravity : gravities) {
        arguments << QStringLiteral("-gravity") << QString::fromLatin1(gravity) << QStringLiteral("-annotate")
                  << QStringLiteral("%1x0").arg(15) << kBrandText;
    }
    arguments << target;
    return arguments;
}

QString stampTextWatermark(const QString &source, const QString &target)
{
    const QString folder = QFileInfo(target).absolutePath();
    QTemporaryDir scratch(folder + QStringLiteral("/.stamp-XXXXXX"));
    if (!scratch.isValid())
        return QStringLiteral("cannot make a work folder in ") + folder;
    const QString input = scratch.filePath(QStringLiteral("source.jpeg"));
    const QString output = scratch.filePath(QStringLiteral("stamped.jpeg"));
    if (::link(QFile::encodeName(source).constData(), QFile::encodeName(input).constData()) != 0
        && !QFile::copy(source, input))
        return QStringLiteral("cannot read ") + source;

    const QStringList arguments = stampArguments(input, output);
    qCDebug(lcAiTools) << "----------------------------------word" << arguments;
    const ConvertRunner::Outcome outcome = ConvertRunner::runForOutcome(arguments);
    if (outcome.finished && !outcome.succeeded)
        qCDebug(lcAiTools) << "Image Wordprocessing failed. Exit code: " << outcome.exitCode;
    if (!outcome.succeeded)
        return outcome.text;
    // Only a whole, readable picture becomes the tile file.
    if (QImageReader(output).size().isEmpty())
        return QStringLiteral("the converter wrote no picture");
    // A link never replaces a file that is already there.
    if (::link(QFile::encodeName(output).constData(), QFile::encodeName(target).constData()) != 0)
        return QStringLiteral("cannot write ") + target;
    return outcome.text;
}

QImage decodePicture(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true); // the clean copy and the tile are written without a tag
    if (!PixelLimits::system().allows(reader.size()))
        return QImage();
    return reader.read();
}

namespace {

// The clean copy of the downloaded picture at cleanPath; the bytes go as soon as they are
// decoded and the decoded picture once it is written, so neither outlives its use.
bool writeCleanCopy(Online::PictureDownload download, const QString &cleanPath)
{
    // A cut or refused transfer is no picture, even when its first part decodes.
    QImage image = download.complete() ? decodePicture(download.bytes) : QImage();
    download.bytes = QByteArray();
    if (image.isNull()) {
        qCDebug(lcAiTools) << "png no";
        return false;
    }
    qCDebug(lcAiTools) << cleanPath;
    QSaveFile clean(cleanPath);
    if (!clean.open(QIODevice::WriteOnly) || !QImageWriter(&clean, "jpeg").write(image) || !Platform::commitWhole(clean)) {
        qCDebug(lcAiTools) << "图片保存失败！";
        return false;
    }
    qCDebug(lcAiTools) << "图片保存成功！";
    return true;
}

} // namespace

bool downloadAndStamp(const std::string &url, const QString &tilePath, const std::atomic<bool> *cancel)
{
    Online::PictureDownload download =
        Online::downloadPicture(url, kDownloadConnectSeconds, kDownloadTotalSeconds, Online::kPictureDownloadCap, cancel);
    // A decode can hold the picture's full size, up to half a gigabyte: none once cancelled.
    if (cancel && cancel->load())
        return false;
    const QString cleanPath = cleanCopyPath(tilePath);
    if (!writeCleanCopy(std::move(download), cleanPath))
        return false;
    return ConvertRunner::isSuccess(stampTextWatermark(cleanPath, tilePath));
}

} // namespace ResultPicture
