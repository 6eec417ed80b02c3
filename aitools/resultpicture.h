#pragma once
#include <QString>
#include <QImage>
#include <QStringList>

#include <atomic>
#include <string>

// The download-and-stamp routine that the generation thread and the history loader
// share: fetch a generated picture, keep a clean JPEG copy beside the tile file, and draw
// the brand text onto the tile file through the converter.
namespace ResultPicture {

// The tile path up to its last "." followed by "2.jpeg".
QString cleanCopyPath(const QString &tilePath);

// The converter's arguments for the brand stamp from source to target.
QStringList stampArguments(const QString &source, const QString &target);

// Runs the stamp; "yes" when the target was written, else the error text. The converter
// only ever sees plain names in a private folder beside the target, so characters of
// the prompt that the converter would read as syntax stay literal.
QString stampTextWatermark(const QString &source, const QString &target);

// The bytes as a picture, or a null image when they do not decode or claim more pixels
// than the converter would accept.
QImage decodePicture(const QByteArray &bytes);

// Downloads url (https only, capped), writes the clean copy (full size) and stamps the
// tile file. True only when the stamp answered "yes". A set cancel flag ends the download
// early, and once the bytes are in, nothing is decoded any more.
bool downloadAndStamp(const std::string &url, const QString &tilePath, const std::atomic<bool> *cancel = nullptr);

} // namespace ResultPicture
