/*
 * Sets up and tears down an event tracing session for one provider in two forms: a live session
 * started through the trace control object, and an Autologger entry under HKLM that describes the
 * same session in the registry. ActivateLogging starts the live session and writes the Autologger
 * keys only if that succeeded. DisableLogging stops the live session and deletes the Autologger
 * key whatever the first step returned. Each public step first refuses an empty session name,
 * because that name forms both the registry key path and the session's identity.
 */
#include "trace_logging/event_trace_logger.h"

#include <objbase.h>

#include <cstdlib>
#include <cstring>

#include "logging/log.h"
#include "logging/log_scope.h"
#include "trace_logging/log_file_path.h"
#include "trace_logging/number_text.h"
#include "trace_logging/registry_key.h"

namespace {

constexpr REGSAM kAllAccess = KEY_ALL_ACCESS;
constexpr const wchar_t* kAutologgerRoot = L"SYSTEM\\CurrentControlSet\\Control\\WMI\\Autologger\\";
constexpr ULONG kLiveSessionLevel = 5;
constexpr ULONG kQueryPerformanceCounterClock = 1;

std::wstring DecimalText(int32_t number)
{
    return std::to_wstring(number);
}

// Writes one setting through value; the result is the write's, or why the text did not parse.
DWORD WriteSetting(RegistryValue& value, const RegistrySetting& setting)
{
    // Settings carry their value as text. REG_DWORD text is parsed as decimal and REG_QWORD text
    // as hex. Any other type is written as the wide string with its terminator, (length + 1) *
    // sizeof(wchar_t) bytes, so a five-character string takes 12 bytes.
    switch (setting.type)
    {
    case REG_DWORD:
    {
        const int32_t number = DecimalTextToInt32(setting.value.c_str());
        value.SetValue(REG_DWORD, &number, sizeof number);
        break;
    }
    case REG_QWORD:
    {
        uint64_t number = 0;
        // Hex text that does not parse stops here with nothing written, and the parse result
        // becomes the setting's result.
        if (const DWORD parsed = HexTextToUInt64(setting.value.c_str(), number); parsed != ERROR_SUCCESS)
            return parsed;
        value.SetValue(REG_QWORD, &number, sizeof number);
        break;
    }
    default:
        value.SetValue(setting.type, setting.value.c_str(),
                       static_cast<DWORD>((setting.value.size() + 1) * sizeof(wchar_t)));
        break;
    }
    // The result is the thread's last error as SetValue left it, so it stands for the write in
    // every case that reaches here.
    return ::GetLastError();
}

// A name cut to room - 1 characters and terminated, placed at offset inside the block.
void PlaceName(EVENT_TRACE_PROPERTIES* block, ULONG offset, size_t room, const std::wstring& name)
{
    // Nothing is written for an empty name, so that area keeps whatever the caller put there;
    // AllocateTraceProperties zeroes the block first.
    if (name.empty())
        return;
    // offset counts bytes from the start of the block, not characters, hence the byte-pointer step
    // before the cast.
    auto* target = reinterpret_cast<wchar_t*>(reinterpret_cast<unsigned char*>(block) + offset);
    // At most room - 1 characters are copied so the terminator fits: with room 4, the name ABCDEF
    // becomes ABC followed by the null.
    const size_t count = name.size() < room - 1 ? name.size() : room - 1;
    std::memcpy(target, name.data(), count * sizeof(wchar_t));
    target[count] = L'\0';
}

} // namespace

std::wstring EventTraceLogger::SessionKeyPath() const
{
    // The root already ends in a separator, so the session name is appended directly, giving
    // ...\Autologger\<session name>.
    return std::wstring(kAutologgerRoot) + sessionName.c_str();
}

