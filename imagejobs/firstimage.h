#pragma once
#include <QString>

// Sources that may hold several images (icons, WebP, and any file whose reader counts
// more than one) are read as their first image wherever the converter reads them, so a
// step never writes numbered "-0", "-1" outputs beside the name it reports.

// True when path is such a source.
bool mayHoldSeveralImages(const QString &path);

// The converter's input argument for plainName, a name this program chose for path:
// plainName itself, or plainName followed by "[0]" when path may hold several images.
QString firstImageInput(const QString &plainName, const QString &path);
