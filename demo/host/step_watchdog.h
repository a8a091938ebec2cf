#pragma once
// Tells a hung call from a slow one: a step that has not returned within its bound ends the
// process after the given last word (which may write a report), so the host cannot hang forever
// on a module that deadlocked.
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class StepWatchdog
{
public:
    static constexpr UINT kExitHung = 7;

    explicit StepWatchdog(std::function<void(const std::string& hang)> lastWord);
    ~StepWatchdog();
    StepWatchdog(const StepWatchdog&) = delete;
    StepWatchdog& operator=(const StepWatchdog&) = delete;

    // The step that starts now must end within boundMs.
    void Arm(const std::string& step, DWORD boundMs);
    void Disarm();

private:
    void Watch();

    std::function<void(const std::string&)> lastWord_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string step_;
    bool armed_ = false;
    bool ending_ = false;
    unsigned long long generation_ = 0;
    std::chrono::steady_clock::time_point deadline_;
    std::thread thread_;
};
