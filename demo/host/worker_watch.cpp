/*
 * Redirects the module's imports of _beginthreadex and WaitForSingleObject to hooks that count the
 * threads it starts and the long, finite waits its worker makes. The hooks are plain functions, so
 * the counts and the original entry points live in globals. The constructor resets these globals,
 * which is why only one instance may exist at a time. WaitForIdleWorker polls the wait count until
 * it passes a given value.
 */
#include "worker_watch.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace {

// The worker waits this long or longer between recheck decisions; no other wait of the module
// has a finite timeout this long.
constexpr DWORD kWorkerWaitMs = 60000;

using BeginThreadFunction = uintptr_t (*)(void*, unsigned, unsigned(__stdcall*)(void*), void*, unsigned, unsigned*);
using WaitFunction = decltype(&::WaitForSingleObject);

// Set from the redirect before any module code can call the hooks.
BeginThreadFunction g_beginThread = nullptr;
WaitFunction g_wait = nullptr;
std::atomic<int> g_threads{0};
std::atomic<long> g_idleWaits{0};

uintptr_t BeginThreadHook(void* security, unsigned stackSize, unsigned(__stdcall* start)(void*), void* argument,
                          unsigned flags, unsigned* threadId)
{
    const uintptr_t thread = g_beginThread(security, stackSize, start, argument, flags, threadId);
    // Only threads that started successfully are counted.
    if (thread != 0)
        ++g_threads;
    return thread;
}

DWORD WINAPI WaitHook(HANDLE handle, DWORD milliseconds)
{
    // A wait of exactly 60000 ms counts; 59999 ms does not, and neither does INFINITE.
    if (milliseconds >= kWorkerWaitMs && milliseconds != INFINITE)
        ++g_idleWaits;
    return g_wait(handle, milliseconds);
}

} // namespace

WorkerWatch::WorkerWatch(HMODULE module)
{
    g_threads = 0;
    g_idleWaits = 0;
    redirect_.emplace(
        module, std::vector<ImportRedirect::Replacement>{{"_beginthreadex", reinterpret_cast<void*>(&BeginThreadHook)},
                                                         {"WaitForSingleObject", reinterpret_cast<void*>(&WaitHook)}});
    // No object of the module exists yet: nothing of it runs before the originals are known.
    g_beginThread = reinterpret_cast<BeginThreadFunction>(redirect_->Original("_beginthreadex"));
    g_wait = reinterpret_cast<WaitFunction>(redirect_->Original("WaitForSingleObject"));
}

WorkerWatch::~WorkerWatch()
{
    redirect_.reset();
}

int WorkerWatch::ThreadsStarted() const
{
    return g_threads.load();
}

long WorkerWatch::IdleWaits() const
{
    return g_idleWaits.load();
}

bool WorkerWatch::WaitForIdleWorker(long since, DWORD boundMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    // This polls every millisecond. For example, with `since` 3 it returns true once a fourth long
    // wait has been counted.
    while (g_idleWaits.load() <= since)
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        ::Sleep(1);
    }
    return true;
}
