// HalvexArkLoggingAssistant as the host sees it: created through the built qvmodule.dll, driven
// through its interfaces, with the fake host's configuration plug-in. The DLL's trace-session
// calls are routed to the simulation (Wine only stubs them); registry and files are real.
#include <windows.h>

#include <gtest/gtest.h>

#include <json/json.h>

#include <memory>
#include <string>

#include "host_simulation/fake_host.h"
#include "logging/testing/log_recorder.h"
#include "module/iserv_plugin.h"
#include "module/testing/qv_module_library.h"
#include "registry_probe.h"
#include "trace_logging/testing/test_folder.h"
#include "trace_logging/isession_assistant.h"
#include "trace_logging/testing/simulated_trace_control.h"
#include "trace_logging/testing/trace_import_redirect.h"
#include "trace_logging/testing/unix_side.h"

namespace {

using qv::Product::Support::ISessionAssistant;
using registry_probe::DwordBytes;
using registry_probe::kAutologgerRoot;
using registry_probe::QwordBytes;
using registry_probe::SzBytes;

// Name the module looks up for both Create and Destroy, so both calls must pass the same string.
constexpr const wchar_t* kAssistant = L"HalvexArkLoggingAssistant";
constexpr const wchar_t* kProviderGuid = L"{C041D9E4-266F-4144-86F4-B031A570505A}";
// Autologger key for the session; SetUp and TearDown delete it so that each test starts and ends
// without one.
const std::wstring kSessionKey = kAutologgerRoot + L"\\halvex";
// Nested under the session key, so deleting the session tree also removes the provider settings.
const std::wstring kProviderKey = kSessionKey + L"\\" + kProviderGuid;

// Members are built in declaration order, so module and simulation exist before redirect reads
// them, and product exists before the two ETL paths derived from it.
class LoggingAssistantTest : public ::testing::Test
{
protected:
    LogRecorder recorder;
    QvModuleLibrary module;
    SimulatedTraceControl simulation;
    // Routes the DLL's trace-session imports to the simulation; SetUp checks that exactly three
    // were rerouted.
    TraceImportRedirect redirect{module.Handle(), simulation};
    TestFolder product{L"assistant_product"};
    // Folder the assistant is expected to write under the configured product folder; etlFile
    // inside it is where the live session logs.
    const std::wstring etlFolder = product / L"Logs\\ARK\\ETL";
    const std::wstring etlFile = etlFolder + L"\\halvex.etl";
    FakeHost host;
    // plugin and session are two interfaces of one object; only plugin is handed back to
    // module.Destroy.
    IServPlugin* plugin = nullptr;
    ISessionAssistant* session = nullptr;
    // Left empty in every test and passed unchanged to StartSession and EndSession.
    Json::Value settings;

    // Each fatal check here stops the test before any call reaches the assistant.
    void SetUp() override
    {
        ASSERT_TRUE(recorder.Loaded()) << "the recording log.dll is missing beside the test program";
        ASSERT_TRUE(module.Loaded()) << "qvmodule.dll is missing beside the test program";
        // With fewer than three imports rerouted, the DLL's calls would bypass the simulation and
        // nothing would be recorded.
        ASSERT_EQ(redirect.RedirectedCount(), 3) << "the DLL's trace-session imports were not found";
        // Removes a key left by an earlier interrupted run.
        registry_probe::DeleteTree(kSessionKey);
        host.config.SetProductFolder(product.Path());
        void* object = nullptr;
        // Create reports success as 0 and fills object with the IServPlugin interface.
        ASSERT_EQ(module.Create(kAssistant, IServPlugin::kId, &object), 0u);
        plugin = static_cast<IServPlugin*>(object);
        // A null answer means the object does not offer the session interface.
        session = static_cast<ISessionAssistant*>(plugin->QueryInterface(ISessionAssistant::kId));
        ASSERT_NE(session, nullptr);
    }

