// The demo host's log.dll: one readable line per call, written to a file the host names with
// LogSetPath; errors and warnings are echoed to the console, and every line goes to the observer
// the host may set with LogSetObserver.
#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>

namespace {

using Observer = void (*)(uint32_t level, const wchar_t* scope, const wchar_t* text);

// Never a kernel object: the host compares its process's handle counts around each run.
SRWLOCK g_lock = SRWLOCK_INIT;

// Holds g_lock for a scope. It guards g_file and g_observer.
struct LockGuard
{
    LockGuard() { AcquireSRWLockExclusive(&g_lock); }
    ~LockGuard() { ReleaseSRWLockExclusive(&g_lock); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;
};
FILE* g_file = nullptr;
Observer g_observer = nullptr;
// The nesting depth of each thread, used to indent its lines by two spaces per level.
thread_local int t_depth = 0;

// Names are padded to five characters so the columns of the file line up; 4 and 8 are also the
// levels echoed to stderr.
const wchar_t* LevelName(uint32_t level)
{
    switch (level)
    {
    case 4: return L"ERROR";
    case 8: return L"WARN ";
    case 16: return L"INFO ";
    case 32: return L"DEBUG";
    default: return L"?    ";
    }
}

std::wstring FormatMessageText(const wchar_t* format, va_list args)
{
    if (format == nullptr)
        return std::wstring();
    // A va_list can be consumed by only one call, so a copy is used to measure the text.
    va_list measure;
    va_copy(measure, args);
    const int needed = _vscwprintf(format, measure);
    va_end(measure);
    if (needed <= 0)
        return std::wstring();
    // _vscwprintf counts characters without the terminator. For example, needed 5 gives a buffer
    // of 6, then a resize to 5.
    std::wstring text(static_cast<size_t>(needed) + 1, L'\0');
    _vsnwprintf(&text[0], text.size(), format, args);
    text.resize(static_cast<size_t>(needed));
    return text;
}

std::wstring FormatLine(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::wstring text = FormatMessageText(format, args);
    va_end(args);
    return text;
}

} // namespace

extern "C" {

__declspec(dllexport) void LogInit() {}

// Flushes the file but leaves it open.
__declspec(dllexport) void LogDeinit()
{
    LockGuard guard;
    if (g_file != nullptr)
        std::fflush(g_file);
}

__declspec(dllexport) int LogSetPath(const wchar_t* path)
{
    LockGuard guard;
    if (g_file != nullptr)
        std::fclose(g_file);
    // Any earlier file is closed first, and a null path turns file output off. The ccs flag makes
    // the appended text UTF-8.
    g_file = (path != nullptr) ? _wfopen(path, L"a, ccs=UTF-8") : nullptr;
    // Returns 0 on success. Otherwise it returns the last error, or ERROR_OPEN_FAILED when none is
    // set.
    return g_file != nullptr ? 0 : static_cast<int>(GetLastError() ? GetLastError() : ERROR_OPEN_FAILED);
}

// Called for every line, on the writing thread, outside the library's lock; null: none.
__declspec(dllexport) void LogSetObserver(Observer observer)
{
    LockGuard guard;
    g_observer = observer;
}

__declspec(dllexport) int32_t LogWrite(int32_t nesting, const uint32_t* level, HMODULE, const wchar_t* scope,
                                       const wchar_t* format, va_list args)
{
    const std::wstring text = FormatMessageText(format, args);
    // A null level is treated as 32, which LevelName shows as DEBUG.
    const uint32_t severity = level != nullptr ? *level : 32;
    // A closing line drops the depth before it is written and an opening line raises it after. For
    // example, depths of 0, then 1 with two spaces, then 0 again put a closing line level with its
    // opener.
    if (nesting < 0 && t_depth > 0)
        --t_depth;
    const std::wstring indent(static_cast<size_t>(t_depth) * 2, L' ');
    if (nesting > 0)
        ++t_depth;

    SYSTEMTIME now;
    GetLocalTime(&now);
    Observer observer = nullptr;
    {
        LockGuard guard;
        if (g_file != nullptr)
        {
            const std::wstring line = FormatLine(
                L"%02u:%02u:%02u.%03u %s [%5lu] %s%s: %s\n", now.wHour, now.wMinute, now.wSecond, now.wMilliseconds,
                LevelName(severity), GetCurrentThreadId(), indent.c_str(), scope ? scope : L"", text.c_str());
            std::fputws(line.c_str(), g_file);
            // Each line is flushed at once, so the file holds every line written before the
            // process ends.
            std::fflush(g_file);
        }
        if (severity == 4 || severity == 8)
        {
            const std::wstring line =
                FormatLine(L"  log %s %s: %s\n", LevelName(severity), scope ? scope : L"", text.c_str());
            std::fputws(line.c_str(), stderr);
        }
        // Copied under the lock so that a concurrent LogSetObserver does not change it while it is
        // being read.
        observer = g_observer;
    }
    if (observer != nullptr)
        observer(severity, scope ? scope : L"", text.c_str());
    return 0;
}

// Entry points the module binds but never calls.
__declspec(dllexport) void LogApplySettings() {}
__declspec(dllexport) void LogSetSettingsFile() {}
__declspec(dllexport) void LogEnable() {}
__declspec(dllexport) void LogSetLevel() {}
__declspec(dllexport) void LogSetType() {}
__declspec(dllexport) void LogSetMode() {}
__declspec(dllexport) void LogSetMaxSize() {}
__declspec(dllexport) void LogSetDepth() {}
// Always reports logging as enabled, and LogGetLevel always reports 32.
__declspec(dllexport) int LogIsEnabled() { return 1; }
__declspec(dllexport) void LogMonitorSettings() {}
__declspec(dllexport) void LogUninitDeskMetrics() {}
__declspec(dllexport) void LogTrackEvent() {}
__declspec(dllexport) void LogTrackEventData() {}
__declspec(dllexport) void LogRemoveModule(const char*) {}
__declspec(dllexport) uint32_t LogGetLevel() { return 32; }

} // extern "C"
