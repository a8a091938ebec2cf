// Every slot of the fake host answers as a fault plan tells it for the planned call, and only
// for that one: the injector counts each slot's calls and where they came from.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host_simulation/fake_host.h"
#include "malware_monitor/task_ids.h"
#include "module/host/scan_summary.h"
#include "module/host/task_record.h"
#include "module/testing/task_builders.h"

namespace {

using qv::cvsdk::FileScan::IOnDemand;
using namespace testing_records;

// The error code every Error-mode fault is planned with, so faulty answers read "4242".
constexpr uint32_t kCode = 4242;
// The settings node every settings case reads or commits under.
constexpr const wchar_t* kNode = L"/node/";

// Calls one slot of the fake host the way the module does and describes what came back.
using SlotCall = std::function<std::string(FakeHost&)>;

// Prints a result code in decimal for the answer strings.
std::string Code(uint32_t code)
{
    return code == 0 ? "0" : std::to_string(code);
}

// Prints a bool as true or false so answers compare as text.
std::string Bool(bool value)
{
    return value ? "true" : "false";
}

// An accessor reading kNode, where "/value" holds true.
ISettingsAccessor* Reader(FakeHost& host)
{
    // The value is seeded before the accessor is opened, so a normal read finds true.
    host.settings.Seed(kNode, L"/value", Json::Value(true));
    return host.settings.OpenForReading(kNode, 0);
}

// Reads "/value" as a boolean: what the call answered and what it left in the value.
std::string ReadBoolAnswer(FakeHost& host)
{
    // value starts false, so a False fault reads "false false" and an Untouched one "true false",
    // where the call claims success but leaves it.
    ISettingsAccessor* reader = Reader(host);
    bool value = false;
    const bool read = reader->ReadBool(L"/value", value, 0);
    reader->Release();
    return Bool(read) + " " + Bool(value);
}

// One write through a new accessor: what it answered and the errors the accessor counted.
std::string WriteAnswer(FakeHost& host, const std::function<bool(ISettingsAccessor&)>& write)
{
    // The accessor's error count is read before Release, because a refused write is expected to
    // raise it from 0 to 1.
    ISettingsAccessor* writer = host.settings.CreateWriter();
    const bool written = write(*writer);
    const uint32_t errors = writer->ErrorCount();
    writer->Release();
    return Bool(written) + " errors " + Code(errors);
}

// call and mode form the planned fault; slot is run once normally and once with the fault, and
// each answer is compared as text.
struct SlotCase
{
    const char* name;
    HostCallId call;
    FaultMode mode;
    SlotCall slot;
    std::string normal; // the answer without the fault
    std::string faulty; // the answer with it
};

// One row per slot and mode; EverySlotAndModeTheCatalogueOffersHasACase requires a row for each
// mode other than Delay that the catalogue lists.
const SlotCase kCases[] = {
    {"GetComponentManagerNull", HostCallId::HostGetComponentManager, FaultMode::Null,
     [](FakeHost& h) { return h.host.GetComponentManager() == &h.manager ? std::string("manager") : "null"; },
     "manager", "null"},
    {"QueryPluginError", HostCallId::ManagerQueryPlugin, FaultMode::Error,
     [](FakeHost& h) {
         // plugin starts null, so "none" shows the failing call stored nothing.
         void* plugin = nullptr;
         const uint32_t result = h.manager.QueryPlugin(L"CVSettings", ICVSettings::Id(), &plugin);
         return Code(result) + (plugin ? " stored" : " none");
     },
     "0 stored", "4242 none"},
    {"QueryPluginUntouched", HostCallId::ManagerQueryPlugin, FaultMode::Untouched,
     [](FakeHost& h) {
         int before = 0;
         // plugin starts at a local address, so an Untouched answer can be told from one that
         // stored the plugin.
         void* plugin = &before;
         const uint32_t result = h.manager.QueryPlugin(L"CVSettings", ICVSettings::Id(), &plugin);
         // The grant count is 1 in both runs, so the grant is counted even when the pointer is
         // left unwritten.
         return Code(result) + (plugin == &before ? " untouched" : " stored") + " granted " +
                std::to_string(h.manager.Grants(L"CVSettings"));
     },
     "0 stored granted 1", "0 untouched granted 1"},
    {"QueryPluginNull", HostCallId::ManagerQueryPlugin, FaultMode::Null,
     [](FakeHost& h) {
         int before = 0;
         void* plugin = &before;
         const uint32_t result = h.manager.QueryPlugin(L"CVSettings", ICVSettings::Id(), &plugin);
         return Code(result) + (plugin == nullptr ? " null" : " stored");
     },
     "0 stored", "0 null"},
    {"ReleasePluginError", HostCallId::ManagerReleasePlugin, FaultMode::Error,
     [](FakeHost& h) {
         const uint32_t result = h.manager.ReleasePlugin(L"CVSettings");
         // The release is counted even when the call reports an error.
         return Code(result) + " counted " + std::to_string(h.manager.Releases(L"CVSettings"));
     },
     "0 counted 1", "4242 counted 1"},
    {"OpenForReadingNull", HostCallId::SettingsOpenForReading, FaultMode::Null,
     [](FakeHost& h) {
         ISettingsAccessor* reader = h.settings.OpenForReading(kNode, 0);
         if (reader == nullptr)
             return std::string("null");
         reader->Release();
         return std::string("accessor");
     },
     "accessor", "null"},
    {"CreateWriterNull", HostCallId::SettingsCreateWriter, FaultMode::Null,
     [](FakeHost& h) {
         ISettingsAccessor* writer = h.settings.CreateWriter();
         if (writer == nullptr)
             return std::string("null");
         writer->Release();
         return std::string("accessor");
     },
     "accessor", "null"},
    {"CommitFalse", HostCallId::SettingsCommit, FaultMode::False,
     [](FakeHost& h) {
         ISettingsAccessor* writer = h.settings.CreateWriter();
         writer->WriteBool(L"/value", true);
         // Under False the commit is refused and nothing reaches kNode.
         const bool committed = h.settings.Commit(writer, kNode, 0, 1);
         writer->Release();
         return Bool(committed) + (h.settings.Stored(kNode, L"/value") ? " stored" : " nothing stored");
     },
     "true stored", "false nothing stored"},
    {"ReleaseError", HostCallId::AccessorRelease, FaultMode::Error,
     [](FakeHost& h) {
         const uint32_t result = h.settings.CreateWriter()->Release();
         // The accessor is gone in both runs, so an error from Release does not keep it alive.
         return Code(result) + " live " + std::to_string(h.settings.LiveAccessors());
     },
     "0 live 0", "4242 live 0"},
    {"ErrorCountError", HostCallId::AccessorErrorCount, FaultMode::Error,
     [](FakeHost& h) {
         ISettingsAccessor* writer = h.settings.CreateWriter();
         const uint32_t errors = writer->ErrorCount();
         writer->Release();
         return Code(errors);
     },
     "0", "4242"},
    {"ReadJsonFalse", HostCallId::AccessorReadJson, FaultMode::False,
     [](FakeHost& h) {
         ISettingsAccessor* reader = Reader(h);
         Json::Value value;
         const bool read = reader->ReadJson(L"/value", value, 0);
         reader->Release();
         return Bool(read) + " " + (value.isBool() ? "bool" : "null");
     },
     "true bool", "false null"},
    {"ReadJsonUntouched", HostCallId::AccessorReadJson, FaultMode::Untouched,
     [](FakeHost& h) {
         ISettingsAccessor* reader = Reader(h);
         // value starts as a string, so Untouched keeps it while a normal read fills in the stored
         // bool.
         Json::Value value("before");
         const bool read = reader->ReadJson(L"/value", value, 0);
         reader->Release();
         return Bool(read) + " " + (value.isString() ? "untouched" : "filled");
     },
     "true filled", "true untouched"},
    {"ReadJsonNull", HostCallId::AccessorReadJson, FaultMode::Null,
     [](FakeHost& h) {
         ISettingsAccessor* reader = Reader(h);
         Json::Value value("before");
         // Null answers true yet leaves value null, unlike Untouched, which keeps the old value.
         const bool read = reader->ReadJson(L"/value", value, 0);
         reader->Release();
         return Bool(read) + " " + (value.isNull() ? "null" : "value");
     },
     "true value", "true null"},
    {"ReadBoolFalse", HostCallId::AccessorReadBool, FaultMode::False, ReadBoolAnswer,
     "true true", "false false"},
    {"ReadBoolUntouched", HostCallId::AccessorReadBool, FaultMode::Untouched, ReadBoolAnswer,
     "true true", "true false"},
    {"WriteJsonFalse", HostCallId::AccessorWriteJson, FaultMode::False,
     [](FakeHost& h) {
         return WriteAnswer(h, [](ISettingsAccessor& writer) { return writer.WriteJson(L"/value", Json::Value(3)); });
     },
     "true errors 0", "false errors 1"},
    {"WriteBoolFalse", HostCallId::AccessorWriteBool, FaultMode::False,
     [](FakeHost& h) {
         return WriteAnswer(h, [](ISettingsAccessor& writer) { return writer.WriteBool(L"/value", true); });
     },
     "true errors 0", "false errors 1"},
    {"OnAccessSubscribeError", HostCallId::OnAccessSubscribe, FaultMode::Error,
     [](FakeHost& h) {
         // A normal subscribe registers even a null sink (count 1); the failing one registers
         // nothing.
         const uint32_t result = h.onAccess.Subscribe(nullptr, 0, 0);
         return Code(result) + " sinks " + std::to_string(h.onAccess.Subscribers().Count());
     },
     "0 sinks 1", "4242 sinks 0"},
    {"OnAccessUnsubscribeError", HostCallId::OnAccessUnsubscribe, FaultMode::Error,
     [](FakeHost& h) {
         // The host's address only gives a distinct sink pointer. It is registered straight
         // through Subscribers(), so the faulted slot is only Unsubscribe, and an error leaves it
         // registered.
         auto* sink = reinterpret_cast<qv::cvsdk::FileScan::IOnAccess::IScanEvents*>(&h);
         h.onAccess.Subscribers().Subscribe(sink, 0, 0);
         const uint32_t result = h.onAccess.Unsubscribe(sink, 0, 0);
         return Code(result) + " sinks " + std::to_string(h.onAccess.Subscribers().Count());
     },
     "0 sinks 0", "4242 sinks 1"},
    {"GetTaskError", HostCallId::OnDemandGetTask, FaultMode::Error,
     [](FakeHost& h) {
         qv::WString sid;
         IOnDemand::TaskRecord record;
         // The full-scan task is added before each run, so the normal answer is 0.
         return Code(h.onDemand.GetTask(sid, FULLSCAN_TASK_ID, record));
     },
     "0", "4242"},
    {"GetTaskUntouched", HostCallId::OnDemandGetTask, FaultMode::Untouched,
     [](FakeHost& h) {
         qv::WString sid;
         IOnDemand::TaskRecord record;
         const uint32_t result = h.onDemand.GetTask(sid, FULLSCAN_TASK_ID, record);
         // Untouched answers 0 but leaves the record unfilled, so its id does not match.
         return Code(result) + (record.id == FULLSCAN_TASK_ID ? " filled" : " untouched");
     },
     "0 filled", "0 untouched"},
    {"CreateTaskError", HostCallId::OnDemandCreateTask, FaultMode::Error,
     [](FakeHost& h) {
         // A failing create must leave no task behind.
         const uint32_t result = h.onDemand.CreateTask(MakeConfiguredTaskRecord(SILENT_TASK_ID), 0);
         return Code(result) + (h.onDemand.HasTask(SILENT_TASK_ID) ? " created" : " none");
     },
     "0 created", "4242 none"},
    {"DeleteTaskError", HostCallId::OnDemandDeleteTask, FaultMode::Error,
     [](FakeHost& h) {
         qv::WString sid;
         const uint32_t result = h.onDemand.DeleteTask(sid, FULLSCAN_TASK_ID);
         // A failing delete keeps the task.
         return Code(result) + (h.onDemand.HasTask(FULLSCAN_TASK_ID) ? " kept" : " deleted");
     },
     "0 deleted", "4242 kept"},
    {"GetTaskResultsError", HostCallId::OnDemandGetTaskResults, FaultMode::Error,
     [](FakeHost& h) {
         IOnDemand::ScanSummary summary;
         return Code(h.onDemand.GetTaskResults(qv::WString(), MakeTaskReference(FULLSCAN_TASK_ID), summary));
     },
     "0", "4242"},
    {"GetTaskResultsEmpty", HostCallId::OnDemandGetTaskResults, FaultMode::Null,
     [](FakeHost& h) {
         // Two threats are seeded; the Null mode answers success with none of them.
         h.onDemand.SetResults(MakeTaskReference(FULLSCAN_TASK_ID), std::vector<IOnDemand::Threat>(2));
         IOnDemand::ScanSummary summary;
         const uint32_t result = h.onDemand.GetTaskResults(qv::WString(), MakeTaskReference(FULLSCAN_TASK_ID), summary);
         return Code(result) + " threats " + std::to_string(summary.threats.size());
     },
     "0 threats 2", "0 threats 0"},
    {"StartTaskError", HostCallId::OnDemandStartTask, FaultMode::Error,
     [](FakeHost& h) {
         qv::WString sid;
         return Code(h.onDemand.StartTask(sid, FULLSCAN_TASK_ID, 1, 0, 1028, 0));
     },
     "0", "4242"},
    {"OnDemandSubscribeError", HostCallId::OnDemandSubscribe, FaultMode::Error,
     [](FakeHost& h) { return Code(h.onDemand.Subscribe(nullptr, 0, 0)); }, "0", "4242"},
    {"OnDemandUnsubscribeError", HostCallId::OnDemandUnsubscribe, FaultMode::Error,
     [](FakeHost& h) {
         // As with on-access, the sink is added directly so only the Unsubscribe call can be
         // faulted.
         auto* sink = reinterpret_cast<IOnDemand::ITaskEvents*>(&h);
         h.onDemand.Subscribers().Subscribe(sink, 0, 0);
         return Code(h.onDemand.Unsubscribe(sink, 0, 0));
     },
     "0", "4242"},
    {"UpdateSubscribeError", HostCallId::UpdateSubscribe, FaultMode::Error,
     [](FakeHost& h) { return Code(h.updater.Subscribe(nullptr, 0, 0, std::string())); }, "0", "4242"},
    {"UpdateUnsubscribeError", HostCallId::UpdateUnsubscribe, FaultMode::Error,
     [](FakeHost& h) {
         auto* sink = reinterpret_cast<qv::cvsdk::Update::IUpdate::IEvents*>(&h);
         h.updater.Subscribers().Subscribe(sink, 0, 0);
         return Code(h.updater.Unsubscribe(sink, 0, 0, std::string()));
     },
     "0", "4242"},
    {"TelemetryError", HostCallId::TelemetrySend, FaultMode::Error,
     [](FakeHost& h) {
         const uint32_t result = h.telemetry.SendFilteredNotification(Telemetry::FilteredNotification());
         // The notification is taken in the normal run and dropped when the send fails.
         return Code(result) + " taken " + std::to_string(h.telemetry.Notifications().size());
     },
     "0 taken 1", "4242 taken 0"},
    {"OpenExclusionsError", HostCallId::ExclusionsOpen, FaultMode::Error,
     [](FakeHost& h) {
         // set starts null, so "none" shows that a failed open stored nothing.
         qv::Product::IComponentExclusions* set = nullptr;
         const uint32_t result = h.exclusions.OpenComponentExclusions(&set, qv::WString(L"FileScan.OnAccess"));
         return Code(result) + (set != nullptr ? " opened" : " none");
     },
     "0 opened", "4242 none"},
    {"OpenExclusionsUntouched", HostCallId::ExclusionsOpen, FaultMode::Untouched,
     [](FakeHost& h) {
         // set starts at a known non-null address, so Untouched and Null can each be told from a
         // real open.
         auto* before = reinterpret_cast<qv::Product::IComponentExclusions*>(&h);
         qv::Product::IComponentExclusions* set = before;
         const uint32_t result = h.exclusions.OpenComponentExclusions(&set, qv::WString(L"FileScan.OnAccess"));
         return Code(result) + (set == before ? " untouched" : " opened");
     },
     "0 opened", "0 untouched"},
    {"OpenExclusionsNull", HostCallId::ExclusionsOpen, FaultMode::Null,
     [](FakeHost& h) {
         auto* before = reinterpret_cast<qv::Product::IComponentExclusions*>(&h);
         qv::Product::IComponentExclusions* set = before;
         const uint32_t result = h.exclusions.OpenComponentExclusions(&set, qv::WString(L"FileScan.OnAccess"));
         return Code(result) + (set == nullptr ? " null" : " opened");
     },
     "0 opened", "0 null"},
    {"CloseExclusionsError", HostCallId::ExclusionsClose, FaultMode::Error,
     [](FakeHost& h) {
         // A failing close is not counted.
         const uint32_t result = h.exclusions.CloseComponentExclusions(&h.exclusions.Component(L"FileScan.OnAccess"));
         return Code(result) + " closes " + std::to_string(h.exclusions.Closes(L"FileScan.OnAccess"));
     },
     "0 closes 1", "4242 closes 0"},
    {"ExclusionSetSubscribeError", HostCallId::ExclusionSetSubscribe, FaultMode::Error,
     [](FakeHost& h) { return Code(h.exclusions.Component(L"FileScan.OnAccess").Subscribe(nullptr, 0, 0)); }, "0",
     "4242"},
    {"ExclusionSetUnsubscribeError", HostCallId::ExclusionSetUnsubscribe, FaultMode::Error,
     [](FakeHost& h) {
         FakeComponentExclusions& set = h.exclusions.Component(L"FileScan.OnAccess");
         auto* sink = reinterpret_cast<qv::Product::IExclusionManager::IEvents*>(&h);
         set.Subscribers().Subscribe(sink, 0, 0);
         return Code(set.Unsubscribe(sink, 0, 0));
     },
     "0", "4242"},
    {"ExclusionSetReadError", HostCallId::ExclusionSetRead, FaultMode::Error,
     [](FakeHost& h) {
         FakeComponentExclusions& set = h.exclusions.Component(L"FileScan.OnAccess");
         // One entry is seeded so a failed read can be seen to leave the list empty.
         set.SetActive({qv::Product::ExclusionEntry{0, qv::WString(L"C:\\x")}});
         qv::Product::ExclusionList list;
         const uint32_t result = set.GetActiveExclusions(list);
         return Code(result) + " entries " + std::to_string(list.size());
     },
     "0 entries 1", "4242 entries 0"},
    {"GetStringNull", HostCallId::ConfigGetString, FaultMode::Null,
     [](FakeHost& h) {
         // The folder is set first so the normal lookup returns non-null.
         h.config.SetProductFolder(L"C:\\product");
         return std::string(h.config.GetString(2, L"product") != nullptr ? "folder" : "null");
     },
     "folder", "null"},
};

class FakeHostSlot : public ::testing::TestWithParam<SlotCase>
{
};

TEST_P(FakeHostSlot, AnswersAsPlannedForThePlannedCallOnly)
{
    const SlotCase& slotCase = GetParam();
    FakeHost host;
    host.onDemand.AddTask(MakeConfiguredTaskRecord(FULLSCAN_TASK_ID));
    // The 2 picks the second call of this slot, as the two runs below show. The counter lives in
    // faults, so it carries across both hosts.
    HostFaults faults(FaultPlan{PlannedFault{slotCase.call, 2, slotCase.mode, kCode, 0}});
    host.AttachFaults(&faults);

    EXPECT_EQ(slotCase.slot(host), slotCase.normal) << "the first call";
    // A fresh host keeps state from the first run, such as a created task or a seeded value, out
    // of the second answer.
    FakeHost again;
    again.onDemand.AddTask(MakeConfiguredTaskRecord(FULLSCAN_TASK_ID));
    again.AttachFaults(&faults);
    EXPECT_EQ(slotCase.slot(again), slotCase.faulty) << "the second call, planned to fail";

    // Both calls are counted, and only the planned one was injected.
    EXPECT_EQ(faults.Calls(slotCase.call), 2);
    ASSERT_EQ(faults.Injections().size(), 1u);
    EXPECT_EQ(faults.Injections()[0].fault.call, slotCase.call);
    // Both calls came from the same place in this test program.
    const std::vector<HostFaults::Site> sites = faults.Sites();
    ASSERT_FALSE(sites.empty());
    // Sites record the calling module, and this test program is an executable.
    EXPECT_NE(sites.front().module.find(".exe"), std::string::npos) << sites.front().Text();
    // faults is destroyed before host, so the pointer is cleared first.
    host.AttachFaults(nullptr);
    again.AttachFaults(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Faults, FakeHostSlot, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FakeHostSlot, EverySlotAndModeTheCatalogueOffersHasACase)
{
    for (const HostCallInfo& info : AllHostCalls())
    {
        // Calls without a slot index are skipped.
        if (info.slot < 0)
            continue;
        for (FaultMode mode : info.modes)
        {
            // Delay leaves answers unchanged and has its own test below.
            if (mode == FaultMode::Delay)
                continue;
            bool covered = false;
            for (const SlotCase& slotCase : kCases)
                covered = covered || (slotCase.call == info.id && slotCase.mode == mode);
            EXPECT_TRUE(covered) << HostCallText(info.id) << " in mode " << FaultModeName(mode);
        }
    }
}

TEST(HostFaultsTest, ADelayedCallGoesOnNormallyAndCountsAsInjected)
{
    FakeHost host;
    // A Delay fault on the first call, with 0 as its code.
    HostFaults faults(FaultPlan{PlannedFault{HostCallId::TelemetrySend, 1, FaultMode::Delay, 0, 1}});
    host.AttachFaults(&faults);
    // A delayed send still succeeds and delivers; it counts as an injection all the same.
    EXPECT_EQ(host.telemetry.SendFilteredNotification(Telemetry::FilteredNotification()), 0u);
    EXPECT_EQ(host.telemetry.Notifications().size(), 1u);
    EXPECT_EQ(faults.Injections().size(), 1u);
    host.AttachFaults(nullptr);
}

} // namespace