    void TearDown() override
    {
        // Tests that destroy the assistant themselves set plugin to null, so it is not destroyed
        // twice.
        if (plugin != nullptr)
            module.Destroy(kAssistant, plugin);
        // Each configuration plug-in the host granted must have been released by UnInit or
        // Destroy.
        EXPECT_EQ(host.manager.Outstanding(), 0) << "a plug-in was not given back";
        // Stops sessions that a test started and never ended, such as after StartSession tests.
        simulation.StopAll();
        registry_probe::DeleteTree(kSessionKey);
        EXPECT_FALSE(registry_probe::KeyExists(kSessionKey));
    }

    // Operation names are logged with the class prefix, so Logged(Debug, L"Init", text) looks for
    // an entry under "HalvexArkLoggingAssistant::Init".
    bool Logged(LogLevel level, const wchar_t* operation, const std::wstring& text) const
    {
        return recorder.Contains(level, std::wstring(L"HalvexArkLoggingAssistant::") + operation, text);
    }

    // A fatal failure inside this helper returns only from the helper.
    void Init() { ASSERT_EQ(plugin->Init(&host.host), 0u); }
};

TEST_F(LoggingAssistantTest, InitTakesTheConfigurationPluginAndUnInitGivesItBack)
{
    EXPECT_EQ(plugin->Init(&host.host), 0u);
    EXPECT_TRUE(Logged(LogLevel::Debug, L"Init", L"Successfully initialized assistant"));
    EXPECT_EQ(host.manager.Grants(fake_plugin_names::kConfig), 1);
    // UnInit gives back the single grant taken by Init.
    plugin->UnInit();
    EXPECT_EQ(host.manager.Releases(fake_plugin_names::kConfig), 1);
    // Start and Stop are still accepted after UnInit.
    EXPECT_EQ(plugin->Start(), 0u);
    plugin->Stop();
}

TEST_F(LoggingAssistantTest, DestroyingAnInitialisedAssistantGivesThePluginBack)
{
    Init();
    // Destroying the assistant without UnInit must still release the plug-in taken by Init.
    module.Destroy(kAssistant, plugin);
    // Cleared so that TearDown does not destroy the assistant a second time.
    plugin = nullptr;
    EXPECT_EQ(host.manager.Releases(fake_plugin_names::kConfig), 1);
}

TEST_F(LoggingAssistantTest, WithoutTheConfigurationPluginSessionsAreRefusedAndNothingIsTouched)
{
    host.manager.SetMissing(fake_plugin_names::kConfig, true);
    // Init fails both when the host cannot supply the plug-in and when no host is given.
    EXPECT_EQ(plugin->Init(&host.host), 5002u);
    EXPECT_TRUE(Logged(LogLevel::Error, L"Init", L"Couldn't get ServConfig plugin!"));
    EXPECT_EQ(plugin->Init(nullptr), 5002u);
    // A file and a registry value planted to show that the refused calls below leave existing
    // state alone.
    WriteFile(product / L"keep.txt");
    registry_probe::Write(kSessionKey, L"Start", REG_SZ, L"x", 4);

    EXPECT_EQ(session->StartSession(settings, 0), 5002u);
    EXPECT_EQ(session->EndSession(settings, 0), 5002u);
    EXPECT_EQ(session->ApplyPredefinedSettings(0), 5002u);
    EXPECT_EQ(session->CleanUp(0, 0, true), 5002u);
    // Only CleanUp with remove false succeeds, since it needs neither the plug-in nor the folder.
    EXPECT_EQ(session->CleanUp(0, 0, false), 0u);

    EXPECT_TRUE(simulation.StartCalls().empty());
    EXPECT_TRUE(simulation.ControlCalls().empty());
    EXPECT_TRUE(registry_probe::Read(kSessionKey, L"Start").exists);
    EXPECT_FALSE(PathExists(product / L"Logs"));
    EXPECT_TRUE(PathExists(product / L"keep.txt"));
}

TEST_F(LoggingAssistantTest, StartSessionSwitchesOnTheLiveSessionAndTheAutologger)
{
    Init();
    EXPECT_EQ(session->StartSession(settings, 0), 0u);
    EXPECT_TRUE(Logged(LogLevel::Debug, L"StartSession", L"-> HalvexArkLoggingAssistant::StartSession()"));

    // The first question to the configuration plug-in asks for key "product" with kind 2.
    const auto questions = host.config.Questions();
    ASSERT_FALSE(questions.empty());
    EXPECT_EQ(questions[0].kind, 2u);
    EXPECT_EQ(questions[0].key, L"product");

    EXPECT_TRUE(simulation.IsRunning(L"halvex"));
    EXPECT_TRUE(PathExists(etlFile));
    const auto starts = simulation.StartCalls();
    ASSERT_EQ(starts.size(), 1u);
    // Views the front of the recorded properties buffer as the EVENT_TRACE_PROPERTIES header.
    const auto& block = *reinterpret_cast<const EVENT_TRACE_PROPERTIES*>(starts[0].properties.data());
    EXPECT_EQ(block.MaximumFileSize, 500u);
    // The log file name is read as a NUL-terminated wide string starting 2168 bytes into the
    // recorded buffer.
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(starts[0].properties.data() + 2168)), etlFile);
    const auto enables = simulation.EnableCalls();
    ASSERT_EQ(enables.size(), 1u);
    // All enable flags are set; the provider key's MatchAnyKeyword below holds the same 32-bit
    // mask, 4294967295 being 0xFFFFFFFF.
    EXPECT_EQ(enables[0].enableFlags, 0xFFFFFFFFu);
    EXPECT_EQ(enables[0].enableLevel, 5u);

    EXPECT_EQ(registry_probe::Read(kSessionKey, L"FileName").bytes, SzBytes(etlFile));
    EXPECT_EQ(registry_probe::Read(kSessionKey, L"Guid").bytes, SzBytes(kProviderGuid));
    EXPECT_EQ(registry_probe::Read(kSessionKey, L"MaxFileSize").bytes, DwordBytes(500));
    EXPECT_EQ(registry_probe::Read(kProviderKey, L"EnableLevel").bytes, DwordBytes(255));
    EXPECT_EQ(registry_probe::Read(kProviderKey, L"MatchAnyKeyword").bytes, QwordBytes(4294967295ull));
}

