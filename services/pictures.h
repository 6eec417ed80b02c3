#pragma once
#include <QByteArray>
#include <QString>

// Pictures the stand-in makes itself: a PNG of the given size whose colours follow seed.
QByteArray makePicturePng(int width, int height, const QString &seed);
