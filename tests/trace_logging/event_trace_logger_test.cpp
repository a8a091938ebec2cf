/*
 * Tests EventTraceLogger against a simulated trace control and the real registry under the
 * autologger root. WriteRegKeys stores typed values parsed from text. ActivateAutologger and
 * DeleteAutoLogger write and remove the session key and its provider subkey. ActivateTracelogger
 * and DeleteTraceLogger start, enable and stop a live session through the simulation, with a
 * fixed-size properties block. ActivateLogging and DisableLogging run both. The fixture fills the
 * logger's fields, holds the log binding and records lines, so tests check return codes, log text,
 * the order of entered scopes and exact registry bytes. Every key made starts with qv_test, and
 * TearDown fails if any stays behind.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "heap_blocks.h"
#include "logging/log_handle.h"
#include "logging/testing/log_recorder.h"
#include "registry_probe.h"
#include "trace_logging/testing/test_folder.h"
#include "trace_logging/event_trace_logger.h"
#include "trace_logging/testing/simulated_trace_control.h"

namespace {

using registry_probe::DwordBytes;
using registry_probe::kAutologgerRoot;
using registry_probe::QwordBytes;
using registry_probe::SzBytes;

// The provider GUID as text for the logger and as a GUID for comparing with the recorded blocks;
// both must describe the same GUID.
constexpr const wchar_t* kProviderGuid = L"{C041D9E4-266F-4144-86F4-B031A570505A}";
constexpr GUID kProvider = {0xC041D9E4, 0x266F, 0x4144, {0x86, 0xF4, 0xB0, 0x31, 0xA5, 0x70, 0x50, 0x5A}};

// Copies sizeof(T) bytes from the offset into a zeroed T, so the offset need not be aligned for T.
template <typename T>
T FieldAt(const std::vector<uint8_t>& block, size_t offset)
{
    T value{};
    std::memcpy(&value, block.data() + offset, sizeof value);
    return value;
}

// Views the start of a recorded block as its header; callers check the block's size first.
const EVENT_TRACE_PROPERTIES& PropertiesOf(const std::vector<uint8_t>& block)
{
    return *reinterpret_cast<const EVENT_TRACE_PROPERTIES*>(block.data());
}

// Reads up to the first null wide character from the offset, so the region must hold its
// terminator.
std::wstring NameAt(const std::vector<uint8_t>& block, size_t offset)
{
    return std::wstring(reinterpret_cast<const wchar_t*>(block.data() + offset));
}

class EventTraceLoggerTest : public ::testing::Test
{
protected:
    LogRecorder recorder;
    LogHandle logHandle; // the module writes only while someone holds the binding
    const std::wstring sessionName = L"qv_test_session";
    const std::wstring sessionKey = kAutologgerRoot + L"\\" + sessionName;
    // The provider key is a subkey of the session key named by the braced GUID text.
    const std::wstring providerKey = sessionKey + L"\\" + kProviderGuid;
    SimulatedTraceControl simulation;
    TestFolder folder{L"trace_logger_files"};
    // Built over the simulation, so its session calls are recorded rather than made. It is
    // declared after the simulation, so it is built after it.
    EventTraceLogger logger{simulation};

    void SetUp() override
    {
        ASSERT_TRUE(recorder.Loaded()) << "the recording log.dll is missing beside the test program";
        // Acquired for the whole test, so every log line the logger writes is recorded.
        logHandle.Acquire();
        // Removes any stale session key, so tests that expect the key to be created start without
        // it.
        registry_probe::DeleteTree(sessionKey);
        logger.sessionName = sessionName.c_str();
        logger.logFilePath = (folder / L"qv_test_session.etl").c_str();
        logger.providerGuid = kProviderGuid;
        // Only the registry provider value uses this level; the live session enables level 5
        // regardless.
        logger.enableLevel = 255;
        // Parsed as hex: 0xffffffff is stored as the QWORD 4294967295 and, for the live session,
        // gives all 32 enable flags.
        logger.matchAnyKeyword = L"0xffffffff";
    }

    // Log scopes are "EventTraceLogger::" followed by the method name.
    bool Logged(LogLevel level, const wchar_t* operation, const std::wstring& text) const
    {
        return recorder.Contains(level, std::wstring(L"EventTraceLogger::") + operation, text);
    }

    // A line whose nesting change is 1 marks entering a scope, so this list gives the order of the
    // calls that were made.
    std::vector<std::wstring> EnteredScopes() const
    {
        std::vector<std::wstring> scopes;
        for (const LogLine& line : recorder.Lines())
            if (line.nestingChange == 1)
                scopes.push_back(line.scope);
        return scopes;
    }

    void TearDown() override
    {
        simulation.StopAll();
        registry_probe::DeleteTree(sessionKey);
        // rfind with start position 0 tests whether the name starts with qv_test, the prefix every
        // key in these tests uses.
        for (const std::wstring& name : registry_probe::SubkeyNames(kAutologgerRoot))
            EXPECT_NE(name.rfind(L"qv_test", 0), 0u) << "left behind: " << std::string(name.begin(), name.end());
    }
};

// --- registry --------------------------------------------------------------------------------

struct StoredCase
{
    const wchar_t* name;
    const wchar_t* text;
    DWORD type;
    // The exact bytes expected in the registry, built with the probe's helpers.
    std::vector<uint8_t> stored;
};

TEST_F(EventTraceLoggerTest, WriteRegKeysCreatesTheKeyAndStoresEachTypeExactly)
{
    // REG_DWORD text is read as decimal: leading spaces are skipped, reading stops at the first
    // non-digit, "-7" wraps to 0xFFFFFFF9 and no digits give 0. REG_QWORD text is hex with or
    // without 0x, up to 16 digits.
    const std::vector<StoredCase> cases = {
        {L"Text", L"C:\\Logs\\ARK\\ETL\\halvex.etl", REG_SZ, SzBytes(L"C:\\Logs\\ARK\\ETL\\halvex.etl")},
        {L"EmptyText", L"", REG_SZ, SzBytes(L"")},
        {L"Decimal", L"500", REG_DWORD, DwordBytes(500)},
        {L"DecimalSigned", L"  -7 apples", REG_DWORD, DwordBytes(static_cast<uint32_t>(-7))},
        {L"DecimalNoDigits", L"none", REG_DWORD, DwordBytes(0)},
        {L"HexMask", L"0xffffffff", REG_QWORD, QwordBytes(4294967295ull)},
        {L"HexZero", L"0", REG_QWORD, QwordBytes(0)},
        {L"HexWide", L"FFFFFFFFFFFFFFFF", REG_QWORD, QwordBytes(~0ull)},
    };
    std::vector<RegistrySetting> settings;
    for (const StoredCase& c : cases)
        settings.push_back({c.name, c.text, c.type});

    // The key must be absent, so the "create it" line is expected.
    ASSERT_FALSE(registry_probe::KeyExists(sessionKey));
    EXPECT_EQ(logger.WriteRegKeys(sessionKey, settings), 0u);
    EXPECT_TRUE(Logged(LogLevel::Info, L"WriteRegKeys", L"Adding values from key: " + sessionKey));
    EXPECT_TRUE(Logged(LogLevel::Info, L"WriteRegKeys", L"Key not exists - we will create it!"));
    for (const StoredCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
        const auto stored = registry_probe::Read(sessionKey, c.name);
        EXPECT_EQ(stored.type, c.type);
        EXPECT_EQ(stored.bytes, c.stored);
    }
}

TEST_F(EventTraceLoggerTest, WriteRegKeysOverwritesListedValuesAndKeepsOthers)
{
    // "old" is 3 wide characters plus the terminator, 8 bytes.
    registry_probe::Write(sessionKey, L"Start", REG_SZ, L"old", 8);
    const uint32_t other = 42;
    registry_probe::Write(sessionKey, L"Other", REG_DWORD, &other, sizeof other);

    // Only the listed value is written: Start changes from REG_SZ to REG_DWORD and Other keeps 42.
    EXPECT_EQ(logger.WriteRegKeys(sessionKey, {{L"Start", L"1", REG_DWORD}}), 0u);
    EXPECT_FALSE(Logged(LogLevel::Info, L"WriteRegKeys", L"Key not exists - we will create it!"));
    EXPECT_EQ(registry_probe::Read(sessionKey, L"Start").type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(registry_probe::Read(sessionKey, L"Start").bytes, DwordBytes(1));
    EXPECT_EQ(registry_probe::Read(sessionKey, L"Other").bytes, DwordBytes(42));
}

TEST_F(EventTraceLoggerTest, UnreadableQwordTextIsAnErrorResultAndStopsTheWrites)
{
    struct BadText
    {
        const wchar_t* text;
        DWORD expected;
    };
    // "zz" and "" hold no hex digits and give ERROR_INVALID_PARAMETER. 0x1 followed by sixteen Fs
    // needs 65 bits and gives ERROR_ARITHMETIC_OVERFLOW.
    for (const BadText& bad : {BadText{L"zz", ERROR_INVALID_PARAMETER}, BadText{L"", ERROR_INVALID_PARAMETER},
                               BadText{L"0x1FFFFFFFFFFFFFFFF", ERROR_ARITHMETIC_OVERFLOW}})
    {
        SCOPED_TRACE(std::string(bad.text, bad.text + wcslen(bad.text)));
        // Deleting the key each round means Before's presence shows this round's write.
        registry_probe::DeleteTree(sessionKey);
        DWORD result = 0;
        // A bad value must end in a result code, not an exception. Writes stop at it: Before is
        // stored, Mask and After are not.
        EXPECT_NO_THROW(result = logger.WriteRegKeys(sessionKey, {{L"Before", L"1", REG_DWORD},
                                                                  {L"Mask", bad.text, REG_QWORD},
                                                                  {L"After", L"1", REG_DWORD}}));
        EXPECT_EQ(result, bad.expected);
        EXPECT_TRUE(Logged(LogLevel::Error, L"WriteRegKeys", L"Error for setting Mask"));
        EXPECT_TRUE(registry_probe::Read(sessionKey, L"Before").exists);
        EXPECT_FALSE(registry_probe::Read(sessionKey, L"Mask").exists);
        EXPECT_FALSE(registry_probe::Read(sessionKey, L"After").exists);
    }
}

TEST_F(EventTraceLoggerTest, ActivateAutologgerWritesTheSessionAndProviderKeys)
{
    ASSERT_EQ(logger.ActivateAutologger(), 0u);

    const std::wstring file = logger.logFilePath.c_str();
    // The session key holds these 8 values. LogFileMode 258 is 0x102, the mode the live block
    // uses, and MaxFileSize 500 matches its MaximumFileSize.
    const std::vector<StoredCase> session = {
        {L"FileName", nullptr, REG_SZ, SzBytes(file)},   {L"Guid", nullptr, REG_SZ, SzBytes(kProviderGuid)},
        {L"LogFileMode", nullptr, REG_DWORD, DwordBytes(258)}, {L"MaxFileSize", nullptr, REG_DWORD, DwordBytes(500)},
        {L"Start", nullptr, REG_DWORD, DwordBytes(1)},    {L"BufferSize", nullptr, REG_DWORD, DwordBytes(4)},
        {L"MinimumBuffers", nullptr, REG_DWORD, DwordBytes(8)},
        {L"MaximumBuffers", nullptr, REG_DWORD, DwordBytes(20)},
    };
    const std::vector<StoredCase> provider = {
        {L"Enabled", nullptr, REG_DWORD, DwordBytes(1)},
        {L"EnableLevel", nullptr, REG_DWORD, DwordBytes(255)},
        {L"EnableProperty", nullptr, REG_DWORD, DwordBytes(0)},
        {L"MatchAllKeyword", nullptr, REG_QWORD, QwordBytes(0)},
        {L"MatchAnyKeyword", nullptr, REG_QWORD, QwordBytes(4294967295ull)},
    };
    // The value counts must match exactly, so no extra values may be written into either key.
    for (const auto& [key, values] : {std::make_pair(sessionKey, session), std::make_pair(providerKey, provider)})
    {
        EXPECT_EQ(registry_probe::ValueNames(key).size(), values.size());
        for (const StoredCase& c : values)
        {
            SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
            const auto stored = registry_probe::Read(key, c.name);
            EXPECT_EQ(stored.type, c.type);
            EXPECT_EQ(stored.bytes, c.stored);
        }
    }
    // REG_SZ data includes the terminator: 2 bytes per character plus 2.
    EXPECT_EQ(registry_probe::Read(sessionKey, L"FileName").bytes.size(), 2 * file.size() + 2);
    // Activating the autologger touches only the registry and starts no session.
    EXPECT_TRUE(simulation.StartCalls().empty()) << "registry only";
}

TEST_F(EventTraceLoggerTest, ActivateAutologgerStopsAtAFailingSessionKey)
{
    // Below a volatile key no lasting key can be made: the session key cannot be created.
    const std::wstring volatileParent = kAutologgerRoot + L"\\qv_test_volatile";
    UniqueRegKey parent;
    // A volatile parent: the registry refuses a lasting child under it with
    // ERROR_CHILD_MUST_BE_VOLATILE, 1021.
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, volatileParent.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                                KEY_ALL_ACCESS, nullptr, parent.Receive(), nullptr),
              ERROR_SUCCESS);
    // A backslash in the session name puts the session key below the volatile parent.
    logger.sessionName = L"qv_test_volatile\\session";

    EXPECT_EQ(logger.ActivateAutologger(), static_cast<DWORD>(ERROR_CHILD_MUST_BE_VOLATILE));
    EXPECT_TRUE(registry_probe::SubkeyNames(volatileParent).empty());
    EXPECT_TRUE(Logged(LogLevel::Info, L"WriteRegKeys", L"Creating/opening the key returned: 1021"));
    EXPECT_TRUE(Logged(LogLevel::Error, L"ActivateAutologger", L"WriteRegKeys(1) returned 1021"));
    // Only one WriteRegKeys scope is entered: after the session key fails, the provider key is
    // never attempted.
    EXPECT_EQ(EnteredScopes(), (std::vector<std::wstring>{L"EventTraceLogger::ActivateAutologger",
                                                           L"EventTraceLogger::WriteRegKeys"}))
        << "the provider key was attempted";
    // The handle to the parent is closed before its tree is deleted.
    parent.Reset();
    registry_probe::DeleteTree(volatileParent);
}

TEST_F(EventTraceLoggerTest, ActivateAutologgerKeepsWhatWasWrittenBeforeAFailingProviderValue)
{
    // Only the provider write can fail, and only at this value, so the effect of stopping part-way
    // through that write is seen.
    logger.matchAnyKeyword = L"not hex";
    EXPECT_EQ(logger.ActivateAutologger(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(Logged(LogLevel::Error, L"WriteRegKeys", L"Error for setting MatchAnyKeyword"));
    EXPECT_TRUE(Logged(LogLevel::Error, L"ActivateAutologger", L"WriteRegKeys(2) returned 87"));
    // The session key's 8 values stay. In the provider key MatchAllKeyword, written before
    // MatchAnyKeyword, also stays.
    EXPECT_EQ(registry_probe::ValueNames(sessionKey).size(), 8u);
    EXPECT_TRUE(registry_probe::Read(providerKey, L"MatchAllKeyword").exists);
    EXPECT_FALSE(registry_probe::Read(providerKey, L"MatchAnyKeyword").exists);
}

TEST_F(EventTraceLoggerTest, DeleteAutoLoggerRemovesTheWholeSessionTreeOnly)
{
    const uint32_t one = 1;
    const std::wstring sibling = kAutologgerRoot + L"\\qv_test_sibling";
    registry_probe::Write(sibling, L"Start", REG_DWORD, &one, sizeof one);
    ASSERT_EQ(logger.ActivateAutologger(), 0u);
    // A deeper subkey shows that deletion removes the session's whole tree, not just its known
    // keys.
    registry_probe::Write(providerKey + L"\\deeper", L"v", REG_DWORD, &one, sizeof one);

    EXPECT_EQ(logger.DeleteAutoLogger(), 0u);
    EXPECT_TRUE(Logged(LogLevel::Info, L"DeleteAutoLogger", L"Delete key " + sessionKey));
    EXPECT_FALSE(registry_probe::KeyExists(sessionKey));
    EXPECT_TRUE(registry_probe::Read(sibling, L"Start").exists);
    // A second delete finds no key and returns ERROR_FILE_NOT_FOUND, logged as 2.
    EXPECT_EQ(logger.DeleteAutoLogger(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(Logged(LogLevel::Error, L"DeleteAutoLogger", L"RegDeleteKey returned 2"));
    registry_probe::DeleteTree(sibling);
}

// A registry link in the session's tree is removed as a link: its target keeps every value and key.
TEST_F(EventTraceLoggerTest, DeleteAutoLoggerRemovesLinksWithoutEmptyingTheirTargets)
{
    const uint32_t one = 1;
    const std::wstring victim = kAutologgerRoot + L"\\qv_test_victim";
    const std::wstring victimLeaf = kAutologgerRoot + L"\\qv_test_victim_leaf";
    struct Case
    {
        const char* name;
        std::wstring link;
        std::wstring target;
    };
    // Three places for a link: an extra subkey of the session key, the provider key itself, and
    // the session key itself.
    const Case cases[] = {
        {"extra subkey of the session key", sessionKey + L"\\planted", victim},
        {"provider key", providerKey, victimLeaf},
        {"session key itself", sessionKey, victim},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        registry_probe::Write(victim, L"Precious", REG_DWORD, &one, sizeof one);
        registry_probe::Write(victim + L"\\child", L"Precious", REG_DWORD, &one, sizeof one);
        registry_probe::Write(victimLeaf, L"Precious", REG_DWORD, &one, sizeof one);
        // For the session key itself the link takes the key's place, so no activation is done
        // first.
        if (c.link != sessionKey)
        {
            ASSERT_EQ(logger.ActivateAutologger(), 0u);
        }
        // The provider key is removed so the link can take its name.
        if (c.link == providerKey)
            registry_probe::DeleteTree(providerKey);
        ASSERT_TRUE(registry_probe::MakeLink(c.link, c.target));
        ASSERT_TRUE(registry_probe::IsLink(c.link));

        // Deleting must remove the link and the session key while the target and its child keep
        // their values.
        EXPECT_EQ(logger.DeleteAutoLogger(), 0u);
        EXPECT_FALSE(registry_probe::IsLink(c.link));
        EXPECT_FALSE(registry_probe::KeyExists(sessionKey));
        EXPECT_TRUE(registry_probe::Read(victim, L"Precious").exists);
        EXPECT_TRUE(registry_probe::Read(victim + L"\\child", L"Precious").exists);
        EXPECT_TRUE(registry_probe::Read(victimLeaf, L"Precious").exists);

        // Every round removes the link and all three trees, so the next case starts with none of
        // them.
        registry_probe::DeleteLink(c.link);
        registry_probe::DeleteTree(sessionKey);
        registry_probe::DeleteTree(victim);
        registry_probe::DeleteTree(victimLeaf);
    }
}

TEST_F(EventTraceLoggerTest, EmptySessionNameIsRefusedBeforeAnyRegistryOrSessionCall)
{
    const uint32_t one = 1;
    const std::wstring sibling = kAutologgerRoot + L"\\qv_test_sibling";
    registry_probe::Write(sibling, L"Start", REG_DWORD, &one, sizeof one);
    // Snapshots of the root's value and subkey names, compared after each operation to show
    // nothing under the root changed.
    const auto rootValues = registry_probe::ValueNames(kAutologgerRoot);
    const auto rootKeys = registry_probe::SubkeyNames(kAutologgerRoot);
    logger.sessionName = L"";

    struct Operation
    {
        const char* name;
        // Pointer to a member method taking nothing and returning a DWORD, so all six operations
        // run in one loop.
        DWORD (EventTraceLogger::*call)();
    };
    for (const Operation& op : {Operation{"ActivateLogging", &EventTraceLogger::ActivateLogging},
                                Operation{"DisableLogging", &EventTraceLogger::DisableLogging},
                                Operation{"ActivateTracelogger", &EventTraceLogger::ActivateTracelogger},
                                Operation{"DeleteTraceLogger", &EventTraceLogger::DeleteTraceLogger},
                                Operation{"ActivateAutologger", &EventTraceLogger::ActivateAutologger},
                                Operation{"DeleteAutoLogger", &EventTraceLogger::DeleteAutoLogger}})
    {
        SCOPED_TRACE(op.name);
        // Cleared each round, so each operation must log its own error in its own scope.
        recorder.Clear();
        EXPECT_NE((logger.*op.call)(), 0u);
        EXPECT_TRUE(Logged(LogLevel::Error, std::wstring(op.name, op.name + strlen(op.name)).c_str(),
                           L"Empty session name"));
        EXPECT_EQ(registry_probe::ValueNames(kAutologgerRoot), rootValues);
        EXPECT_EQ(registry_probe::SubkeyNames(kAutologgerRoot), rootKeys);
        EXPECT_TRUE(simulation.StartCalls().empty());
        EXPECT_TRUE(simulation.ControlCalls().empty());
    }
    registry_probe::DeleteTree(sibling);
}

// --- live session ----------------------------------------------------------------------------

TEST_F(EventTraceLoggerTest, AllocateTracePropertiesLaysOutTheBlock)
{
    const TracePropertiesBlock block = EventTraceLogger::AllocateTraceProperties(L"halvex", L"C:\\x\\halvex.etl");
    ASSERT_TRUE(block);
    const auto* bytes = reinterpret_cast<const uint8_t*>(block.get());
    // Every byte not set below must be zero. Layout: the logger name sits at 120 with room for
    // 1024 characters (2048 bytes), so the file name sits at 120 + 2048 = 2168. With room for 260
    // characters (520 bytes) the block ends at 2168 + 520 = 2688.
    std::vector<uint8_t> expected(2688, 0);
    const auto put32 = [&](size_t offset, uint32_t value) { std::memcpy(&expected[offset], &value, 4); };
    put32(offsetof(EVENT_TRACE_PROPERTIES, Wnode.BufferSize), 2688);
    put32(offsetof(EVENT_TRACE_PROPERTIES, Wnode.Flags), 0x20000);
    put32(offsetof(EVENT_TRACE_PROPERTIES, LogFileMode), 0x102);
    put32(offsetof(EVENT_TRACE_PROPERTIES, LogFileNameOffset), 2168);
    put32(offsetof(EVENT_TRACE_PROPERTIES, LoggerNameOffset), 120);
    // "halvex" is 6 characters plus the terminator: 7.
    std::memcpy(&expected[120], L"halvex", 7 * sizeof(wchar_t));
    // The path is 15 characters plus the terminator: 16.
    std::memcpy(&expected[2168], L"C:\\x\\halvex.etl", 16 * sizeof(wchar_t));
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 2688), expected);
}

TEST_F(EventTraceLoggerTest, AllocateTracePropertiesCutsOverlongNames)
{
    const TracePropertiesBlock block =
        EventTraceLogger::AllocateTraceProperties(std::wstring(5000, L'L'), std::wstring(5000, L'F'));
    ASSERT_TRUE(block);
    const auto* bytes = reinterpret_cast<const uint8_t*>(block.get());
    // Overlong names are cut to fit their regions with their terminators: 1023 and 259 characters.
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(bytes + 120)), std::wstring(1023, L'L'));
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(bytes + 2168)), std::wstring(259, L'F'));
}

TEST_F(EventTraceLoggerTest, ActivateTraceloggerStartsTheSessionAndEnablesTheProvider)
{
    ASSERT_EQ(logger.ActivateTracelogger(), 0u);
    EXPECT_TRUE(simulation.IsRunning(sessionName));
    // Starting the session creates the log file.
    EXPECT_TRUE(PathExists(logger.logFilePath.c_str()));

    const auto starts = simulation.StartCalls();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].sessionName, sessionName);
    const std::vector<uint8_t>& block = starts[0].properties;
    ASSERT_EQ(block.size(), 2688u);
    const EVENT_TRACE_PROPERTIES& p = PropertiesOf(block);
    EXPECT_EQ(p.Wnode.Flags, 0x20000u);
    // The block must carry these exact header values, not just any block the simulation accepts.
    EXPECT_EQ(p.Wnode.ClientContext, 1u);
    EXPECT_TRUE(IsEqualGUID(p.Wnode.Guid, kProvider));
    EXPECT_EQ(p.BufferSize, 4u);
    EXPECT_EQ(p.MinimumBuffers, 8u);
    EXPECT_EQ(p.MaximumBuffers, 20u);
    EXPECT_EQ(p.MaximumFileSize, 500u);
    EXPECT_EQ(p.LogFileMode, 0x102u);
    EXPECT_EQ(p.FlushTimer, 0u);
    EXPECT_EQ(p.EnableFlags, 0u);
    EXPECT_EQ(NameAt(block, 120), sessionName);
    EXPECT_EQ(NameAt(block, 2168), std::wstring(logger.logFilePath.c_str()));

    const auto enables = simulation.EnableCalls();
    ASSERT_EQ(enables.size(), 1u);
    EXPECT_EQ(enables[0].enable, 1u);
    // All 32 enable flags, matching the mask text 0xffffffff.
    EXPECT_EQ(enables[0].enableFlags, 0xFFFFFFFFu);
    EXPECT_EQ(enables[0].enableLevel, 5u) << "the live session always uses level 5";
    EXPECT_TRUE(IsEqualGUID(enables[0].provider, kProvider));
    EXPECT_EQ(enables[0].result, 0u);
    EXPECT_EQ(simulation.EnabledProviders(sessionName).size(), 1u);
}

// A second start gets ERROR_ALREADY_EXISTS (183) from the simulation, returns
// ERROR_FUNCTION_FAILED, and the provider is not enabled again.
TEST_F(EventTraceLoggerTest, SecondStartOfARunningSessionFails)
{
    ASSERT_EQ(logger.ActivateTracelogger(), 0u);
    EXPECT_EQ(logger.ActivateTracelogger(), static_cast<DWORD>(ERROR_FUNCTION_FAILED));
    EXPECT_TRUE(Logged(LogLevel::Error, L"ActivateTracelogger", L"StartTrace failed: 183"));
    const auto starts = simulation.StartCalls();
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[1].result, static_cast<ULONG>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(simulation.EnableCalls().size(), 1u);
}

TEST_F(EventTraceLoggerTest, InvalidGuidFailsBothLiveOperationsBeforeAnySessionCall)
{
    // No braces, a non-hex digit, empty text and a short GUID: all are refused before any start or
    // control call.
    for (const wchar_t* guid : {L"C041D9E4-266F-4144-86F4-B031A570505A", L"{C041D9E4-266F-4144-86F4-B031A57050ZZ}",
                                L"", L"{C041D9E4}"})
    {
        SCOPED_TRACE(std::string(guid, guid + wcslen(guid)));
        logger.providerGuid = guid;
        EXPECT_EQ(logger.ActivateTracelogger(), static_cast<DWORD>(ERROR_FUNCTION_FAILED));
        EXPECT_EQ(logger.DeleteTraceLogger(), static_cast<DWORD>(ERROR_FUNCTION_FAILED));
        EXPECT_TRUE(Logged(LogLevel::Error, L"ActivateTracelogger", std::wstring(L"invalid guid: ") + guid));
        EXPECT_TRUE(Logged(LogLevel::Error, L"DeleteTraceLogger", std::wstring(L"invalid guid: ") + guid));
        EXPECT_TRUE(simulation.StartCalls().empty());
        EXPECT_TRUE(simulation.ControlCalls().empty());
    }
}

TEST_F(EventTraceLoggerTest, UnreadableKeywordMaskFailsBeforeTheSessionStarts)
{
    // "none" is not hex, and 0x1FFFFFFFF needs 33 bits, more than the 32 enable flags hold.
    for (const wchar_t* mask : {L"none", L"0x1FFFFFFFF"})
    {
        SCOPED_TRACE(std::string(mask, mask + wcslen(mask)));
        logger.matchAnyKeyword = mask;
        DWORD result = 0;
        EXPECT_NO_THROW(result = logger.ActivateTracelogger());
        EXPECT_EQ(result, static_cast<DWORD>(ERROR_FUNCTION_FAILED));
        EXPECT_TRUE(Logged(LogLevel::Error, L"ActivateTracelogger", std::wstring(L"invalid keyword mask: ") + mask));
        EXPECT_TRUE(simulation.StartCalls().empty());
        EXPECT_FALSE(simulation.IsRunning(sessionName)) << "a half-started session blocks every later start";
    }
    // A good mask then starts at once, showing the failures left no session running.
    logger.matchAnyKeyword = L"0xffffffff";
    EXPECT_EQ(logger.ActivateTracelogger(), 0u);
}

TEST_F(EventTraceLoggerTest, LogFilePathThatDoesNotFitTheBlockIsRefusedNotCut)
{
    // The block holds 259 characters and the terminator.
    const std::wstring fits = folder / std::wstring(259 - folder.Path().size() - 1, L'f');
    const std::wstring tooLong = fits + L"x";
    ASSERT_EQ(fits.size(), 259u);

    logger.logFilePath = tooLong.c_str();
    // Called through ActivateLogging, the refusal is logged in ActivateTracelogger's scope. No
    // session key is made, so the live step fails before any registry write.
    EXPECT_EQ(logger.ActivateLogging(), static_cast<DWORD>(ERROR_FUNCTION_FAILED));
    EXPECT_TRUE(Logged(LogLevel::Error, L"ActivateTracelogger",
                       L"Log file path too long (260 characters, at most 259): " + tooLong));
    EXPECT_TRUE(simulation.StartCalls().empty());
    EXPECT_FALSE(registry_probe::KeyExists(sessionKey));

    logger.logFilePath = fits.c_str();
    // Exactly 259 characters fit and are stored uncut at offset 2168.
    ASSERT_EQ(logger.ActivateTracelogger(), 0u);
    EXPECT_EQ(NameAt(simulation.StartCalls().at(0).properties, 2168), fits);
}

TEST_F(EventTraceLoggerTest, EnableFailureLeavesTheStartedSessionRunning)
{
    simulation.FailEnable(ERROR_ACCESS_DENIED);
    // A failed enable returns ERROR_FUNCTION_FAILED and logs 5, but does not stop the session it
    // started.
    EXPECT_EQ(logger.ActivateTracelogger(), static_cast<DWORD>(ERROR_FUNCTION_FAILED));
    EXPECT_TRUE(Logged(LogLevel::Error, L"ActivateTracelogger", L"EnableTrace failed: 5"));
    EXPECT_TRUE(simulation.IsRunning(sessionName));
}

TEST_F(EventTraceLoggerTest, DeleteTraceLoggerStopsTheSessionByName)
{
    ASSERT_EQ(logger.ActivateTracelogger(), 0u);
    EXPECT_EQ(logger.DeleteTraceLogger(), 0u);
    EXPECT_FALSE(simulation.IsRunning(sessionName));

    const auto controls = simulation.ControlCalls();
    ASSERT_EQ(controls.size(), 1u);
    // Stopping is done by session name with a zero handle.
    EXPECT_EQ(controls[0].handle, 0u);
    EXPECT_EQ(controls[0].sessionName, sessionName);
    EXPECT_EQ(controls[0].controlCode, static_cast<ULONG>(EVENT_TRACE_CONTROL_STOP));
    ASSERT_EQ(controls[0].properties.size(), 2688u);
    const EVENT_TRACE_PROPERTIES& p = PropertiesOf(controls[0].properties);
    EXPECT_TRUE(IsEqualGUID(p.Wnode.Guid, kProvider));
    EXPECT_EQ(p.Wnode.ClientContext, 0u) << "stopping sets only the guid";
    EXPECT_EQ(p.MaximumFileSize, 0u);
    EXPECT_TRUE(::DeleteFileW(logger.logFilePath.c_str())) << "a stopped session releases its file";
}

// Without a running session, ControlTrace returns 4201, which is logged and turned into
// ERROR_FUNCTION_FAILED.
TEST_F(EventTraceLoggerTest, DeleteTraceLoggerWithoutARunningSessionFails)
{
    EXPECT_EQ(logger.DeleteTraceLogger(), static_cast<DWORD>(ERROR_FUNCTION_FAILED));
    EXPECT_TRUE(Logged(LogLevel::Error, L"DeleteTraceLogger", L"ControlTrace failed: 4201"));
    const auto controls = simulation.ControlCalls();
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(controls[0].result, static_cast<ULONG>(ERROR_WMI_INSTANCE_NOT_FOUND));
}

// --- both together ---------------------------------------------------------------------------

TEST_F(EventTraceLoggerTest, ActivateLoggingTwiceLeavesTheFirstRegistration)
{
    ASSERT_EQ(logger.ActivateLogging(), 0u);
    EXPECT_EQ(registry_probe::Read(sessionKey, L"MaxFileSize").bytes, DwordBytes(500));

    // A new size that a second registration would store, so the check below shows whether the
    // registry was written again.
    logger.maxFileSize = 123;
    recorder.Clear();
    EXPECT_EQ(logger.ActivateLogging(), static_cast<DWORD>(ERROR_FUNCTION_FAILED));
    // 1627 is ERROR_FUNCTION_FAILED from the live step. The scopes show ActivateAutologger is
    // never entered after it fails, so the registry keeps 500.
    EXPECT_TRUE(Logged(LogLevel::Error, L"ActivateLogging", L"Failed to activate tracelogging: 1627"));
    EXPECT_EQ(EnteredScopes(), (std::vector<std::wstring>{L"EventTraceLogger::ActivateLogging",
                                                           L"EventTraceLogger::ActivateTracelogger",
                                                           L"EventTraceLogger::AllocateTraceProperties"}));
    EXPECT_EQ(registry_probe::Read(sessionKey, L"MaxFileSize").bytes, DwordBytes(500));
}

TEST_F(EventTraceLoggerTest, DisableLoggingCleansTheRegistryEvenWithoutASession)
{
    ASSERT_EQ(logger.ActivateAutologger(), 0u);
    // The live stop fails, yet the registry step still runs and succeeds; its failure line must
    // not appear.
    EXPECT_EQ(logger.DisableLogging(), static_cast<DWORD>(ERROR_FUNCTION_FAILED));
    EXPECT_TRUE(Logged(LogLevel::Error, L"DisableLogging", L"Failed to delete tracelogging: 1627"));
    EXPECT_FALSE(Logged(LogLevel::Error, L"DisableLogging", L"Failed to delete autologging: 0"));
    EXPECT_FALSE(registry_probe::KeyExists(sessionKey));
}

TEST_F(EventTraceLoggerTest, DisableLoggingUndoesActivateLogging)
{
    ASSERT_EQ(logger.ActivateLogging(), 0u);
    // Live session first, then the session key and the provider key, each through its own
    // WriteRegKeys.
    EXPECT_EQ(EnteredScopes(),
              (std::vector<std::wstring>{L"EventTraceLogger::ActivateLogging", L"EventTraceLogger::ActivateTracelogger",
                                         L"EventTraceLogger::AllocateTraceProperties",
                                         L"EventTraceLogger::ActivateAutologger", L"EventTraceLogger::WriteRegKeys",
                                         L"EventTraceLogger::WriteRegKeys"}));
    ASSERT_TRUE(registry_probe::KeyExists(providerKey));
    EXPECT_EQ(logger.DisableLogging(), 0u);
    EXPECT_FALSE(simulation.IsRunning(sessionName));
    EXPECT_FALSE(registry_probe::KeyExists(sessionKey));
    EXPECT_EQ(logger.DisableLogging(), static_cast<DWORD>(ERROR_FUNCTION_FAILED)) << "second stop finds nothing";
}

TEST_F(EventTraceLoggerTest, PropertiesBlockIsFreedOnEveryPath)
{
    struct Path
    {
        const char* name;
        void (*prepare)(EventTraceLogger&, SimulatedTraceControl&);
        DWORD (EventTraceLogger::*call)();
    };
    const auto none = [](EventTraceLogger&, SimulatedTraceControl&) {};
    const auto badGuid = [](EventTraceLogger& l, SimulatedTraceControl&) { l.providerGuid = L"bad"; };
    const auto badMask = [](EventTraceLogger& l, SimulatedTraceControl&) { l.matchAnyKeyword = L"bad"; };
    const auto failEnable = [](EventTraceLogger&, SimulatedTraceControl& s) { s.FailEnable(ERROR_ACCESS_DENIED); };
    // Starts a session first, so a later start meets one already running and a stop finds one to
    // stop.
    const auto running = [](EventTraceLogger& l, SimulatedTraceControl&) { l.ActivateTracelogger(); };
    const Path paths[] = {
        {"start succeeds", none, &EventTraceLogger::ActivateTracelogger},
        {"start: bad guid", badGuid, &EventTraceLogger::ActivateTracelogger},
        {"start: already running", running, &EventTraceLogger::ActivateTracelogger},
        {"start: bad mask", badMask, &EventTraceLogger::ActivateTracelogger},
        {"start: enable fails", failEnable, &EventTraceLogger::ActivateTracelogger},
        {"stop succeeds", running, &EventTraceLogger::DeleteTraceLogger},
        {"stop: bad guid", badGuid, &EventTraceLogger::DeleteTraceLogger},
        {"stop: not running", none, &EventTraceLogger::DeleteTraceLogger},
    };
    for (const Path& path : paths)
    {
        SCOPED_TRACE(path.name);
        // Counts live heap blocks of the properties block's size before and after 20 rounds of
        // each path; any block kept on that path raises the count.
        const size_t before = CountLiveCrtBlocks(trace_properties::kBlockSize);
        for (int i = 0; i < 20; ++i)
        {
            // A fresh logger each round with only the name, path and GUID set, so every round runs
            // the same path.
            EventTraceLogger fresh(simulation);
            fresh.sessionName = sessionName.c_str();
            fresh.logFilePath = logger.logFilePath;
            fresh.providerGuid = kProviderGuid;
            path.prepare(fresh, simulation);
            (fresh.*path.call)();
            simulation.StopAll(); // also drops the recorded copies of the block
        }
        EXPECT_EQ(CountLiveCrtBlocks(trace_properties::kBlockSize), before);
    }
}

} // namespace
