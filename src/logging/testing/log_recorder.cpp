/*
 * Loads the recording log.dll from the test program's folder and reads its record back through
 * exports looked up by name on every query. A query whose library or export is absent answers
 * empty, or -1 for a counter, instead of failing. Lines keeps only the LogWrite records with their
 * numbers and texts, and LinesFrom, Contains and ContainsLineStarting filter a fresh copy of Lines
 * each time. After Unpin the handle is null, so every later query takes that empty path.
 */
#include "logging/testing/log_recorder.h"

#include "host_simulation/recording_log/recording_log_api.h"

namespace {

// Answers null both for a null library and for a missing export, so callers test one value.
template <typename Function>
Function Find(HMODULE library, const char* name)
{
    if (library == nullptr)
        return nullptr;
    // GetProcAddress returns a generic procedure pointer, and the cast goes through void (*)()
    // before reaching the typed function pointer.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(library, name)));
}

} // namespace

LogRecorder::LogRecorder() : library_(::LoadLibraryW(LibraryPath().c_str()))
{
    // Each recorder starts from an empty record with zeroed counters. When the load failed, Clear
    // finds no export and does nothing.
    Clear();
}

LogRecorder::~LogRecorder() = default;

std::wstring LogRecorder::LibraryPath()
{
    // Allocates four times MAX_PATH so that a long module path still fits.
    std::wstring path(MAX_PATH * 4, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    path.resize(length);
    path.erase(path.rfind(L'\\') + 1);
    return path + L"log.dll";
}

bool LogRecorder::Loaded() const
{
    // Tests for an export, not just the handle, so a log.dll that lacks RecLogCount also counts as
    // not loaded.
    return Find<RecLogCountFunction>(library_.Get(), "RecLogCount") != nullptr;
}

std::wstring LogRecorder::Text(size_t index, int field) const
{
    const auto text = Find<RecLogTextFunction>(library_.Get(), "RecLogText");
    // The first call passes no buffer and gets the text's length. The second copies that many
    // characters and the terminator into the string's own terminator slot, which is why capacity
    // is size + 1.
    std::wstring result(text(index, field, nullptr, 0), L'\0');
    text(index, field, &result[0], result.size() + 1);
    return result;
}

std::vector<LogCall> LogRecorder::Calls() const
{
    std::vector<LogCall> calls;
    const auto count = Find<RecLogCountFunction>(library_.Get(), "RecLogCount");
    if (count == nullptr)
        return calls;
    for (size_t i = 0, n = count(); i < n; ++i)
        calls.push_back(LogCall{Text(i, kRecordedEntryPoint), Text(i, kRecordedText)});
    return calls;
}

std::vector<LogLine> LogRecorder::Lines() const
{
    std::vector<LogLine> lines;
    const auto count = Find<RecLogCountFunction>(library_.Get(), "RecLogCount");
    const auto numbers = Find<RecLogNumbersFunction>(library_.Get(), "RecLogNumbers");
    if (count == nullptr || numbers == nullptr)
        return lines;
    for (size_t i = 0, n = count(); i < n; ++i)
    {
        RecordedCallNumbers recorded{};
        // Skips every other entry point, and also an index that RecLogNumbers answers 0 for.
        if (Text(i, kRecordedEntryPoint) != L"LogWrite" || !numbers(i, &recorded))
            continue;
        LogLine line;
        line.nestingChange = recorded.nestingChange;
        // The recorded level is cast unchecked, so a value outside LogLevel passes through as it
        // is.
        line.level = static_cast<LogLevel>(recorded.level);
        line.module = recorded.module;
        line.scope = Text(i, kRecordedScope);
        line.format = Text(i, kRecordedFormat);
        line.text = Text(i, kRecordedText);
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<LogLine> LogRecorder::LinesFrom(HMODULE module) const
{
    std::vector<LogLine> lines;
    for (LogLine& line : Lines())
        if (line.module == module)
            lines.push_back(std::move(line));
    return lines;
}

bool LogRecorder::Contains(LogLevel level, const std::wstring& scope, const std::wstring& text) const
{
    for (const LogLine& line : Lines())
        if (line.level == level && line.scope == scope && line.text == text)
            return true;
    return false;
}

bool LogRecorder::ContainsLineStarting(LogLevel level, const std::wstring& start) const
{
    for (const LogLine& line : Lines())
        if (line.level == level && line.text.compare(0, start.size(), start) == 0)
            return true;
    return false;
}

void LogRecorder::Clear()
{
    if (const auto clear = Find<RecLogClearFunction>(library_.Get(), "RecLogClear"))
        clear();
}

void LogRecorder::KeepCalls(bool keep)
{
    if (const auto keepCalls = Find<RecLogKeepCallsFunction>(library_.Get(), "RecLogKeepCalls"))
        keepCalls(keep ? 1 : 0);
}

long LogRecorder::Counter(const char* name) const
{
    const auto counter = Find<RecLogCounterFunction>(library_.Get(), name);
    // The -1 keeps a missing export or an unpinned library apart from a counter that is really 0.
    return counter != nullptr ? counter() : -1;
}

long LogRecorder::InitCount() const
{
    return Counter("RecLogInitCount");
}

long LogRecorder::DeinitCount() const
{
    return Counter("RecLogDeinitCount");
}

long LogRecorder::StrayWrites() const
{
    return Counter("RecLogStrayWrites");
}

long LogRecorder::DeinitsDuringWrites() const
{
    return Counter("RecLogDeinitsDuringWrites");
}

void LogRecorder::Unpin()
{
    // Afterwards every Find sees a null library, so Calls and Lines come back empty and the
    // counters answer -1.
    library_.Reset();
}
