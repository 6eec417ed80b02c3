#pragma once
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

// The text-to-image history of one user: a JSON object in <program folder>/image/<uid>.json
// whose keys are generation times ("yyyy-MM-dd_hh_mm_ss") and whose values are picture
// addresses. The generation thread, the loader and the page all rewrite it whole; each
// read-change-write holds the file's lock, and every write replaces the file atomically.
namespace GenerationHistory {

QString pathForUser(int uid);

// A key that names a file: exactly "yyyy-MM-dd_hh_mm_ss" and a real date and time.
bool isValidKey(const QString &key);
// The key a tile path carries: after its last "#", before its last ".".
QString keyOfTilePath(const QString &tilePath);

// The key's local time; invalid for any other text.
QDateTime keyTime(const QString &key);

// Sets key to address (replacing an entry with that key). A file that does not parse
// counts as empty. False when the file could not be written.
bool appendEntry(const QString &path, const QString &key, const QString &address);

// Removes every entry with this key; the number removed.
int removeEntry(const QString &path, const QString &key);

// Removes the entries 24 or more whole hours older than now; the number removed.
int pruneExpired(const QString &path, const QDateTime &now);

// Every key the file holds, read once; quiet about a missing or broken file.
QSet<QString> keys(const QString &path);

// Every entry, in key order; empty (with the reason logged) when the file is missing,
// does not parse or is empty.
QList<QPair<QString, QString>> entries(const QString &path);

} // namespace GenerationHistory

// Prunes the file at path as of the current local time.
void pruneExpiredHistory(const QString &path);
