#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QTemporaryFile>
#include <memory>

// A file that holds no transparency shows a transparent picture as it looks on a white
// page. Left to themselves, the writers and the converter keep whatever colour lies under
// a transparent pixel (often black) and make a half-transparent one fully opaque.

// True for the formats whose files hold no alpha: jpg, jpeg, jpe, bmp (Qt writes 24-bit
// BMP) and xbm, in any letter case.
bool formatDropsAlpha(const QByteArray &format);

// True when the picture's header leaves room for transparency: its format can hold alpha
// and the header claims it (an alpha channel, a PNG transparency chunk, a WebP alpha
// flag) or cannot tell (a palette). Only such pictures are decoded to look for
// transparency; the others are opaque by their header alone. False for anything that is
// no regular file, which is never opened.
bool headerAllowsTransparency(const QString &path);

// True when some pixel of the picture is not fully opaque. A large picture is never
// copied whole for the look.
bool hasTransparency(const QImage &image);

// The picture composed on white when it has transparency, else the picture itself.
QImage composedOnWhite(const QImage &image);
// The same in place, without a second copy of the picture.
void composeOnWhite(QImage &image);

// What the converter is to read when it writes a file without alpha from source.
class OpaqueInput
{
public:
    // folder: a private work folder, where a copy composed on white is made when needed.
    OpaqueInput(const QString &source, const QString &folder);
    // The same for a picture already decoded from source.
    OpaqueInput(const QImage &decoded, const QString &source, const QString &folder);

    // source itself when it holds no transparency (or Qt cannot read it, so the converter
    // answers for it as before), else the copy composed on white; empty when that copy
    // could not be written.
    QString path() const { return m_path; }

private:
    // image: a picture this object may compose on white in place.
    void take(QImage image, const QString &source, const QString &folder);

    QString m_path;
    std::unique_ptr<QTemporaryFile> m_copy; // removed with this object
};