DWORD EventTraceLogger::WriteRegKeys(const std::wstring& keyPath, const std::vector<RegistrySetting>& settings)
{
    static constexpr const wchar_t* kScope = L"EventTraceLogger::WriteRegKeys";
    LogScope scope(kScope);
    logging::Write(LogLevel::Info, kScope, L"Adding values from key: %s", keyPath.c_str());

    RegistryKey key;
    // Opening first separates a missing key, which gets created, from any other failure, which is
    // returned at once.
    const LSTATUS opened = key.Open(HKEY_LOCAL_MACHINE, keyPath.c_str(), kAllAccess);
    if (opened != ERROR_SUCCESS)
    {
        if (opened != ERROR_FILE_NOT_FOUND)
            return logging::Fail(opened, LogLevel::Info, kScope, L"Creating/opening the key returned: %d", opened);

        logging::Write(LogLevel::Info, kScope, L"Key not exists - we will create it!");
        RegistryKey machine;
        DWORD status = ERROR_INVALID_STATE;
        // The key is created relative to an HKLM handle opened with an empty subkey. status stays
        // ERROR_INVALID_STATE when that open fails, so that failure is still reported.
        if (machine.Open(HKEY_LOCAL_MACHINE, L"", kAllAccess) == ERROR_SUCCESS)
        {
            RegistryKey created;
            status = created.Create(machine.Handle(), keyPath.c_str(), kAllAccess);
        }
        if (status != ERROR_SUCCESS)
            return logging::Fail(status, LogLevel::Info, kScope, L"Creating/opening the key returned: %d", status);
    }

    // Whether it existed or was just created, the key is opened again so that every value is
    // written through key; the handle from Create closes at the end of the branch.
    if (const LSTATUS reopened = key.Open(HKEY_LOCAL_MACHINE, keyPath.c_str(), kAllAccess); reopened != ERROR_SUCCESS)
        return logging::Fail(reopened, LogLevel::Info, kScope, L"Could not reopen, open returned: %d", reopened);

    for (const RegistrySetting& setting : settings)
    {
        // Settings are written in list order. The first failure returns, leaving the earlier
        // settings written and the later ones untouched.
        RegistryValue value = key.QueryValue(setting.name.c_str());
        const DWORD status = WriteSetting(value, setting);
        if (status != ERROR_SUCCESS)
            return logging::Fail(status, LogLevel::Error, kScope, L"Error for setting %s", setting.name.c_str());
    }
    return ERROR_SUCCESS;
}

DWORD EventTraceLogger::ActivateAutologger()
{
    static constexpr const wchar_t* kScope = L"EventTraceLogger::ActivateAutologger";
    LogScope scope(kScope);
    // An empty name would make the Autologger key itself the session key.
    if (sessionName.IsEmpty())
        return logging::Fail(ERROR_INVALID_PARAMETER, LogLevel::Error, kScope, L"Empty session name");

    const std::wstring sessionKey = SessionKeyPath();
    // Buffer size, minimum and maximum buffers (4, 8 and 20), the file name, the GUID, the file
    // mode and the maximum file size are the figures ActivateTracelogger gives the live session.
    const std::vector<RegistrySetting> sessionValues = {
        {L"FileName", logFilePath.c_str(), REG_SZ},
        {L"Guid", providerGuid.c_str(), REG_SZ},
        {L"LogFileMode", DecimalText(static_cast<int32_t>(trace_properties::kLogFileMode)), REG_DWORD},
        {L"MaxFileSize", DecimalText(maxFileSize), REG_DWORD},
        {L"Start", DecimalText(1), REG_DWORD},
        {L"BufferSize", DecimalText(4), REG_DWORD},
        {L"MinimumBuffers", DecimalText(8), REG_DWORD},
        {L"MaximumBuffers", DecimalText(20), REG_DWORD},
    };
    if (const DWORD result = WriteRegKeys(sessionKey, sessionValues); result != ERROR_SUCCESS)
        return logging::Fail(result, LogLevel::Error, kScope, L"WriteRegKeys(1) returned %d", result);

    // The provider's values go in a subkey named by the GUID text under the session key, written
    // only once the session key succeeded.
    const std::wstring providerKey = sessionKey + L"\\" + providerGuid.c_str();
    const std::vector<RegistrySetting> providerValues = {
        {L"Enabled", DecimalText(1), REG_DWORD},
        {L"EnableLevel", DecimalText(enableLevel), REG_DWORD},
        {L"EnableProperty", DecimalText(0), REG_DWORD},
        {L"MatchAllKeyword", L"0", REG_QWORD},
        {L"MatchAnyKeyword", matchAnyKeyword.c_str(), REG_QWORD},
    };
    // A failure here leaves the session key already written; it is logged but not undone.
    const DWORD result = WriteRegKeys(providerKey, providerValues);
    if (result != ERROR_SUCCESS)
        logging::Write(LogLevel::Error, kScope, L"WriteRegKeys(2) returned %d", result);
    return result;
}

