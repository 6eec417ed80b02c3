/*
 * Makes JPEGs whose EXIF block carries a chosen Orientation, reads that tag and the untouched
 * pixels back from files, and works out how the stored pixels should look when shown. The tag is
 * written and parsed byte by byte here, so checks on it don't rest on an image library. A second
 * group writes CMYK, grey and sRGB forms of a picture and asks identify for a file's colour space.
 * Work for ImageMagick's converter is done in a scratch folder under plain names, and the result
 * is then copied to the wanted path.
 */
#include "orientedpictures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

namespace {

const int kOrientationTag = 0x0112;
const int kShortType = 3;

// 0x0112 is appended as 01 12 in big-endian order and as 12 01 in little-endian order.
void put16(QByteArray &bytes, quint16 value, OrientedPictures::ByteOrder order)
{
    if (order == OrientedPictures::ByteOrder::BigEndian) {
        bytes.append(char(value >> 8));
        bytes.append(char(value & 0xff));
    } else {
        bytes.append(char(value & 0xff));
        bytes.append(char(value >> 8));
    }
}

// The halves change places as well as the bytes in them: 8 in little-endian order is 08 00 00 00.
void put32(QByteArray &bytes, quint32 value, OrientedPictures::ByteOrder order)
{
    if (order == OrientedPictures::ByteOrder::BigEndian) {
        put16(bytes, quint16(value >> 16), order);
        put16(bytes, quint16(value & 0xffff), order);
    } else {
        put16(bytes, quint16(value & 0xffff), order);
        put16(bytes, quint16(value >> 16), order);
    }
}

// The TIFF structure of an EXIF block: header, IFD0 with the one entry, no next IFD.
QByteArray orientationTiff(int orientation, OrientedPictures::ByteOrder order)
{
    // The result is 26 bytes long: 8 of header, 2 for the entry count, 12 for the entry and 4 for
    // the next directory's offset.
    QByteArray tiff;
    tiff.append(order == OrientedPictures::ByteOrder::BigEndian ? QByteArray("MM", 2) : QByteArray("II", 2));
    put16(tiff, 42, order);
    // Offsets count from the start of this structure, so 8 puts the directory right behind the
    // header.
    put32(tiff, 8, order);
    put16(tiff, 1, order);
    put16(tiff, kOrientationTag, order);
    put16(tiff, kShortType, order);
    put32(tiff, 1, order);
    put16(tiff, quint16(orientation), order); // a SHORT sits left-justified in the value field
    put16(tiff, 0, order);
    put32(tiff, 0, order);
    return tiff;
}

// The caller must have checked that the bytes from at to at + size are there. Little-endian input
// is walked backwards: 12 01 is read as 01, then 12, giving 0x0112.
quint32 read(const QByteArray &bytes, int at, int size, bool bigEndian)
{
    quint32 value = 0;
    for (int i = 0; i < size; ++i) {
        // Without the cast to quint8, a byte of 0x80 or more could become negative where char is
        // signed and spoil the higher bits.
        const quint32 byte = quint8(bytes.at(at + (bigEndian ? i : size - 1 - i)));
        value = (value << 8) | byte;
    }
    return value;
}

// The Orientation in the first directory of the TIFF structure starting at `at`, or -1
// when none is there.
int orientationInTiff(const QByteArray &bytes, int at)
{
    if (at < 0 || at + 8 > bytes.size())
        return -1;
    const QByteArray mark = bytes.mid(at, 4);
    bool bigEndian;
    if (mark == QByteArray("MM\0*", 4))
        bigEndian = true;
    else if (mark == QByteArray("II*\0", 4))
        bigEndian = false;
    else
        return -1;
    // Computed in 64 bits, so that a huge offset from the file cannot wrap round and slip past the
    // size check.
    const qint64 ifd = at + qint64(read(bytes, at + 4, 4, bigEndian));
    if (ifd + 2 > bytes.size())
        return -1;
    const int count = int(read(bytes, int(ifd), 2, bigEndian));
    for (int i = 0; i < count; ++i) {
        const qint64 entry = ifd + 2 + qint64(i) * 12;
        // The entry count comes from the file and may promise more entries than there are bytes,
        // so each entry is checked before it is read.
        if (entry + 12 > bytes.size())
            return -1;
        // The value is read as two bytes at offset 8 in both byte orders, since a SHORT fills the
        // front of the four-byte field. An Orientation entry of another type is passed over.
        if (read(bytes, int(entry), 2, bigEndian) == kOrientationTag
            && read(bytes, int(entry) + 2, 2, bigEndian) == kShortType)
            return int(read(bytes, int(entry) + 8, 2, bigEndian));
    }
    return -1;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // QSaveFile puts the new content in place only at commit(), so a failed write leaves an
    // earlier file at this path as it was.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

bool runConverter(const QStringList &arguments, const QString &folder)
{
    QProcess convert;
    convert.setWorkingDirectory(folder);
    convert.start(QStringLiteral("/usr/bin/convert"), arguments);
    // A run that takes over a minute, crashes or exits with a code other than 0 counts as failed.
    return convert.waitForFinished(60000) && convert.exitStatus() == QProcess::NormalExit && convert.exitCode() == 0;
}

// picture written by the converter from a PNG in a scratch folder, then copied to path.
QString convertPicture(const QString &path, const QImage &picture, const QStringList &options)
{
    // The folder goes away with this object, so the result has to be copied out before the
    // function returns.
    QTemporaryDir scratch;
    if (!scratch.isValid() || !picture.save(scratch.filePath(QStringLiteral("in.png"))))
        return QString();
    // The output takes the suffix of the final path because the converter picks the format from
    // it.
    const QString out = QStringLiteral("out.") + QFileInfo(path).suffix();
    if (!runConverter(QStringList{QStringLiteral("in.png")} + options + QStringList{out}, scratch.path()))
        return QString();
    // QFile::copy() does not overwrite, so an existing file has to go first. This comes after the
    // conversion, so a failed one leaves it in place.
    QFile::remove(path);
    return QFile::copy(scratch.filePath(out), path) ? path : QString();
}

} // namespace

namespace OrientedPictures {

QByteArray taggedJpeg(const QImage &stored, int orientation, ByteOrder order, int quality)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // The segment is inserted behind the two-byte start marker, so the data must really begin with
    // it.
    if (!stored.save(&buffer, "jpg", quality) || !jpeg.startsWith("\xff\xd8"))
        return QByteArray();
    // The length 6 is given because the literal holds zero bytes, at which a plain C string would
    // end.
    const QByteArray payload = QByteArray("Exif\0\0", 6) + orientationTiff(orientation, order);
    QByteArray segment("\xff\xe1", 2);
    // The length counts its own two bytes but not the marker: 6 + 26 bytes of payload give 34.
    put16(segment, quint16(payload.size() + 2), ByteOrder::BigEndian); // JPEG lengths are big-endian
    segment += payload;
    return jpeg.insert(2, segment);
}

QString writeTaggedJpeg(const QString &path, const QImage &stored, int orientation, ByteOrder order, int quality)
{
    const QByteArray bytes = taggedJpeg(stored, orientation, order, quality);
    return !bytes.isEmpty() && writeFile(path, bytes) ? path : QString();
}

// Goes through the shown picture and fetches each pixel from where it is stored. With orientation
// 6 and a stored picture of 4 x 3, the result is 3 x 4 and its top left pixel comes from (0, 2),
// the stored bottom left. Values outside 2 to 8 give a plain copy.
QImage upright(const QImage &stored, int orientation)
{
    const int w = stored.width();
    const int h = stored.height();
    const bool sideways = orientation >= 5 && orientation <= 8;
    QImage shown(sideways ? QSize(h, w) : QSize(w, h), stored.format());
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            // Where the shown pixel (x, y) is stored.
            int sx = x;
            int sy = y;
            switch (orientation) {
            case 2: sx = w - 1 - x; break;
            case 3: sx = w - 1 - x; sy = h - 1 - y; break;
            case 4: sy = h - 1 - y; break;
            case 5: sx = y; sy = x; break;
            case 6: sx = y; sy = h - 1 - x; break;
            case 7: sx = w - 1 - y; sy = h - 1 - x; break;
            case 8: sx = w - 1 - y; sy = x; break;
            default: break;
            }
            shown.setPixel(x, y, stored.pixel(sx, sy));
        }
    }
    return shown;
}

