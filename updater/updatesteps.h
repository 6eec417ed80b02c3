#pragma once
#include <QString>

#include <functional>

// Every step of an update that changes the disk passes through updateStep before it runs,
// named by its kind and the path it works on ("move bin/tool", "sync folder bin"). Tests
// hook it to stop the program at an exact step, or to make one step fail as its file call
// would; without a hook every step goes ahead.
using UpdateStepHook = std::function<bool(const QString &step)>;
void setUpdateStepHook(UpdateStepHook hook);

// False when the step is to fail.
bool updateStep(const QString &kind, const QString &path);
