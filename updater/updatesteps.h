#pragma once
#include <QString>

#include <functional>

// The steps of an update whose order the journal and the recorded version rely on pass
// through updateStep before they run, named by their kind and the path they work on ("move
// bin/tool", "sync folder bin"): the syncs of downloads and folders, the replaced files'
// second names, the journal's write, set-aside and removal, every move and every undo of
// one, the removal of the folders the moves made and of leftovers, and the registry's copy,
// sync and rename. Other disk changes do not: the downloads themselves and the removal of a
// failed one, making folders, clearing the way to a staging file and the execute bits of a
// started program. Tests hook it to stop the program
// at an exact step, or to make one step fail as its file call would; without a hook every
// step goes ahead.
using UpdateStepHook = std::function<bool(const QString &step)>;
void setUpdateStepHook(UpdateStepHook hook);

// False when the step is to fail.
bool updateStep(const QString &kind, const QString &path);