TEST_F(LoggingAssistantTest, SecondStartSessionFailsAndLeavesTheRegistryAsTheFirstWroteIt)
{
    Init();
    ASSERT_EQ(session->StartSession(settings, 0), 0u);
    // Marks that only a rewrite would undo.
    const uint32_t marker = 77;
    registry_probe::Write(kSessionKey, L"MaxFileSize", REG_DWORD, &marker, sizeof marker);
    ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kProviderKey.c_str(), L"EnableProperty");

    // The simulation rejects the second start with ERROR_ALREADY_EXISTS and the assistant reports
    // 1627; the marker and the deleted value show the registry was not rewritten.
    EXPECT_EQ(session->StartSession(settings, 0), 1627u);
    EXPECT_TRUE(Logged(LogLevel::Error, L"StartSession", L"Failed to start logging for halvex 1627"));
    EXPECT_EQ(simulation.StartCalls().back().result, static_cast<ULONG>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(registry_probe::Read(kSessionKey, L"MaxFileSize").bytes, DwordBytes(marker));
    EXPECT_FALSE(registry_probe::Read(kProviderKey, L"EnableProperty").exists);
    // The first session keeps running after the refused second start.
    EXPECT_TRUE(simulation.IsRunning(L"halvex"));
}

TEST_F(LoggingAssistantTest, LogFilePathWithoutRoomForTheExtensionIsRefused)
{
    // folder\Logs\ARK\ETL\halvex fits in 259 characters, with ".etl" it does not.
    const std::wstring tail = L"\\Logs\\ARK\\ETL\\halvex";
    // Filler length is chosen so the total lands exactly on 261: with a 40-character product path
    // the filler is 257-40-1-20=196, so deepProduct is 40+1+196=237, the 20-character tail brings
    // it to 257, and ".etl" makes 261.
    const std::wstring deepProduct = product / std::wstring(257 - product.Path().size() - 1 - tail.size(), L'p');
    const std::wstring wouldBe = deepProduct + tail + L".etl";
    ASSERT_EQ(wouldBe.size(), 261u);
    host.config.SetProductFolder(deepProduct);
    Init();

    EXPECT_EQ(session->StartSession(settings, 0), 1627u);
    EXPECT_TRUE(Logged(LogLevel::Error, L"StartSession",
                       L"Log file path too long (261 characters, at most 259): " + wouldBe));
    // The length check happens before any session start or registry write.
    EXPECT_TRUE(simulation.StartCalls().empty()) << "no session writing to a file without its extension";
    EXPECT_FALSE(registry_probe::KeyExists(kSessionKey));
}

