#pragma once
// Small files whose header claims a huge picture, made at test time.
#include "filebytes.h"
#include "fixtures.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageWriter>
#include <QString>
#include <QtEndian>

namespace PixelBombs {

inline quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : data) {
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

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
    auto chunk = [](const QByteArray &type, const QByteArray &data) {
        QByteArray out(4, '\0');
        qToBigEndian<quint32>(static_cast<quint32>(data.size()), out.data());
        out += type + data;
        QByteArray crc(4, '\0');
        qToBigEndian<quint32>(crc32(type + data), crc.data());
        return out + crc;
    };
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(side), header.data());
    qToBigEndian<quint32>(static_cast<quint32>(side), header.data() + 4);
    header[8] = 8; // bit depth
    header[9] = 2; // RGB
    QByteArray zeros = qCompress(QByteArray(64 * 1024, '\0'));
    zeros.remove(0, 4); // qCompress's own length prefix; the rest is a zlib stream
    const QByteArray bytes = QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", zeros)
        + chunk("IEND", QByteArray());
    return ::writeFile(path, bytes) ? path : QString();
}

} // namespace PixelBombs
