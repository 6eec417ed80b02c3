#include "firstimage.h"

#include "regularfile.h"

#include <QImageReader>

namespace {

bool hasSuffix(const QString &path, const char *suffix)
{
    return path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
}

}

bool mayHoldSeveralImages(const QString &path)
{
    for (const char *suffix : {".ico", ".cur", ".webp", ".gif", ".tif", ".tiff", ".mng", ".apng"}) {
        if (hasSuffix(path, suffix))
            return true;
    }
    // Only a regular file is opened to look (a FIFO's open would wait for a writer).
    if (!Platform::isRegularFile(path))
        return false;
    QImageReader reader(path);
    const QByteArray format = reader.format().toLower();
    if (format == "ico" || format == "cur" || format == "webp" || format == "gif" || format == "tiff")
        return true;
    return reader.imageCount() > 1 || reader.supportsAnimation();
}

QString firstImageInput(const QString &plainName, const QString &path)
{
    return mayHoldSeveralImages(path) ? plainName + QStringLiteral("[0]") : plainName;
}