// ApplyPredefinedSettings switches logging off exactly as EndSession does.
class SwitchOffTest : public LoggingAssistantTest, public ::testing::WithParamInterface<bool>
{
protected:
    // Both branches are checked against log entries under EndSession, so the
    // ApplyPredefinedSettings runs also show it logging under that name.
    uint32_t SwitchOff()
    {
        return GetParam() ? session->ApplyPredefinedSettings(0) : session->EndSession(settings, 0);
    }
};

TEST_P(SwitchOffTest, StopsTheSessionAndRemovesTheAutologger)
{
    Init();
    ASSERT_EQ(session->StartSession(settings, 0), 0u);
    EXPECT_EQ(SwitchOff(), 0u);
    EXPECT_FALSE(simulation.IsRunning(L"halvex"));
    EXPECT_FALSE(registry_probe::KeyExists(kSessionKey));
    EXPECT_TRUE(Logged(LogLevel::Debug, L"EndSession", L"-> HalvexArkLoggingAssistant::EndSession()"));
}

TEST_P(SwitchOffTest, WithNothingRunningFailsButStillRemovesTheAutologger)
{
    Init();
    const uint32_t one = 1;
    // A provider value planted so that removal of the whole autologger tree can be seen.
    registry_probe::Write(kProviderKey, L"Enabled", REG_DWORD, &one, sizeof one);

    EXPECT_EQ(SwitchOff(), 1627u);
    EXPECT_TRUE(Logged(LogLevel::Error, L"EndSession", L"Failed to stop logging for halvex 1627"));
    // The simulation answers the stop with ERROR_WMI_INSTANCE_NOT_FOUND; the registry removal
    // still happens afterwards.
    EXPECT_EQ(simulation.ControlCalls().back().result, static_cast<ULONG>(ERROR_WMI_INSTANCE_NOT_FOUND));
    EXPECT_FALSE(registry_probe::KeyExists(kSessionKey));
}

