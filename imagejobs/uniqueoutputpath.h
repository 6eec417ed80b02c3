#pragma once
#include <QString>

// The source's name with "_yyyy-MM-dd_hh-mm-ss" before the suffix, and a further
// "_NNNN" (1000 to 9999) when that name is already taken. The file name must have a suffix.
QString makeUniqueOutputPath(const QString &path);

// Text before the last "." of a name, or the whole name when it has none.
QString nameWithoutSuffix(const QString &name);
// Text after the last "/" of a path, or the whole path when it has none.
QString nameOfPath(const QString &path);
// Text after the last "." (empty when there is none).
QString suffixOf(const QString &path);
