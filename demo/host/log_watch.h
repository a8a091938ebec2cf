#pragma once
// The module's log lines as the demo's log.dll hands them over, with the moment each was
// written, so a run can tell which failures the module reported. One per process.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "slim_lock.h"

struct WatchedLine
{
    uint32_t level = 0; // 4 Error, 8 Warning, 16 Info, 32 Debug
    std::wstring scope;
    std::wstring text;
    std::chrono::steady_clock::time_point at;
};

class LogWatch
{
public:
    // Observes the lines of log.dll when it offers LogSetObserver; Watching() tells.
    explicit LogWatch(HMODULE logLibrary);
    ~LogWatch();
    LogWatch(const LogWatch&) = delete;
    LogWatch& operator=(const LogWatch&) = delete;

    bool Watching() const noexcept { return watching_; }
    std::vector<WatchedLine> Lines() const;
    void Clear();

private:
    static void Observe(uint32_t level, const wchar_t* scope, const wchar_t* text);

    using SetObserver = void (*)(void (*)(uint32_t, const wchar_t*, const wchar_t*));
    SetObserver setObserver_ = nullptr;
    bool watching_ = false;
    mutable SlimLock mutex_;
    std::vector<WatchedLine> lines_;
};
