#pragma once
// Small files whose header claims a huge picture, made at test time.
#include "filebytes.h"
#include "fixtures.h"
#include "pngchunks.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageWriter>
#include <QString>
#include <QtEndian>

namespace PixelBombs {

// A real photo-like JPEG whose frame header is rewritten to claim side x side pixels,
// cut short after its first part of scan data, as a truncated download would be.
inline QString truncatedJpeg(const QString &path, int side)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    if (!writer.write(Fixtures::photoLike(160, 120)))
        return QString();
    QByteArray bytes = buffer.data();
    const int frame = bytes.indexOf(QByteArray("\xff\xc0", 2));
    if (frame < 0)
        return QString();
    // Marker, length (2), precision (1), height (2), width (2).
    qToBigEndian<quint16>(static_cast<quint16>(side), bytes.data() + frame + 5);
    qToBigEndian<quint16>(static_cast<quint16>(side), bytes.data() + frame + 7);
    bytes.truncate(bytes.size() * 2 / 3);
    return ::writeFile(path, bytes) ? path : QString();
}

// A PNG signature and header claiming side x side RGB pixels, a little image data, its end.
inline QString hugePngHeader(const QString &path, int side)
{
    using namespace PngChunks;
    const auto claimed = static_cast<quint32>(side);
    const QByteArray bytes = signature() + chunk("IHDR", header(claimed, claimed, 2))
        + chunk("IDAT", imageData(QByteArray(64 * 1024, '\0'))) + chunk("IEND", QByteArray());
    return ::writeFile(path, bytes) ? path : QString();
}

} // namespace PixelBombs
