/*
 * Receives log.dll's lines through a static callback that forwards them to the one registered
 * LogWatch. Each line is stamped with its arrival time and appended under the lock, so Lines and
 * Clear see a consistent list.
 */
#include "log_watch.h"

namespace {
LogWatch* g_watch = nullptr;
} // namespace

LogWatch::LogWatch(HMODULE logLibrary)
{
    if (logLibrary != nullptr)
        setObserver_ =
            reinterpret_cast<SetObserver>(reinterpret_cast<void (*)()>(::GetProcAddress(logLibrary, "LogSetObserver")));
    if (setObserver_ == nullptr)
        return;
    g_watch = this;
    setObserver_(&LogWatch::Observe);
    watching_ = true;
}

LogWatch::~LogWatch()
{
    if (!watching_)
        return;
    // The callback is unregistered before g_watch is cleared, because Observe dereferences g_watch
    // without a check.
    setObserver_(nullptr);
    g_watch = nullptr;
}

void LogWatch::Observe(uint32_t level, const wchar_t* scope, const wchar_t* text)
{
    WatchedLine line{level, scope, text, std::chrono::steady_clock::now()};
    std::lock_guard<SlimLock> lock(g_watch->mutex_);
    g_watch->lines_.push_back(std::move(line));
}

std::vector<WatchedLine> LogWatch::Lines() const
{
    std::lock_guard<SlimLock> lock(mutex_);
    return lines_;
}

void LogWatch::Clear()
{
    std::lock_guard<SlimLock> lock(mutex_);
    lines_.clear();
}
