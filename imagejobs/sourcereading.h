#pragma once
#include <QString>
#include <QStringList>

// How the converter is to read a source so that it works on what a viewer shows.
namespace SourceReading {

// Options that follow a source's name in a converter run: turned upright by its EXIF
// orientation (and the tag then says "as stored"). A picture without the tag is left as
// it is.
QStringList upright();

enum class Colours { Rgb, Grey, Cmyk };

// The colour model a JPEG's frame header declares (1 component grey, 4 CMYK); Rgb for
// every other picture, and for anything that is no regular file, which is never opened.
// Reads only the header's markers.
Colours coloursOf(const QString &path);

// Options that bring a grey or CMYK source to sRGB before colour is drawn on it: drawn
// in the source's own model, a red comes out cyan on CMYK and grey on grey, and the JPEG
// writer keeps a grey picture grey unless told otherwise. Empty for an RGB source, whose
// run stays as it was.
QStringList toSrgb(Colours colours);

// upright() and, when path is not RGB, toSrgb(): what follows the name of a source that
// colour is drawn on.
QStringList forDrawing(const QString &path);

} // namespace SourceReading
