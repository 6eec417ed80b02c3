#pragma once
#include <QString>

// One updater per program folder. The lock is an exclusive flock on the folder itself,
// held until the object goes (or the process ends, however it ends). Its descriptor is
// close-on-exec: the programs an updater starts, a new copy of the updater among them,
// never inherit it.
class UpdateLock
{
public:
    UpdateLock() = default;
    ~UpdateLock();
    UpdateLock(const UpdateLock &) = delete;
    UpdateLock &operator=(const UpdateLock &) = delete;

    // Waits up to waitMs for the folder's lock; false when another updater keeps it.
    bool acquire(const QString &folder, int waitMs);

private:
    int m_fd = -1;
};
