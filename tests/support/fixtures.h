#pragma once
#include <QColor>
#include <QImage>
#include <QString>

// Small images made at test time.
namespace Fixtures {

// A w x h image filled with one colour, saved at path in the format its suffix names.
// Returns path, or an empty string when it could not be written.
QString makeImage(const QString &path, int w, int h, const QColor &colour = QColor(200, 40, 40));

// A photo-like picture (gradients and shapes) so compression and filters have work to do.
QImage photoLike(int w, int h, int seed = 1);
QString makePhotoLike(const QString &path, int w, int h, int seed = 1, int jpegQuality = 92);

// A file with an image suffix whose bytes are no image.
QString makeBogusImage(const QString &path);

// The format identify reports for a file ("PNG", "JPEG", "PDF", ...), empty on failure.
QString identifyFormat(const QString &path);

// How many images identify finds in the file (frames, icon sizes, pages); 0 on failure.
int imageCount(const QString &path);

// True when most pixels of the image have equal red, green and blue.
bool isGrey(const QImage &image);

// Mean difference of the red, green and blue values of two pictures of one size, from 0
// (equal) to 255; -1 when their sizes differ.
double meanDifference(const QImage &a, const QImage &b);

} // namespace Fixtures
