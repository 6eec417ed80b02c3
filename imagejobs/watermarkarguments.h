#pragma once
#include <QString>
#include <QStringList>

// The converter's argument lists for text and picture watermarks. The watermark job
// and the live preview both build them here, so they stamp alike and both make user
// text literal. Files are named as the caller hands them: names this program chose.
namespace WatermarkArguments {

struct TextOptions
{
    QString fontPath;
    QString pointSize;
    QString color;   // "r,g,b," as the colour option keeps it
    QString opacity; // appended to the colour: "rgba(r,g,b,opacity)"
    QString style;   // "dange", "dangeqingxie", "pingpu" or "pingpuqingxie"
    QString gravity;
    QString marginH;
    QString marginV;
    QString text;    // as the user typed it
    // Follow the image's name: how it is read before the text is drawn on it
    // (SourceReading::forDrawing).
    QStringList sourceOptions;
    // The job pins the density; the preview scales the point size to its copy instead.
    bool pinDensity = true;
};

// Tiled styles stamp the text at all nine places and ignore gravity and margins.
bool isTiled(const QString &style);
// Slanted styles turn the text by 15 degrees.
bool isSlanted(const QString &style);

// The converter reads coder prefixes ("label:", "caption:") and other tricks from a
// file argument; only an existing, readable image file within the pixel limits may
// be named as a picture.
bool isReadablePicture(const QString &path);

// input and its source options, the font, size and fill, one "-gravity"/"-annotate"
// group per stamp, output.
QStringList text(const QString &input, const TextOptions &options, const QString &output);

// Turns the picture upright, scales it and multiplies its alpha by opacity.
QStringList pictureScaling(const QString &input, const QString &scale, const QString &opacity,
                           const QString &output);

// Lays picture over input, read with sourceOptions (SourceReading::forDrawing), at
// gravity, offset by the margins.
QStringList pictureComposite(const QString &input, const QStringList &sourceOptions, const QString &picture,
                             const QString &gravity,
                             const QString &marginH, const QString &marginV, const QString &output);

} // namespace WatermarkArguments
