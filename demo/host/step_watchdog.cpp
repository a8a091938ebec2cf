/*
 * A background thread sleeps until Arm sets a deadline. If the same arming is still current at the
 * deadline, the thread calls the last word and terminates the process with kExitHung. Arm and
 * Disarm bump a generation under the mutex, and the destructor sets `ending_` and joins the
 * thread.
 */
#include "step_watchdog.h"

StepWatchdog::StepWatchdog(std::function<void(const std::string& hang)> lastWord)
    : lastWord_(std::move(lastWord)), thread_([this] { Watch(); })
{
}

StepWatchdog::~StepWatchdog()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void StepWatchdog::Arm(const std::string& step, DWORD boundMs)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        step_ = step;
        armed_ = true;
        ++generation_;
        deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    }
    changed_.notify_all();
}

void StepWatchdog::Disarm()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = false;
        ++generation_;
    }
    changed_.notify_all();
}

void StepWatchdog::Watch()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!ending_)
    {
        if (!armed_)
        {
            changed_.wait(lock);
            continue;
        }
        const unsigned long long generation = generation_;
        // A new Arm or Disarm changes the generation and ends the wait early, so an old deadline
        // never fires.
        if (changed_.wait_until(lock, deadline_, [&] { return ending_ || generation_ != generation; }))
            continue;
        const std::string hang = step_ + " has not returned within its bound";
        // Unlocked before the callback, so Arm or Disarm from other threads do not block while it
        // writes.
        lock.unlock();
        lastWord_(hang);
        ::TerminateProcess(::GetCurrentProcess(), kExitHung);
    }
}
