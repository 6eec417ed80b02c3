#pragma once
#include <QFile>
#include <QString>

#include <functional>
#include <memory>

namespace Platform {

// The file at path opened for reading, or null when it is no regular file: missing, a
// folder, a FIFO, a socket or a device (also behind a link; a link to a regular file is
// that file). Opening is the check: the open never waits (a FIFO's would wait for a
// writer), fstat of the open file decides, and the caller reads from this very file, so
// nothing put in its place afterwards is read instead.
std::unique_ptr<QFile> openRegularFile(const QString &path);

// Tests only: called with the path right before each open, so a test can put something
// else in the file's place after every check a caller made by name.
void setBeforeOpenForTesting(std::function<void(const QString &path)> hook);

// The rest of from written to a new file at target; an existing target is left alone and
// answers false, as does a failed read or write.
bool copyToNewFile(QIODevice &from, const QString &target);

// The regular file at source copied to a new file at target, read from one open file
// (openRegularFile); false for anything that is no regular file.
bool copyRegularFile(const QString &source, const QString &target);

} // namespace Platform
