/*
 * Decides whether a picture may hold several images, first by its suffix and then by its opened
 * content, and if so appends "[0]" to the name the converter reads.
 */
#include "firstimage.h"

#include "picturefile.h"

namespace {

bool hasSuffix(const QString &path, const char *suffix)
{
    return path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
}

}

bool mayHoldSeveralImages(const QString &path)
{
    // A listed suffix settles the answer without opening the file, so "a.GIF" counts even when
    // nothing readable is there.
    for (const char *suffix : {".ico", ".cur", ".webp", ".gif", ".tif", ".tiff", ".mng", ".apng"}) {
        if (hasSuffix(path, suffix))
            return true;
    }
    // Only a regular file is looked into (a FIFO's open would wait for a writer).
    PictureFile picture(path);
    if (!picture.isOpen())
        return false;
    const QByteArray format = picture.format().toLower();
    // The format is sniffed from the content, so a GIF named "a.png" is still caught.
    if (format == "ico" || format == "cur" || format == "webp" || format == "gif" || format == "tiff")
        return true;
    return picture.imageCount() > 1 || picture.supportsAnimation();
}

QString firstImageInput(const QString &plainName, const QString &path)
{
    return mayHoldSeveralImages(path) ? plainName + QStringLiteral("[0]") : plainName;
}
