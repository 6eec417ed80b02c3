/*
 * Finds out whether a picture is really see-through and, if so, lays it on white for formats and
 * steps that cannot carry alpha. The cheap test comes first: headerAllowsTransparency() reads only
 * the header and may say yes too often, then hasTransparency() looks at the decoded pixels.
 * composeOnWhite() does the blending. OpaqueInput joins these steps and ends with the path of an
 * opaque picture: the source itself, or a temporary PNG.
 */
#include "whitebackground.h"

#include "picturefile.h"
#include "pixellimits.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QtEndian>

namespace {

constexpr int kBandLines = 64;

// PNG: colour types 4 and 6 carry alpha; the others only through a tRNS chunk, which
// comes before the image data. A file with no end of chunks before its data cannot tell.
bool pngClaimsAlpha(QFile &file)
{
    // The header data holds width (4 bytes), height (4) and bit depth (1), which puts the colour
    // type at offset 9. Types 4 and 6 have the bit with value 4 set; 0, 2 and 3 do not.
    constexpr int kColourTypeOffset = 9;
    constexpr int kAlphaColourBit = 4;
    constexpr int kMostChunksBeforeData = 1000;
    qint64 position = 8; // past the signature
    for (int chunk = 0; chunk < kMostChunksBeforeData; ++chunk) {
        if (!file.seek(position))
            return false;
        const QByteArray head = file.read(8);
        if (head.size() < 8)
            return false;
        const quint32 length = qFromBigEndian<quint32>(head.constData());
        const QByteArray type = head.mid(4);
        if (type == "IHDR") {
            const QByteArray data = file.read(kColourTypeOffset + 1);
            if (data.size() <= kColourTypeOffset)
                return false;
            if (data.at(kColourTypeOffset) & kAlphaColourBit)
                return true;
        } else if (type == "tRNS") {
            return true;
        } else if (type == "IDAT" || type == "IEND") {
            return false;
        }
        // Widened to 64 bits first, so a huge claimed length cannot wrap round and send the walk
        // backwards. After the usual 13-byte IHDR the position goes from 8 to 33.
        position += 12 + qint64(length); // length, type, data and CRC
    }
    // Undecided counts as yes: the caller then decodes the picture and lets its pixels tell.
    return true;
}

// WebP: a simple lossy file has no alpha; a lossless one says so in its header bits, an
// extended one in its flags.
bool webpClaimsAlpha(const QByteArray &head)
{
    const QByteArray chunk = head.mid(12, 4);
    // The signature byte at 20 is followed by two 14-bit dimensions, which fill bits 0 to 27 of
    // the little-endian word at 21; bit 28 is the alpha flag. The word ends at byte 24, hence the
    // 25 bytes asked for.
    if (chunk == "VP8L" && head.size() >= 25 && quint8(head.at(20)) == 0x2f)
        return (qFromLittleEndian<quint32>(head.constData() + 21) >> 28) & 1;
    if (chunk == "VP8X" && head.size() >= 21)
        return head.at(20) & 0x10;
    return false;
}

bool imageFormatHoldsAlpha(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Invalid: // the header does not tell
    case QImage::Format_Mono:    // a palette may hold alpha
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        return true;
    default:
        return QImage::toPixelFormat(format).alphaUsage() == QPixelFormat::UsesAlpha;
    }
}

bool indexedHasTransparency(const QImage &image)
{
    // Always 256 entries, so any byte in a scan line is a valid index even when the colour table
    // is shorter.
    QVector<bool> seeThrough(256, false);
    bool any = false;
    const QVector<QRgb> table = image.colorTable();
    for (int i = 0; i < table.size() && i < 256; ++i) {
        if (qAlpha(table.at(i)) != 255)
            seeThrough[i] = any = true;
    }
    // A see-through colour counts only when a pixel uses it, but without one the pixels need no
    // look at all.
    if (!any)
        return false;
    for (int y = 0; y < image.height(); ++y) {
        const uchar *line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            if (seeThrough.at(line[x]))
                return true;
        }
    }
    return false;
}

// Reads each line as 32-bit pixels, so the caller must convert every other format first.
bool argbHasTransparency(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 255)
                return true;
        }
    }
    return false;
}

// Blends one channel with white, rounded to the nearest value by the added 127. It expects colour
// that is not premultiplied: 200 at alpha 128 gives (25600 + 32385 + 127) / 255 = 227. Alpha 255
// returns the channel unchanged, and alpha 0 returns 255.
int onWhite(int channel, int alpha)
{
    return (channel * alpha + 255 * (255 - alpha) + 127) / 255;
}

} // namespace

