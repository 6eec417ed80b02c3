#pragma once
#include <QString>

// The default font for watermark text: "simhei.ttf" beside the program when present,
// else the system's CJK font, so Chinese text is always drawn.
namespace Platform {
QString defaultWatermarkFont();
}