QImage storedPixels(const QString &path)
{
    QImageReader reader(path);
    // With automatic rotation on, the reader would apply the tag and hide how the pixels are
    // stored.
    reader.setAutoTransform(false);
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

// Returns 0 when the file cannot be read or no Orientation is found.
int orientationTag(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.readAll();
    // A TIFF file starts with the structure itself, so the start of the file is tried before any
    // search.
    int found = orientationInTiff(bytes, 0);
    if (found >= 0)
        return found;
    // EXIF blocks: JPEG's APP1 starts "Exif\0\0"; PNG's chunk "eXIf" and WebP's "EXIF"
    // (then its size) hold the TIFF structure itself, or after "Exif\0\0".
    const QList<QPair<QByteArray, int>> marks{{QByteArray("Exif\0\0", 6), 6}, {QByteArray("eXIf"), 4},
                                              {QByteArray("EXIF"), 8}};
    for (const auto &mark : marks) {
        // The letters of a mark can also turn up by chance in other data, so the search goes on
        // until a hit is followed by a TIFF header with the tag. In a file from taggedJpeg() the
        // mark is at 6 and the structure at 12.
        for (int at = bytes.indexOf(mark.first); at >= 0; at = bytes.indexOf(mark.first, at + 1)) {
            found = orientationInTiff(bytes, at + mark.second);
            if (found >= 0)
                return found;
        }
    }
    return 0;
}

// Each quarter has its own colour and the top left corner a white patch, so a wrong turn or
// mirroring shows. The right and lower parts take the odd pixel: a width of 5 splits into 2 and 3.
QImage asymmetric(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, w / 2, h / 2, QColor(220, 30, 30));
    painter.fillRect(w / 2, 0, w - w / 2, h / 2, QColor(30, 200, 40));
    painter.fillRect(0, h / 2, w / 2, h - h / 2, QColor(40, 60, 220));
    painter.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, QColor(240, 220, 60));
    painter.fillRect(0, 0, qMax(1, w / 6), qMax(1, h / 6), Qt::white);
    return image;
}

} // namespace OrientedPictures

