#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>

// Pictures whose stored pixels are not what a viewer shows, made at test time.
//
// A camera stores a portrait photo as landscape pixels plus an EXIF Orientation
// (1 to 8) that tells viewers how to turn them:
//   1 as stored         2 mirrored left-right   3 turned 180°        4 mirrored top-bottom
//   5 transposed        6 turned 90° clockwise  7 transverse         8 turned 90° anticlockwise
// ("transposed": the stored row y becomes the shown column y; "transverse": the same
// about the other diagonal).
namespace OrientedPictures {

enum class ByteOrder { BigEndian, LittleEndian };

// JPEG bytes whose decoded pixels are stored (as Qt's JPEG writer at quality keeps
// them) and whose EXIF block says orientation: an APP1 "Exif" segment right after SOI
// holding one IFD0 entry, Orientation (0x0112, SHORT), in the given byte order.
QByteArray taggedJpeg(const QImage &stored, int orientation, ByteOrder order = ByteOrder::BigEndian,
                      int quality = 95);
// The same written to path; path, or an empty text when it could not be written.
QString writeTaggedJpeg(const QString &path, const QImage &stored, int orientation,
                        ByteOrder order = ByteOrder::BigEndian, int quality = 95);

// What a viewer shows for stored pixels tagged with orientation (1 to 8).
QImage upright(const QImage &stored, int orientation);

// The file's pixels as stored (RGB32), as a reader that ignores the tag decodes them.
QImage storedPixels(const QString &path);

// The EXIF Orientation the file carries (in a JPEG's or WebP's EXIF block, a PNG's eXIf
// chunk or a TIFF's first directory), 0 when it carries none. A file that shows as
// stored answers 0 or 1.
int orientationTag(const QString &path);

// A picture with a different colour in each quarter and a mark at its top-left corner,
// so every turn and mirror gives a different result.
QImage asymmetric(int w, int h);

} // namespace OrientedPictures

// JPEGs that are not RGB, made at test time.
namespace ColourPictures {

// picture as a 4-component CMYK JPEG, converted by ImageMagick's real converter
// ("-colorspace CMYK"); path, or an empty text on failure.
QString writeCmykJpeg(const QString &path, const QImage &picture, int quality = 95);
// picture as a 1-component greyscale JPEG (Qt's writer, from Grayscale8).
QString writeGreyJpeg(const QString &path, const QImage &picture, int quality = 95);
// The sRGB form of source as ImageMagick reads it ("-colorspace sRGB -type TrueColor"),
// written to target (its suffix names the format); target, or an empty text on failure.
QString writeSrgbForm(const QString &source, const QString &target);
// The colour space identify reports ("sRGB", "CMYK", "Gray"), empty on failure.
QString colourspaceOf(const QString &path);

} // namespace ColourPictures
