// A log.dll for tests: records every call in memory instead of writing anywhere.
#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

#include "host_simulation/recording_log/recording_log_api.h"

namespace {

// One recorded entry-point call: numbers, scope and format are filled only for LogWrite, and text
// only for LogWrite and LogRemoveModule.
struct Call
{
    std::wstring entryPoint;
    RecordedCallNumbers numbers{};
    std::wstring scope;
    std::wstring format;
    std::wstring text;
};

// callsMutex guards only calls; the counters are atomics read and written without it.
std::mutex callsMutex;
std::vector<Call> calls;
std::atomic<long> initCount{0};
std::atomic<long> deinitCount{0};
// strayWrites counts LogWrite calls made while no binding is open; deinitsDuringWrites counts
// LogDeinit calls made while a write was under way.
std::atomic<long> strayWrites{0};
std::atomic<long> deinitsDuringWrites{0};
// Never reset, so a clear cannot hide a stray write: LogInit calls minus LogDeinit calls, and the
// LogWrite calls under way.
std::atomic<long> openBindings{0};
std::atomic<long> writesInProgress{0};

// Off: calls are counted as below but not kept, for long runs that measure the caller's memory.
std::atomic<bool> keepingCalls{true};

// With keeping off nothing is stored, though the callers' counters still change.
void Record(Call call)
{
    if (!keepingCalls.load())
        return;
    std::lock_guard<std::mutex> lock(callsMutex);
    calls.push_back(std::move(call));
}

void RecordEntryPoint(const wchar_t* name)
{
    Call call;
    call.entryPoint = name;
    Record(std::move(call));
}

// The module's formats follow the Windows convention (%s takes a wide string): msvcrt's
// functions read them that way.
std::wstring Format(const wchar_t* format, va_list arguments)
{
    if (format == nullptr)
        return std::wstring();
    va_list measure;
    va_copy(measure, arguments);
    // Measuring and writing each take their own va_list copy, because a va_list used by one
    // printf-style call cannot be reused for another; a 5-character result gives length 5 and a
    // 6-element buffer.
    const int length = _vscwprintf(format, measure);
    va_end(measure);
    if (length < 0)
        return L"<bad format>";
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
    va_list write;
    va_copy(write, arguments);
    // The buffer holds length plus a terminator, so the formatted text is not cut short.
    _vsnwprintf(buffer.data(), buffer.size(), format, write);
    va_end(write);
    return std::wstring(buffer.data(), static_cast<size_t>(length));
}

std::wstring Widen(const char* text)
{
    std::wstring wide;
    if (text != nullptr)
        for (; *text != '\0'; ++text)
            wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*text)));
    return wide;
}

} // namespace