namespace ColourPictures {

QString writeCmykJpeg(const QString &path, const QImage &picture, int quality)
{
    return convertPicture(path, picture,
                          {QStringLiteral("-colorspace"), QStringLiteral("CMYK"), QStringLiteral("-quality"),
                           QString::number(quality)});
}

QString writeGreyJpeg(const QString &path, const QImage &picture, int quality)
{
    // From an 8-bit grey image, Qt's JPEG writer stores a single channel instead of three.
    return picture.convertToFormat(QImage::Format_Grayscale8).save(path, "jpg", quality) ? path : QString();
}

QString writeSrgbForm(const QString &source, const QString &target)
{
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return QString();
    const QString in = QStringLiteral("in.") + QFileInfo(source).suffix();
    const QString out = QStringLiteral("out.") + QFileInfo(target).suffix();
    // Left alone, the PNG writer stores an all-grey picture as a grey PNG again.
    const QString written = out.endsWith(QLatin1String(".png")) ? QStringLiteral("PNG24:") + out : out;
    // The "PNG24:" prefix only tells the converter what to write; the file itself is named as in
    // out, which is what gets copied below. The source is copied in before the target is removed,
    // so both may be the same path.
    if (!QFile::copy(source, scratch.filePath(in))
        || !runConverter({in, QStringLiteral("-colorspace"), QStringLiteral("sRGB"), QStringLiteral("-type"),
                          QStringLiteral("TrueColor"), written},
                         scratch.path()))
        return QString();
    QFile::remove(target);
    return QFile::copy(scratch.filePath(out), target) ? target : QString();
}

QString colourspaceOf(const QString &path)
{
    QProcess identify;
    // The "[0]" limits identify to the first image of the file.
    identify.start(QStringLiteral("/usr/bin/identify"), {QStringLiteral("-format"), QStringLiteral("%[colorspace]\n"),
                                                         path + QStringLiteral("[0]")});
    if (!identify.waitForFinished(30000) || identify.exitCode() != 0)
        return QString();
    return QString::fromLatin1(identify.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

} // namespace ColourPictures
