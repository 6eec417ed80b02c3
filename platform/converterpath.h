#pragma once
#include <QString>

// Where ImageMagick's converter lives. Always an absolute path, never looked up on PATH.
namespace Platform {
QString converterPath();
// Tests point this at a fake converter; an empty path restores the default.
void setConverterPath(const QString &path);
// The system's own converter, whatever tests set: its resource limits are this system's.
QString defaultConverterPath();
}
