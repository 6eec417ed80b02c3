#pragma once
#include <QImage>
#include <QSize>
#include <QString>

// The converter's width, height and area limits on this system. A picture whose header
// claims more is refused as unreadable before Qt decodes a single pixel, so a small
// file claiming a huge size can never exhaust memory.
struct PixelLimits
{
    qint64 width = 16000;
    qint64 height = 16000;
    qint64 area = 128000000;

    // Read once from "convert -list resource" ("16KP", "128MP": decimal units); the
    // values above stand in when the converter does not say.
    static PixelLimits system();
    // The limits a "-list resource" listing gives; fields it lacks keep their defaults.
    static PixelLimits parse(const QString &listing);

    bool allows(const QSize &size) const;
};

// Each of these opens the path once as a regular file (PictureFile): a FIFO or device
// is refused without waiting in its open.

// The picture's size as it shows (turned by its EXIF orientation), from its header
// alone; invalid when the header does not tell.
QSize uprightSize(const QString &path);

// False when the path is no regular file, or the picture's header claims more pixels
// than the system's limits allow. A picture whose header tells no size passes: nothing
// is known to refuse.
bool fitsPixelLimits(const QString &path);

// The picture decoded by Qt and turned upright, or a null image when it cannot be read
// or is too large.
QImage loadWithinPixelLimits(const QString &path);
