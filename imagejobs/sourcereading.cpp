#include "sourcereading.h"

#include "regularfile.h"

#include <QFile>

namespace {

// A header with more segments than this before its frame is no JPEG worth reading on.
const int kMostMarkers = 512;

bool readByte(QFile &file, quint8 *byte)
{
    char c;
    if (!file.getChar(&c))
        return false;
    *byte = quint8(c);
    return true;
}

bool readLength(QFile &file, int *length)
{
    quint8 high, low;
    if (!readByte(file, &high) || !readByte(file, &low))
        return false;
    *length = (high << 8) | low;
    return *length >= 2;
}

bool isFrameHeader(quint8 marker)
{
    // SOF0 to SOF15, except DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

// Components of the JPEG's frame, 0 when the file is no JPEG or its header ends first.
int frameComponents(QFile &file)
{
    quint8 first, second;
    if (!readByte(file, &first) || !readByte(file, &second) || first != 0xff || second != 0xd8)
        return 0;
    for (int markers = 0; markers < kMostMarkers; ++markers) {
        quint8 byte;
        if (!readByte(file, &byte) || byte != 0xff)
            return 0;
        quint8 marker = 0xff;
        while (marker == 0xff) { // fill bytes
            if (!readByte(file, &marker))
                return 0;
        }
        if (marker == 0xd9 || marker == 0xda) // end of image, start of scan: no frame before
            return 0;
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) // no length follows
            continue;
        int length;
        if (!readLength(file, &length))
            return 0;
        if (isFrameHeader(marker)) {
            // precision, height (2), width (2), then the component count
            const QByteArray frame = file.read(6);
            return frame.size() == 6 ? quint8(frame.at(5)) : 0;
        }
        if (!file.seek(file.pos() + length - 2))
            return 0;
    }
    return 0;
}

} // namespace

namespace SourceReading {

QStringList upright()
{
    // Turned, the picture keeps its old page (a transposed one even an offset), which
    // gravity, PNG offsets and PDF page sizes would follow.
    return {QStringLiteral("-auto-orient"), QStringLiteral("+repage")};
}

Colours coloursOf(const QString &path)
{
    const auto file = Platform::openRegularFile(path);
    if (!file)
        return Colours::Rgb;
    switch (frameComponents(*file)) {
    case 1:
        return Colours::Grey;
    case 4:
        return Colours::Cmyk;
    default:
        return Colours::Rgb;
    }
}

QStringList toSrgb(Colours colours)
{
    switch (colours) {
    case Colours::Grey:
    case Colours::Cmyk:
        return {QStringLiteral("-colorspace"), QStringLiteral("sRGB"), QStringLiteral("-type"),
                QStringLiteral("TrueColor")};
    case Colours::Rgb:
        break;
    }
    return {};
}

QStringList forDrawing(const QString &path)
{
    return upright() + toSrgb(coloursOf(path));
}

} // namespace SourceReading
