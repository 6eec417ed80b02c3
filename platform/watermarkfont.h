#pragma once
#include <QString>
#include <QStringList>

// The fonts of text watermarks, standing in for the Windows font folder.
namespace Platform {

// The default font for watermark text: "simhei.ttf" beside the program when present,
// else the system's CJK font, so Chinese text is always drawn.
QString defaultWatermarkFont();

// The system's font folders, searched for watermark fonts.
QStringList systemFontFolders();

// The font files offered for watermarks, in the order they are listed: the default font
// first (so the first entry, which becomes the watermark's font, draws Chinese), then
// every "*.ttf" and "*.ttc" below each folder, each folder's files sorted by path. A file
// reached twice (a link, or the default font found again in a folder) comes once.
QStringList watermarkFontFiles(const QStringList &folders);

} // namespace Platform
