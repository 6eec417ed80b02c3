#pragma once
#include <QString>

// The output folder of each mode, below the output root. Each begins and ends with "/".
namespace ModeFolders {
inline QString format() { return QStringLiteral("/Zorvane/格式/"); }
inline QString compress() { return QStringLiteral("/Zorvane/压缩/"); }
inline QString size() { return QStringLiteral("/Zorvane/尺寸/"); }
inline QString beautify() { return QStringLiteral("/Zorvane/美化/"); }
inline QString watermark() { return QStringLiteral("/Zorvane/水印/"); }
}