DWORD EventTraceLogger::DeleteAutoLogger()
{
    static constexpr const wchar_t* kScope = L"EventTraceLogger::DeleteAutoLogger";
    LogScope scope(kScope);
    // With an empty name the whole Autologger tree would go.
    if (sessionName.IsEmpty())
        return logging::Fail(ERROR_INVALID_PARAMETER, LogLevel::Error, kScope, L"Empty session name");

    const std::wstring sessionKey = SessionKeyPath();
    RegistryKey machine;
    // The session key is deleted relative to an HKLM handle opened with an empty subkey, the same
    // base WriteRegKeys creates it under.
    if (const LSTATUS opened = machine.Open(HKEY_LOCAL_MACHINE, L"", kAllAccess); opened != ERROR_SUCCESS)
        return logging::Fail(opened, LogLevel::Info, kScope, L"Could not open, returned: %d", opened);

    logging::Write(LogLevel::Info, kScope, L"Delete key %s", sessionKey.c_str());
    const LSTATUS result = machine.DeleteSubkey(sessionKey.c_str(), true);
    if (result != ERROR_SUCCESS)
        logging::Write(LogLevel::Error, kScope, L"RegDeleteKey returned %d", result);
    return result;
}

TracePropertiesBlock EventTraceLogger::AllocateTraceProperties(const std::wstring& loggerName,
                                                               const std::wstring& logFileName)
{
    static constexpr const wchar_t* kScope = L"EventTraceLogger::AllocateTraceProperties";
    LogScope scope(kScope);
    // One malloc of kBlockSize bytes holds the properties and the areas both names are copied
    // into. A null block is logged and returned as is for the caller to test.
    TracePropertiesBlock block(static_cast<EVENT_TRACE_PROPERTIES*>(std::malloc(trace_properties::kBlockSize)));
    if (!block)
    {
        logging::Write(LogLevel::Error, kScope, L"error creating traceProperties.");
        return block;
    }
    // Every field not set below stays zero, including a name area whose name is empty.
    std::memset(block.get(), 0, trace_properties::kBlockSize);
    block->Wnode.BufferSize = trace_properties::kBlockSize;
    block->Wnode.Flags = WNODE_FLAG_TRACED_GUID;
    block->LogFileMode = trace_properties::kLogFileMode;
    // The offsets tell the trace API where each name sits in the block, and PlaceName writes the
    // text at those same offsets.
    block->LogFileNameOffset = trace_properties::kLogFileNameOffset;
    block->LoggerNameOffset = trace_properties::kLoggerNameOffset;
    PlaceName(block.get(), trace_properties::kLoggerNameOffset, trace_properties::kLoggerNameChars, loggerName);
    PlaceName(block.get(), trace_properties::kLogFileNameOffset, trace_properties::kLogFileNameChars, logFileName);
    return block;
}

DWORD EventTraceLogger::ActivateTracelogger()
{
    static constexpr const wchar_t* kScope = L"EventTraceLogger::ActivateTracelogger";
    LogScope scope(kScope);
    if (sessionName.IsEmpty())
        return logging::Fail(ERROR_FUNCTION_FAILED, LogLevel::Error, kScope, L"Empty session name");

    // An overlong path is refused before anything starts, logging its length, the limit and the
    // path itself.
    if (logFilePath.GetLength() > kMaxLogFilePathChars)
        return logging::Fail(ERROR_FUNCTION_FAILED, LogLevel::Error, kScope, kLogFilePathTooLong,
                             static_cast<int>(logFilePath.GetLength()), static_cast<int>(kMaxLogFilePathChars),
                             logFilePath.c_str());
    // Read before the start: a session left running without its provider blocks every later start.
    uint32_t keywords = 0;
    // The mask is read here as 32-bit hex, while the Autologger stores the same text as a 64-bit
    // REG_QWORD.
    if (HexTextToUInt32(matchAnyKeyword.c_str(), keywords) != ERROR_SUCCESS)
        return logging::Fail(ERROR_FUNCTION_FAILED, LogLevel::Error, kScope, L"invalid keyword mask: %s",
                             matchAnyKeyword.c_str());

    TracePropertiesBlock properties = AllocateTraceProperties(sessionName.c_str(), logFilePath.c_str());
    if (!properties)
        return logging::Fail(ERROR_FUNCTION_FAILED, LogLevel::Error, kScope, L"can't initiate trace properties");
    // ClientContext selects the session's timestamp clock. The buffer figures and the maximum file
    // size match the values ActivateAutologger writes to the registry.
    properties->Wnode.ClientContext = kQueryPerformanceCounterClock;
    properties->BufferSize = 4;
    properties->MinimumBuffers = 8;
    properties->MaximumBuffers = 20;
    properties->MaximumFileSize = static_cast<ULONG>(maxFileSize);

    GUID provider{};
    // The parsed GUID serves as both the block's Guid and the provider enabled below, so both use
    // the same value.
    if (FAILED(::CLSIDFromString(providerGuid.c_str(), &provider)))
        return logging::Fail(ERROR_FUNCTION_FAILED, LogLevel::Error, kScope, L"invalid guid: %s", providerGuid.c_str());
    properties->Wnode.Guid = provider;

    TRACEHANDLE session = 0;
    // Any nonzero status from StartSession or EnableProvider comes back as ERROR_FUNCTION_FAILED;
    // the status itself appears only in the log.
    if (const ULONG started = traceControl_.StartSession(&session, sessionName.c_str(), properties.get()); started != 0)
        return logging::Fail(ERROR_FUNCTION_FAILED, LogLevel::Error, kScope, L"StartTrace failed: %d", started);

    if (const ULONG enabled = traceControl_.EnableProvider(TRUE, keywords, kLiveSessionLevel, &provider, session);
        enabled != 0)
        return logging::Fail(ERROR_FUNCTION_FAILED, LogLevel::Error, kScope, L"EnableTrace failed: %d", enabled);
    return ERROR_SUCCESS;
}

