#pragma once
#include "testablepush.h"

#include <QImage>
#include <QString>

// A job of the beautify and watermark modes writing below outputRoot, whose mode
// folders are created here, with every filter at its skip value and the text in black.
class EffectsJob : public TestablePush
{
public:
    explicit EffectsJob(const QString &outputRoot);

    using AllPush::workFilePath;

    // The beautify filters: brightness, contrast, moonlight, exposure, oil paint, colour
    // mode and noise, in this order.
    void setFilters(const QStringList &values);

    // One image through the step, as the worker hands it over.
    QString beautifyImage(const QString &source);
    QString watermarkImage(const QString &source);
};

namespace EffectsCheck {

// Dark enough to count as text drawn on white.
bool isInk(QRgb pixel);
// Ink pixels inside rect.
int inkIn(const QImage &image, const QRect &rect);
// Leftmost column holding ink, or -1.
int firstInkColumn(const QImage &image);
// Colour distance that still counts as the same colour after compositing.
bool near(const QColor &actual, const QColor &expected, int tolerance = 3);

} // namespace EffectsCheck