// Test names come from the parameter, so each run shows which call switched logging off.
INSTANTIATE_TEST_SUITE_P(EndSessionOrPredefined, SwitchOffTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ApplyPredefinedSettings" : "EndSession"; });

TEST_F(LoggingAssistantTest, CleanUpWithRemoveFalseTouchesNothing)
{
    Init();
    // The folder is created fresh, so creating it must succeed; the subfolders follow beneath it.
    EXPECT_TRUE(::CreateDirectoryW((product / L"Logs").c_str(), nullptr));
    ::CreateDirectoryW((product / L"Logs\\ARK").c_str(), nullptr);
    ::CreateDirectoryW(etlFolder.c_str(), nullptr);
    WriteFile(etlFolder + L"\\old.etl");
    // Arguments other than remove do not matter here: with remove false nothing is deleted and no
    // folder is requested.
    EXPECT_EQ(session->CleanUp(1, 2, false), 0u);
    EXPECT_TRUE(PathExists(etlFolder + L"\\old.etl"));
    EXPECT_TRUE(host.config.Questions().empty()) << "not even the folder was asked for";
}

TEST_F(LoggingAssistantTest, CleanUpBesideARunningSessionRemovesAllButItsFile)
{
    Init();
    ASSERT_EQ(session->StartSession(settings, 0), 0u);
    ::CreateDirectoryW((etlFolder + L"\\older").c_str(), nullptr);
    for (const wchar_t* name : {L"a.etl", L"older\\b.etl", L"readonly.etl"})
        WriteFile(etlFolder + L"\\" + name);
    // Marked read-only to show that the clean-up also deletes read-only files.
    ASSERT_TRUE(::SetFileAttributesW((etlFolder + L"\\readonly.etl").c_str(), FILE_ATTRIBUTE_READONLY));

    // The running session holds etlFile open, so the clean-up removes everything else in the
    // folder, including the subfolder, and keeps that file.
    EXPECT_EQ(session->CleanUp(0, 0, true), 0u);
    EXPECT_TRUE(PathExists(etlFile)) << "held open by the running session";
    for (const wchar_t* name : {L"a.etl", L"older", L"readonly.etl"})
        EXPECT_FALSE(PathExists(etlFolder + L"\\" + name)) << name;
    // The partial clean-up must not log an error with this status.
    EXPECT_FALSE(Logged(LogLevel::Error, L"CleanUp", L"DeleteFolder (ETL) failed. Status = 145"));

    ASSERT_EQ(session->EndSession(settings, 0), 0u);
    // After EndSession the file is no longer held, so the whole ETL folder goes.
    EXPECT_EQ(session->CleanUp(0, 0, true), 0u);
    EXPECT_FALSE(PathExists(etlFolder));
    EXPECT_TRUE(PathExists(product / L"Logs\\ARK")) << "only the ETL folder goes";
}

TEST_F(LoggingAssistantTest, CleanUpWithoutAnEtlFolderReportsWhyItIsMissing)
{
    Init();
    // Status 3 in the log is the value of ERROR_PATH_NOT_FOUND that CleanUp returns.
    EXPECT_EQ(session->CleanUp(0, 0, true), static_cast<uint32_t>(ERROR_PATH_NOT_FOUND));
    EXPECT_TRUE(Logged(LogLevel::Error, L"CleanUp", L"DeleteFolder (ETL) failed. Status = 3"));
}

TEST_F(LoggingAssistantTest, UnknownProductFolderRefusesStartAndCleanUpButStillSwitchesOff)
{
    // The configuration plug-in reports no product folder at all.
    host.config.SetProductFolder(std::nullopt);
    Init();
    registry_probe::Write(kSessionKey, L"Start", REG_SZ, L"x", 4);

    EXPECT_EQ(session->StartSession(settings, 0), static_cast<uint32_t>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(session->CleanUp(0, 0, true), static_cast<uint32_t>(ERROR_PATH_NOT_FOUND));
    EXPECT_TRUE(simulation.StartCalls().empty());
    EXPECT_TRUE(registry_probe::Read(kSessionKey, L"Start").exists);
    // Relative to the current directory, where a path built without a product folder would land.
    EXPECT_FALSE(PathExists(L"Logs")) << "nothing made relative to the current folder";

    // Switching off needs no product folder: it fails only because nothing is running, and it
    // still deletes the autologger key.
    EXPECT_EQ(session->EndSession(settings, 0), 1627u);
    EXPECT_FALSE(registry_probe::KeyExists(kSessionKey));
}

// A link anywhere on the way to the ETL folder would lead the clean-up and the session elsewhere.
class LinkOnTheWayTest : public LoggingAssistantTest, public ::testing::WithParamInterface<const wchar_t*>
{
protected:
    // Real directory tree that a planted link points into; keep.etl inside it must survive every
    // refused call.
    const std::wstring elsewhere = product / L"elsewhere";
    const std::wstring keep = elsewhere + L"\\Logs\\ARK\\ETL\\keep.etl";

    // The configured product folder, with the part named by the parameter made a link.
    std::wstring PlantLink()
    {
        EXPECT_TRUE(::CreateDirectoryW(elsewhere.c_str(), nullptr));
        std::wstring path = elsewhere;
        for (const wchar_t* part : {L"\\Logs", L"\\ARK", L"\\ETL"})
            ::CreateDirectoryW((path += part).c_str(), nullptr);
        WriteFile(keep);

        // An empty parameter links the whole product folder; otherwise it names the part under the
        // product folder that becomes the link.
        const std::wstring part = GetParam();
        if (part.empty())
        {
            EXPECT_TRUE(MakeUnixSymlink(elsewhere, product / L"linked"));
            return product / L"linked";
        }
        std::wstring real = product.Path();
        // Creates a real directory for each component before the last backslash, so only the last
        // component is the link; for "Logs\\ARK" it creates product\Logs and then links
        // product\Logs\ARK to elsewhere\Logs\ARK.
        for (size_t start = 0, end; (end = part.find(L'\\', start)) != std::wstring::npos; start = end + 1)
            ::CreateDirectoryW((real += L"\\" + part.substr(start, end - start)).c_str(), nullptr);
        EXPECT_TRUE(MakeUnixSymlink(elsewhere + L"\\" + part, product / part));
        return product.Path();
    }
};

TEST_P(LinkOnTheWayTest, CleanUpAndStartSessionRefuseAndTouchNothing)
{
    const std::wstring configured = PlantLink();
    // The log names the link itself: the configured folder when it is the link, otherwise product
    // joined with the parameter.
    const std::wstring link = std::wstring(GetParam()).empty() ? configured : product / GetParam();
    host.config.SetProductFolder(configured);
    Init();

    // CleanUp runs first, so if it followed the link it would have deleted keep.etl in the other
    // tree.
    EXPECT_EQ(session->CleanUp(0, 0, true), 4395u);
    EXPECT_TRUE(Logged(LogLevel::Warning, L"CleanUp", link + L" is a link; refused"));
    EXPECT_EQ(session->StartSession(settings, 0), 4395u);
    EXPECT_TRUE(Logged(LogLevel::Warning, L"StartSession", link + L" is a link; refused"));

    EXPECT_TRUE(PathExists(keep));
    EXPECT_FALSE(PathExists(elsewhere + L"\\Logs\\ARK\\ETL\\halvex.etl"));
    EXPECT_TRUE(simulation.StartCalls().empty());
    EXPECT_FALSE(registry_probe::KeyExists(kSessionKey));
}

INSTANTIATE_TEST_SUITE_P(ProductLogsArkOrEtl, LinkOnTheWayTest,
                         ::testing::Values(L"", L"Logs", L"Logs\\ARK", L"Logs\\ARK\\ETL"),
                         [](const auto& info) {
                             const std::wstring part = info.param;
                             // Names are built from the length because test names may hold only
                             // letters, digits and underscores: "Product", "4Chars", "8Chars",
                             // "12Chars".
                             return part.empty() ? std::string("Product") : std::to_string(part.size()) + "Chars";
                         });

TEST_F(LoggingAssistantTest, RelativeProductFolderIsRefusedLikeAnUnknownOne)
{
    Init();
    // A plain relative path, a rooted path without a drive and a drive-relative path are each
    // refused.
    for (const wchar_t* folder : {L"qv_relative\\product", L"\\qv_rooted\\product", L"C:qv_drive_relative"})
    {
        // The folder literals are ASCII, so copying each wchar_t into a char keeps the text for
        // the trace.
        SCOPED_TRACE(std::string(folder, folder + wcslen(folder)));
        host.config.SetProductFolder(std::wstring(folder));
        EXPECT_EQ(session->StartSession(settings, 0), static_cast<uint32_t>(ERROR_PATH_NOT_FOUND));
        EXPECT_EQ(session->CleanUp(0, 0, true), static_cast<uint32_t>(ERROR_PATH_NOT_FOUND));
        EXPECT_TRUE(
            Logged(LogLevel::Error, L"StartSession", std::wstring(L"Product folder is not absolute: ") + folder));
    }
    EXPECT_TRUE(simulation.StartCalls().empty());
    EXPECT_FALSE(registry_probe::KeyExists(kSessionKey));
    for (const wchar_t* madeElsewhere : {L"qv_relative", L"\\qv_rooted", L"C:qv_drive_relative"})
    {
        EXPECT_FALSE(PathExists(madeElsewhere)) << "made relative to the current folder or drive";
        // Removes whatever a failing run may have created, so later runs start clean.
        RemoveTree(madeElsewhere);
    }
}

} // namespace