DWORD EventTraceLogger::DeleteTraceLogger()
{
    static constexpr const wchar_t* kScope = L"EventTraceLogger::DeleteTraceLogger";
    LogScope scope(kScope);
    if (sessionName.IsEmpty())
        return logging::Fail(ERROR_FUNCTION_FAILED, LogLevel::Error, kScope, L"Empty session name");

    // Stopping also takes a full properties block built the same way, with the provider GUID set.
    // The session is chosen by name, since the handle passed is 0.
    TracePropertiesBlock properties = AllocateTraceProperties(sessionName.c_str(), logFilePath.c_str());
    // No log line here, because AllocateTraceProperties has already logged the allocation failure.
    if (!properties)
        return ERROR_FUNCTION_FAILED;

    GUID provider{};
    if (FAILED(::CLSIDFromString(providerGuid.c_str(), &provider)))
        return logging::Fail(ERROR_FUNCTION_FAILED, LogLevel::Error, kScope, L"invalid guid: %s", providerGuid.c_str());
    properties->Wnode.Guid = provider;

    if (const ULONG stopped =
            traceControl_.ControlSession(0, sessionName.c_str(), properties.get(), EVENT_TRACE_CONTROL_STOP);
        stopped != 0)
        return logging::Fail(ERROR_FUNCTION_FAILED, LogLevel::Error, kScope, L"ControlTrace failed: %d", stopped);
    return ERROR_SUCCESS;
}

DWORD EventTraceLogger::ActivateLogging()
{
    static constexpr const wchar_t* kScope = L"EventTraceLogger::ActivateLogging";
    LogScope scope(kScope);
    if (sessionName.IsEmpty())
        return logging::Fail(ERROR_INVALID_PARAMETER, LogLevel::Error, kScope, L"Empty session name");

    // The Autologger keys are written only after the live session started, so a failed start
    // leaves the registry untouched.
    if (const DWORD result = ActivateTracelogger(); result != ERROR_SUCCESS)
        return logging::Fail(result, LogLevel::Error, kScope, L"Failed to activate tracelogging: %d", result);
    const DWORD result = ActivateAutologger();
    if (result != ERROR_SUCCESS)
        logging::Write(LogLevel::Error, kScope, L"Failed to activate autologging: %d", result);
    return result;
}

DWORD EventTraceLogger::DisableLogging()
{
    static constexpr const wchar_t* kScope = L"EventTraceLogger::DisableLogging";
    LogScope scope(kScope);
    if (sessionName.IsEmpty())
        return logging::Fail(ERROR_INVALID_PARAMETER, LogLevel::Error, kScope, L"Empty session name");

    // Both removals are tried even when the first fails. The answer is the live session's failure
    // if there is one, otherwise the Autologger's.
    const DWORD traceResult = DeleteTraceLogger();
    if (traceResult != ERROR_SUCCESS)
        logging::Write(LogLevel::Error, kScope, L"Failed to delete tracelogging: %d", traceResult);
    const DWORD autoResult = DeleteAutoLogger();
    if (autoResult != ERROR_SUCCESS)
        logging::Write(LogLevel::Error, kScope, L"Failed to delete autologging: %d", autoResult);
    return traceResult != ERROR_SUCCESS ? traceResult : autoResult;
}
