#pragma once
#include <QByteArray>
#include <QFileDevice>
#include <QString>

class QSaveFile;

// Files that must never be left half-written. Qt 5's QSaveFile::commit() can report
// success when the last buffered bytes never reached the disk (a full disk shows up only
// in the flush inside commit, whose error it ignores), so the buffer is flushed and
// checked first.
namespace Platform {
// Flushes, then commits; on any failure the temporary file is dropped and the old file
// stays as it was.
bool commitWhole(QSaveFile &file);
// Replaces path with bytes, whole or not at all.
bool saveWhole(const QString &path, const QByteArray &bytes);
// As saveWhole, and only true once the bytes and the new name are on the disk: a record
// that others rely on after a power cut. (QSaveFile syncs too, but ignores a failure.)
bool saveWholeDurably(const QString &path, const QByteArray &bytes);
// Brings a file's data to the disk; false when it cannot (the data may be lost).
bool syncFile(const QString &path);
// Brings a folder's entries (a rename, a removal) to the disk; false when it cannot.
bool syncFolder(const QString &folder);
}
