#pragma once

namespace Platform {
// Removes the private work folders (workfolder.h) that earlier runs of this program left
// in the temporary folder when they were killed or crashed. A folder counts only when it
// is a real folder of this user, named as the program names its work folders, holding a
// run lock, a regular file of this user, that nobody holds: a live run's folders, this
// run's among them, stay. Links are removed, never followed; nothing else in the
// temporary folder is touched. Returns how many folders went.
int removeStaleWorkFolders();
}
