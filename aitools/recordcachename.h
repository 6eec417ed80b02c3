#pragma once
#include <QString>

// Names of the picture-with-words records' local picture copies. "ask" and "typename"
// come from the image service (outside text), so both are reduced to one plain file
// name inside the cache folder before anything is written or removed there.

// The picture's format as a record carries it: "jpg", "jpeg", "png" or "bmp" (lower
// case) when the file's content is one of those; "jpg" only for JPEG content in a file
// named *.jpg. Empty when the content is none of them or cannot be read.
QString recordTypeName(const QString &picturePath);

// ask + "." + suffix as one plain file name: "/", "\", control characters and leading
// dots become "_", an empty name becomes "_"; a name over 200 bytes is cut and ends in
// "~" and a tag of the whole ask, so distinct asks keep distinct files (shorter names
// stay as they are). The suffix is typeName in lower case when that is jpg, jpeg, png
// or bmp, else "jpg". The send and the loader both name their copies here.
QString recordCacheFileName(const QString &ask, const QString &typeName);

// cacheFolder + "/" + recordCacheFileName(ask, typeName).
QString recordCachePathIn(const QString &cacheFolder, const QString &ask, const QString &typeName);

// True when path names a file directly inside folder (not the folder itself).
bool isInsideCacheFolder(const QString &folder, const QString &path);
