/*
 * Makes user text literal for -annotate; the "@" step comes last so its added backslash is not
 * doubled: "@5%" becomes "\@5%%".
 */
#include "magickescape.h"

namespace MagickEscape {

QString annotateText(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('%'), QLatin1String("%%"));
    if (escaped.startsWith(QLatin1Char('@')))
        escaped.prepend(QLatin1Char('\\'));
    return escaped;
}

} // namespace MagickEscape
