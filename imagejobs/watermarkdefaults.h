#pragma once
#include "watermarkfont.h"

#include <QString>

// The watermark options as a job worker and the main window both start: one text stamp,
// red, the default font at 20 points, opaque, at the top left without margins; the
// picture at the scale choice's middle item and opaque.
namespace WatermarkDefaults {
inline QString textStyle() { return QStringLiteral("dange"); }
inline QString textColor() { return QStringLiteral("255,0,0,"); }
inline QString fontPath() { return Platform::defaultWatermarkFont(); }
inline QString fontSize() { return QStringLiteral("20"); }
inline QString textOpacity() { return QStringLiteral("1"); }
inline QString gravity() { return QStringLiteral("northwest"); }
inline QString marginV() { return QStringLiteral("0"); }
inline QString marginH() { return QStringLiteral("0"); }
inline QString imageScale() { return QStringLiteral("0%"); }
inline QString imageOpacity() { return QStringLiteral("1"); }
} // namespace WatermarkDefaults
