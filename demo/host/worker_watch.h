#pragma once
// Paces the demo by the module's worker thread, seen through the module's imports: the threads
// it starts, and the long wait its worker makes between two recheck decisions, which it reaches
// once its start-up (subscriptions, exclusions) is done. A step that enables the monitor ends
// when the worker is there, so every run of the day reaches the same point at the same step.
// One instance per process at a time; it must go before the module unloads, and before any
// redirect installed ahead of it.
#include <windows.h>

#include <optional>

#include "trace_logging/testing/import_redirect.h"

class WorkerWatch
{
public:
    explicit WorkerWatch(HMODULE module);
    ~WorkerWatch();
    WorkerWatch(const WorkerWatch&) = delete;
    WorkerWatch& operator=(const WorkerWatch&) = delete;

    // Threads the module started so far.
    int ThreadsStarted() const;
    // Waits until a thread has reached the worker's wait since `since` such waits were counted,
    // for at most boundMs; false when the bound passed first.
    bool WaitForIdleWorker(long since, DWORD boundMs) const;
    long IdleWaits() const;

private:
    std::optional<ImportRedirect> redirect_;
};
