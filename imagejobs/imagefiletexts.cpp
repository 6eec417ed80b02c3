/*
 * Builds the dimension and size texts of a listed file. Dimensions come from loading the picture,
 * sizes from the file's metadata alone, and both size functions share one unit conversion.
 */
#include "imagefiletexts.h"

#include "logcategories.h"
#include "pixellimits.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

namespace {

QString sizeText(qint64 bytes)
{
    double value = static_cast<double>(bytes) / 1048576.0;
    QString unit = QStringLiteral("MB");
    // Units are 1024-based and tried from the largest down: 2560 bytes is under 1 MB and becomes
    // "2.5 KB", while 500 bytes is under 1 KB too and stays in bytes.
    if (value < 1) {
        value = static_cast<double>(bytes) / 1024.0;
        unit = QStringLiteral("KB");
        if (value < 1) {
            value = static_cast<double>(bytes);
            unit = QStringLiteral(" B");
        }
    }
    return QStringLiteral("%1 %2").arg(QString::number(value, 'f', 1), unit);
}

}

QString imageDimensionsText(const QString &path)
{
    // A header claiming more pixels than the limits is refused before any decode.
    const QImage image = loadWithinPixelLimits(QDir::toNativeSeparators(path));
    if (image.isNull()) {
        qCDebug(lcJobs).noquote() << "无法加载图片: " << path;
        return QString();
    }
    return QStringLiteral("%1*%2").arg(image.width()).arg(image.height());
}

QString fileSizeText(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return QString();
    return sizeText(info.size());
}

QString formatFileSize(const QString &path)
{
    const QFileInfo info(path);
    // An empty path lands here as well, which is how MyThread::measure gets its "1" for a picture
    // it cannot size.
    if (!info.exists()) {
        qCDebug(lcJobs) << "1";
        return QStringLiteral("1");
    }
    if (!info.isFile()) {
        qCDebug(lcJobs) << "2";
        return QStringLiteral("2");
    }
    return sizeText(info.size());
}
