// The fake host is what every module test stands on: these tests pin the behaviour the module
// relies on (writes visible only after commit, no event after unsubscribe, events on another
// thread, plug-ins counted back).
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "host_simulation/fake_host.h"
#include "malware_monitor/testing/threat_builders.h"
#include "module/serv_plugin.h"
#include "sdk/unique_handle.h"

namespace {

// The node that writes are committed to and read from.
constexpr const wchar_t* kNode = L"/FileScan.MalwareMonitor/";

// Writes stay in the writer until Commit, so Stored shows nothing for the node before that.
TEST(FakeSettingsStore, WritesBecomeVisibleOnlyWhenCommitted)
{
    FakeSettingsStore store;
    ISettingsAccessor* writer = store.CreateWriter();
    ASSERT_NE(writer, nullptr);
    EXPECT_TRUE(writer->WriteBool(L"/Enabled", true));
    EXPECT_TRUE(writer->WriteJson(L"/Status", Json::Value("x")));
    EXPECT_FALSE(store.Stored(kNode, L"/Enabled").has_value());

    EXPECT_EQ(writer->ErrorCount(), 0u);
    // The last argument is recorded as the commit's mode, as the checks on Commits() further down
    // show.
    EXPECT_TRUE(store.Commit(writer, kNode, 0, 1));
    writer->Release();

    ISettingsAccessor* reader = store.OpenForReading(kNode, 0);
    ASSERT_NE(reader, nullptr);
    bool enabled = false;
    Json::Value status;
    EXPECT_TRUE(reader->ReadBool(L"/Enabled", enabled, 0));
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(reader->ReadJson(L"/Status", status, 0));
    EXPECT_EQ(status, Json::Value("x"));
    EXPECT_FALSE(reader->ReadBool(L"/Status", enabled, 0)) << "not a boolean";
    EXPECT_FALSE(reader->ReadJson(L"/Missing", status, 0));
    reader->Release();

    // Counts accessors not yet released; both were released, so none remain.
    EXPECT_EQ(store.LiveAccessors(), 0);
    ASSERT_EQ(store.Commits().size(), 1u);
    EXPECT_EQ(store.Commits()[0].node, kNode);
    EXPECT_EQ(store.Commits()[0].mode, 1u);
}

TEST(FakeSettingsStore, FaultsFailTheirOperation)
{
    FakeSettingsStore store;
    store.Seed(kNode, L"/Enabled", Json::Value(true));

    SettingsFaults faults;
    // A write to a failing path returns false and raises ErrorCount, while writes to other paths
    // still succeed.
    faults.failingPaths = {L"/Status"};
    store.SetFaults(faults);
    ISettingsAccessor* writer = store.CreateWriter();
    EXPECT_TRUE(writer->WriteBool(L"/Enabled", false));
    EXPECT_FALSE(writer->WriteJson(L"/Status", Json::Value(1)));
    EXPECT_EQ(writer->ErrorCount(), 1u);

    // A failing commit keeps the seeded true and drops the writer's false.
    faults.commit = true;
    store.SetFaults(faults);
    EXPECT_FALSE(store.Commit(writer, kNode, 0, 1));
    writer->Release();
    EXPECT_EQ(*store.Stored(kNode, L"/Enabled"), Json::Value(true));

    // With the first two flags set, opening for reading and creating a writer both give null; the
    // third flag alone lets a reader open but makes its reads fail.
    store.SetFaults(SettingsFaults{true, true, false, false, {}, false});
    EXPECT_EQ(store.OpenForReading(kNode, 0), nullptr);
    EXPECT_EQ(store.CreateWriter(), nullptr);

    store.SetFaults(SettingsFaults{false, false, true, false, {}, false});
    ISettingsAccessor* reader = store.OpenForReading(kNode, 0);
    bool value = false;
    EXPECT_FALSE(reader->ReadBool(L"/Enabled", value, 0));
    reader->Release();
    EXPECT_EQ(store.LiveAccessors(), 0);
}

TEST(FakeSettingsStore, FileBackedStoreKeepsCommittedValuesForTheNextRun)
{
    // The process id in the name keeps concurrent test runs apart; the file is removed both before
    // and after.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / (L"qv_settings_" + std::to_wstring(GetCurrentProcessId()) + L".json");
    std::filesystem::remove(file);
    {
        FakeSettingsStore first(file.wstring());
        ISettingsAccessor* writer = first.CreateWriter();
        Json::Value status(Json::objectValue);
        status["count"] = 2;
        writer->WriteJson(L"/Status", status);
        writer->WriteBool(L"/Enabled", true);
        first.Commit(writer, kNode, 0, 1);
        writer->Release();
    }
    FakeSettingsStore second(file.wstring());
    ASSERT_TRUE(second.Stored(kNode, L"/Status").has_value());
    EXPECT_EQ((*second.Stored(kNode, L"/Status"))["count"].asInt(), 2);
    EXPECT_EQ(*second.Stored(kNode, L"/Enabled"), Json::Value(true));
    std::filesystem::remove(file);
}

// The call count is atomic because it is written on the delivery thread and read on the test's
// thread.
class CountingScanSink final : public qv::cvsdk::FileScan::IOnAccess::IScanEvents
{
public:
    uint32_t OnVirusFound(const qv::cvsdk::FileScan::OnAccessThreat& threat, uint32_t) override
    {
        threadId = GetCurrentThreadId();
        lastObject = threat.object.c_str();
        ++calls;
        return 0;
    }
    std::atomic<int> calls{0};
    DWORD threadId = 0;
    std::wstring lastObject;
};

// DeliverVirusFound has returned by the time the sink is checked; after Unsubscribe the delivery
// still succeeds but reaches no sink, so the count stays at 1.
TEST(FakeOnAccess, DeliversOnItsOwnThreadUntilUnsubscribed)
{
    FakeHost host;
    CountingScanSink sink;
    ASSERT_EQ(host.onAccess.Subscribe(&sink, 0, 0), 0u);
    ASSERT_TRUE(host.onAccess.DeliverVirusFound(testing_records::MakeOnAccessThreat({L"C:\\a.exe", L"T"})));
    EXPECT_EQ(sink.calls, 1);
    EXPECT_EQ(sink.lastObject, L"C:\\a.exe");
    EXPECT_NE(sink.threadId, GetCurrentThreadId());
    EXPECT_EQ(sink.threadId, host.onAccess.DeliveryThreadId());

    ASSERT_EQ(host.onAccess.Unsubscribe(&sink, 0, 0), 0u);
    ASSERT_TRUE(host.onAccess.DeliverVirusFound(testing_records::MakeOnAccessThreat({L"C:\\b.exe", L"T"})));
    EXPECT_EQ(sink.calls, 1);
}

// Holds the delivery until the test lets it go.
class SlowScanSink final : public qv::cvsdk::FileScan::IOnAccess::IScanEvents
{
public:
    // The entered event is signalled before the 200 ms sleep, and finished is set only after it.
    uint32_t OnVirusFound(const qv::cvsdk::FileScan::OnAccessThreat&, uint32_t) override
    {
        SetEvent(entered.Get());
        Sleep(200);
        finished = true;
        return 0;
    }
    // Manual-reset, so the event stays signalled until the test's wait sees it.
    UniqueKernelHandle entered{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::atomic<bool> finished{false};
};

// The wait on entered makes Unsubscribe start while the handler is still sleeping; finished being
// true right after it shows Unsubscribe waited for that delivery.
TEST(FakeOnAccess, UnsubscribeWaitsForTheRunningDelivery)
{
    FakeHost host;
    SlowScanSink sink;
    ASSERT_EQ(host.onAccess.Subscribe(&sink, 0, 0), 0u);
    host.onAccess.PostVirusFound(testing_records::MakeOnAccessThreat({L"C:\a.exe", L"T"}));
    ASSERT_EQ(WaitForSingleObject(sink.entered.Get(), 10000), WAIT_OBJECT_0);

    EXPECT_EQ(host.onAccess.Unsubscribe(&sink, 0, 0), 0u);
    EXPECT_TRUE(sink.finished);
}

// Each of the seven holders must get the fake's own member object; Outstanding counts grants not
// yet given back: 7 inside the scope, and 0 once the holders are destroyed.
TEST(FakeHost, HandsOutEveryPluginUnderItsName)
{
    FakeHost host;
    IComponentManager* manager = host.host.GetComponentManager();
    {
        ServPlugin<ICVSettings> settings(fake_plugin_names::kSettings);
        ServPlugin<qv::cvsdk::FileScan::IOnAccess> onAccess(fake_plugin_names::kOnAccess);
        ServPlugin<qv::cvsdk::FileScan::IOnDemand> onDemand(fake_plugin_names::kOnDemand);
        ServPlugin<qv::cvsdk::Update::IUpdate> update(fake_plugin_names::kUpdate);
        ServPlugin<Telemetry::ITelemetry> telemetry(fake_plugin_names::kTelemetry);
        ServPlugin<qv::Product::IExclusionManager> exclusions(fake_plugin_names::kExclusions);
        ServPlugin<IServConfig> config(fake_plugin_names::kConfig);
        EXPECT_EQ(settings.GetPlugin(manager), &host.settings);
        EXPECT_EQ(onAccess.GetPlugin(manager), &host.onAccess);
        EXPECT_EQ(onDemand.GetPlugin(manager), &host.onDemand);
        EXPECT_EQ(update.GetPlugin(manager), &host.updater);
        EXPECT_EQ(telemetry.GetPlugin(manager), &host.telemetry);
        EXPECT_EQ(exclusions.GetPlugin(manager), &host.exclusions);
        EXPECT_EQ(config.GetPlugin(manager), &host.config);
        EXPECT_EQ(host.manager.Outstanding(), 7);
    }
    EXPECT_EQ(host.manager.Outstanding(), 0);
}

} // namespace
