#pragma once
#include <QString>

namespace Platform {

// True when path names a regular file, judged by stat after following symbolic links.
// A FIFO, socket or device chosen as a picture would hold whoever opens it (a FIFO's
// open waits for a writer), so such a path is refused before anything opens it.
bool isRegularFile(const QString &path);

} // namespace Platform
