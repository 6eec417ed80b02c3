#pragma once
#include <QString>
#include <QStringList>

// "1.5 KB" -> 1536 bytes, as the size texts of the file table read; -1 when the text is
// no size text.
inline double bytesOf(const QString &text)
{
    const QStringList parts = text.simplified().split(QLatin1Char(' '));
    if (parts.size() != 2)
        return -1;
    bool ok = false;
    const double value = parts.at(0).toDouble(&ok);
    if (!ok)
        return -1;
    if (parts.at(1) == QLatin1String("MB"))
        return value * 1048576;
    if (parts.at(1) == QLatin1String("KB"))
        return value * 1024;
    return parts.at(1) == QLatin1String("B") ? value : -1;
}
