#pragma once
#include <QString>

// Texts the file list shows for one image file.

// Width and height joined by "*" (for example 1920*1080); empty when the file is no
// readable image or claims more pixels than the converter's limits.
QString imageDimensionsText(const QString &path);

// The file's size with one decimal and "MB", "KB" or " B" ("800.0  B", "1.5 KB");
// empty when the path is not an existing regular file.
QString fileSizeText(const QString &path);

// Like fileSizeText, but a missing path answers "1" and a path that is no regular
// file answers "2", so the estimate can tell why it has no size.
QString formatFileSize(const QString &path);
