#pragma once
// PNG files put together chunk by chunk, for tests of what reads or walks them.
#include <QByteArray>
#include <QtEndian>

namespace PngChunks {

inline QByteArray signature()
{
    return QByteArray("\x89PNG\r\n\x1a\n", 8);
}

// The CRC that ends a chunk, taken over its type and data.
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

// One chunk: its length, type, data and CRC.
inline QByteArray chunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(data.size()), out.data());
    out += type + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32(type + data), crc.data());
    return out + crc;
}

// The data of a header chunk: width x height, 8 bits a sample, colourType (2: RGB,
// 6: RGB with alpha, ...).
inline QByteArray header(quint32 width, quint32 height, char colourType)
{
    QByteArray data(13, '\0');
    qToBigEndian<quint32>(width, data.data());
    qToBigEndian<quint32>(height, data.data() + 4);
    data[8] = 8;
    data[9] = colourType;
    return data;
}

// The data of an image data chunk: rows as they stand (each led by its filter byte),
// zlib-compressed.
inline QByteArray imageData(const QByteArray &rows)
{
    QByteArray compressed = qCompress(rows);
    compressed.remove(0, 4); // qCompress's own length prefix; the rest is a zlib stream
    return compressed;
}

} // namespace PngChunks
