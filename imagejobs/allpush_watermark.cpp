// Text and picture watermarks.
#include "allpush.h"

#include "uniqueoutputpath.h"

#include <QFile>

QString AllPush::watermark(const QString &folder)
{
    const QString name = watermarkKind == 0 ? textName : imageName;
    const QString out = makeUniqueOutputPath(outputRootFolder() + folder + name);
    lastOutput = out;
    return watermarkKind == 0 ? textWatermark(out) : pictureWatermark(out);
}

QString AllPush::textWatermark(const QString &out)
{
    QFile::copy(sourcePath, out);
    return QStringLiteral("no");
}

QString AllPush::pictureWatermark(const QString &out)
{
    QFile::copy(sourcePath, out);
    return QStringLiteral("no");
}
