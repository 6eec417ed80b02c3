#pragma once
#include <QString>

// ImageMagick reads some text inside its arguments; these make user text literal.
namespace MagickEscape {

// Text for -annotate: "\" and "%" doubled, a leading "@" escaped so the text is
// never read from a file.
QString annotateText(const QString &text);

} // namespace MagickEscape
