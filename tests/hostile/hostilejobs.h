/*
 * Turns a kind of step into a complete set of job parameters and offers a coarse colour check for
 * the picture that comes out. A caller can walk everyStep(), name its rows with stepLabel(), build
 * each job with jobFor() and then pass centreColour() of the result to nearColour(). The enum, the
 * list, the labels and the switch in jobFor() are kept in line by hand, so a new step has to be
 * added to all four.
 */
#pragma once
// Shared by the hostile-input tests: one job per kind of step, over one source, with
// options that leave the middle of the picture as it was, so its colour tells which
// source a result came from.
#include "../imagejobs/jobtestsupport.h"
#include "imagejobparameters.h"
#include "watermarkfont.h"

#include <QColor>
#include <QImage>
#include <QMetaType>
#include <QString>

enum class Step { FormatPng, FormatJpe, FormatPdf, Compress, Size, Beautify, TextWatermark, PictureWatermark };
// Lets a Step travel in a QVariant, which is how Qt Test stores column values.
Q_DECLARE_METATYPE(Step)

inline const QList<Step> &everyStep()
{
    static const QList<Step> steps{Step::FormatPng, Step::FormatJpe, Step::FormatPdf, Step::Compress, Step::Size,
                                   Step::Beautify, Step::TextWatermark, Step::PictureWatermark};
    return steps;
}

inline const char *stepLabel(Step step)
{
    switch (step) {
    case Step::FormatPng: return "format .png";
    case Step::FormatJpe: return "format .jpe";
    case Step::FormatPdf: return "format .pdf";
    case Step::Compress: return "compress";
    case Step::Size: return "size";
    case Step::Beautify: return "beautify";
    case Step::TextWatermark: return "text watermark";
    case Step::PictureWatermark: return "picture watermark";
    }
    // Reached only by a value outside the enum; jobFor() answers such a value with default
    // parameters.
    return "";
}

// A batch of one (no pause) over source; picture is the watermark picture.
inline ImageJobParameters jobFor(Step step, const JobRoot &root, const QString &source, const QString &picture)
{
    ImageJobParameters p;
    switch (step) {
    case Step::FormatPng:
    case Step::FormatJpe:
    case Step::FormatPdf:
        p = root.batch(JobModeFormat, {source});
        p.targetSuffix = step == Step::FormatPng ? QStringLiteral(".png")
                       : step == Step::FormatJpe ? QStringLiteral(".jpe")
                                                 : QStringLiteral(".pdf");
        break;
    case Step::Compress:
        p = root.batch(JobModeCompress, {source});
        p.compressLevel = 50;
        break;
    case Step::Size:
        p = root.batch(JobModeSize, {source});
        // Doubling the size and turning by a right angle both keep the centre at the centre, so
        // the colour there still identifies the source.
        p.proportion = QStringLiteral("200%");
        p.rotateAngle = QStringLiteral("90");
        break;
    case Step::Beautify:
        p = root.batch(JobModeBeautify, {source});
        p.brightness = QStringLiteral("0");
        p.contrast = QStringLiteral("0");
        p.moonlight = QStringLiteral("0");
        // "4" is the text the exposure switch stores when it is off, so this counts as no effect,
        // like the zeros around it.
        p.exposure = QStringLiteral("4");
        p.oilPaint = QStringLiteral("0");
        p.noise = QStringLiteral("0");
        p.colorMode = QStringLiteral("color");
        break;
    case Step::TextWatermark:
    case Step::PictureWatermark:
        p = root.batch(JobModeWatermark, {source});
        // 0 selects text and 1 the picture. The fields of both kinds are filled either way, so
        // only this number separates the two steps.
        p.watermarkKind = step == Step::TextWatermark ? 0 : 1;
        p.text = QStringLiteral("@x %d");
        p.textStyle = QStringLiteral("dange");
        p.textColor = QStringLiteral("0,0,0,");
        p.textOpacity = QStringLiteral("1");
        p.fontPath = Platform::defaultWatermarkFont();
        p.fontSize = QStringLiteral("6");
        p.gravity = QStringLiteral("northwest");
        p.marginH = QStringLiteral("0");
        p.marginV = QStringLiteral("0");
        p.picturePath = picture;
        p.imageScale = QStringLiteral("0%");
        p.imageOpacity = QStringLiteral("1");
        break;
    }
    return p;
}

// The tolerance is inclusive and applies to each channel separately: against 200, a value of 240
// passes and 241 does not.
inline bool nearColour(const QColor &actual, const QColor &expected, int tolerance = 40)
{
    return qAbs(actual.red() - expected.red()) <= tolerance && qAbs(actual.green() - expected.green()) <= tolerance
        && qAbs(actual.blue() - expected.blue()) <= tolerance;
}

inline QColor centreColour(const QImage &image)
{
    // A null image gives an invalid colour whose channels read as 0, so it compares like black.
    // For even sizes the pixel is just past the middle: a width of 4 reads column 2.
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}
