#pragma once
// A lock that never makes a kernel object, unlike std::mutex under this runtime (which makes one
// when first contended and keeps it while the mutex lives). The demo's long-lived locks use it,
// so they do not change the process's handle count, which a run compares before and after.
#include <windows.h>

class SlimLock
{
public:
    SlimLock() = default;
    SlimLock(const SlimLock&) = delete;
    SlimLock& operator=(const SlimLock&) = delete;

    void lock() noexcept { ::AcquireSRWLockExclusive(&lock_); }
    void unlock() noexcept { ::ReleaseSRWLockExclusive(&lock_); }

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
};