// A format not listed here counts as keeping alpha, and StagedOutput::writeImage() then writes the
// picture as it is.
bool formatDropsAlpha(const QByteArray &format)
{
    const QByteArray lower = format.toLower();
    return lower == "jpg" || lower == "jpeg" || lower == "jpe" || lower == "bmp" || lower == "xbm";
}

bool headerAllowsTransparency(const QString &path)
{
    PictureFile picture(path);
    if (!picture.isOpen())
        return false;
    QFile &file = *picture.file();
    // Peeked, not read, so the file's position stays where it was for later readers.
    const QByteArray head = file.peek(32);
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return pngClaimsAlpha(file);
    if (head.startsWith("RIFF") && head.mid(8, 4) == "WEBP")
        return webpClaimsAlpha(head);
    const QByteArray format = picture.format();
    if (format == "jpeg" || format == "xbm" || format == "pbm" || format == "pgm" || format == "ppm")
        return false;
    return imageFormatHoldsAlpha(picture.imageFormat());
}

bool hasTransparency(const QImage &image)
{
    if (image.isNull() || !image.hasAlphaChannel())
        return false;
    if (image.format() == QImage::Format_Indexed8)
        return indexedHasTransparency(image);
    // Alpha sits in the same place with or without premultiplication.
    if (image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_ARGB32_Premultiplied)
        return argbHasTransparency(image);
    // Other formats are converted in bands, so that a large picture is never held twice: a band
    // 4000 pixels wide takes about 1 MB. At a height of 100 the bands have 64 and 36 lines, and
    // the search stops at the first band with a see-through pixel.
    for (int top = 0; top < image.height(); top += kBandLines) {
        const int lines = qMin(kBandLines, image.height() - top);
        if (argbHasTransparency(image.copy(0, top, image.width(), lines).convertToFormat(QImage::Format_ARGB32)))
            return true;
    }
    return false;
}

void composeOnWhite(QImage &image)
{
    // An opaque picture is left untouched and keeps its format.
    if (!hasTransparency(image))
        return;
    const int dpmX = image.dotsPerMeterX();
    const int dpmY = image.dotsPerMeterY();
    // Also undoes premultiplication, which onWhite() depends on; premultiplied colour would be
    // weighted by alpha twice and come out too dark.
    image.convertTo(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            const int alpha = qAlpha(pixel);
            line[x] = qRgb(onWhite(qRed(pixel), alpha), onWhite(qGreen(pixel), alpha), onWhite(qBlue(pixel), alpha));
        }
    }
    // Every pixel is opaque now: the same bytes read as a picture without alpha.
    image.reinterpretAsFormat(QImage::Format_RGB32);
    image.setDotsPerMeterX(dpmX);
    image.setDotsPerMeterY(dpmY);
}

QImage composedOnWhite(const QImage &image)
{
    // The copy shares its pixels with the original until composeOnWhite() changes them, so the
    // caller's picture stays as it was and an opaque one costs no pixel copy.
    QImage page = image;
    composeOnWhite(page);
    return page;
}

OpaqueInput::OpaqueInput(const QString &source, const QString &folder)
{
    // Decoded only when its header leaves room for transparency.
    m_path = source;
    if (headerAllowsTransparency(source))
        take(loadWithinPixelLimits(source), source, folder);
}

// For a caller that already holds the decoded picture: neither the header test nor a second
// decoding takes place.
OpaqueInput::OpaqueInput(const QImage &decoded, const QString &source, const QString &folder)
{
    take(decoded, source, folder);
}

void OpaqueInput::take(QImage image, const QString &source, const QString &folder)
{
    m_path = source;
    // A null image has no transparency either, so a source that could not be decoded keeps its own
    // path.
    if (!hasTransparency(image))
        return;
    // Empty until the copy is complete, so each early return below leaves an empty path as the
    // sign of failure.
    m_path.clear();
    m_copy = std::make_unique<QTemporaryFile>(QDir(folder).filePath(QStringLiteral("opaque-XXXXXX.png")));
    if (!m_copy->open())
        return;
    composeOnWhite(image);
    QImageWriter writer(m_copy.get(), "png");
    // Written data may still sit in a buffer, so a full disk can show only at the flush.
    if (!writer.write(image) || !m_copy->flush() || m_copy->error() != QFileDevice::NoError)
        return;
    m_copy->close();
    // The file is deleted together with m_copy, so the path holds only as long as that object
    // lives.
    m_path = m_copy->fileName();
}