extern "C" {

void LogInit()
{
    ++openBindings;
    ++initCount;
    RecordEntryPoint(L"LogInit");
}

void LogDeinit()
{
    // Compares against writes still running on other threads when the binding closes.
    if (writesInProgress.load() > 0)
        ++deinitsDuringWrites;
    --openBindings;
    ++deinitCount;
    RecordEntryPoint(L"LogDeinit");
}

HRESULT LogWrite(int32_t nestingChange, const uint32_t* level, HMODULE module, const wchar_t* scope,
                 const wchar_t* format, va_list arguments)
{
    ++writesInProgress;
    // Checked before the keepingCalls test, so stray writes are counted even when calls are not
    // kept.
    if (openBindings.load() <= 0)
        ++strayWrites;
    if (!keepingCalls.load())
    {
        // The early return must drop writesInProgress as the normal path does, or every later
        // LogDeinit would count as overlapping a write.
        --writesInProgress;
        return S_OK;
    }
    Call call;
    call.entryPoint = L"LogWrite";
    call.numbers.nestingChange = nestingChange;
    // A null level is recorded as 0.
    call.numbers.level = level != nullptr ? *level : 0;
    call.numbers.module = module;
    call.scope = scope != nullptr ? scope : L"";
    call.format = format != nullptr ? format : L"";
    // The arguments are formatted here, while the caller's va_list is still valid.
    call.text = Format(format, arguments);
    Record(std::move(call));
    --writesInProgress;
    return S_OK;
}

void LogUninitDeskMetrics()
{
    RecordEntryPoint(L"LogUninitDeskMetrics");
}

void LogRemoveModule(const char* name)
{
    Call call;
    call.entryPoint = L"LogRemoveModule";
    call.text = Widen(name);
    Record(std::move(call));
}

// Bound by the module but never called; recorded should that ever change.
void LogApplySettings() { RecordEntryPoint(L"LogApplySettings"); }
void LogSetSettingsFile() { RecordEntryPoint(L"LogSetSettingsFile"); }
void LogEnable() { RecordEntryPoint(L"LogEnable"); }
void LogSetLevel() { RecordEntryPoint(L"LogSetLevel"); }
void LogSetPath() { RecordEntryPoint(L"LogSetPath"); }
void LogSetType() { RecordEntryPoint(L"LogSetType"); }
void LogSetMode() { RecordEntryPoint(L"LogSetMode"); }
void LogSetMaxSize() { RecordEntryPoint(L"LogSetMaxSize"); }
void LogSetDepth() { RecordEntryPoint(L"LogSetDepth"); }
void LogIsEnabled() { RecordEntryPoint(L"LogIsEnabled"); }
void LogMonitorSettings() { RecordEntryPoint(L"LogMonitorSettings"); }
void LogGetLevel() { RecordEntryPoint(L"LogGetLevel"); }
void LogTrackEvent() { RecordEntryPoint(L"LogTrackEvent"); }
void LogTrackEventData() { RecordEntryPoint(L"LogTrackEventData"); }

size_t RecLogCount()
{
    std::lock_guard<std::mutex> lock(callsMutex);
    return calls.size();
}

int RecLogNumbers(size_t index, RecordedCallNumbers* numbers)
{
    std::lock_guard<std::mutex> lock(callsMutex);
    if (index >= calls.size() || numbers == nullptr)
        return 0;
    *numbers = calls[index].numbers;
    return 1;
}

// Returns the field's length in characters whatever the buffer; the text is copied only when
// capacity holds it plus a terminator, so 5 characters need capacity 6, and a null buffer just
// asks for the length.
size_t RecLogText(size_t index, int field, wchar_t* buffer, size_t capacity)
{
    std::lock_guard<std::mutex> lock(callsMutex);
    if (index >= calls.size())
        return 0;
    const Call& call = calls[index];
    const std::wstring* text = &call.text;
    switch (field)
    {
    case kRecordedEntryPoint: text = &call.entryPoint; break;
    case kRecordedScope: text = &call.scope; break;
    case kRecordedFormat: text = &call.format; break;
    // Any field value other than the three above selects the formatted text.
    default: break;
    }
    if (buffer != nullptr && capacity > text->size())
    {
        std::wmemcpy(buffer, text->c_str(), text->size());
        buffer[text->size()] = L'\0';
    }
    return text->size();
}

// Clears the calls and four counters but not openBindings or writesInProgress, which track
// bindings and writes still live.
void RecLogClear()
{
    std::lock_guard<std::mutex> lock(callsMutex);
    calls.clear();
    initCount = 0;
    deinitCount = 0;
    strayWrites = 0;
    deinitsDuringWrites = 0;
}

void RecLogKeepCalls(int keep)
{
    // Any nonzero value turns keeping on.
    keepingCalls.store(keep != 0);
}

long RecLogInitCount() { return initCount.load(); }
long RecLogDeinitCount() { return deinitCount.load(); }
long RecLogStrayWrites() { return strayWrites.load(); }
long RecLogDeinitsDuringWrites() { return deinitsDuringWrites.load(); }

} // extern "C"
