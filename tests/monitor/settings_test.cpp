// What the monitor keeps in the settings store, under both kinds of commit a store may have: one
// that merges the written values into the node, and one that makes the node hold exactly the
// values written.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host_simulation/test_timeouts.h"
#include "malware_monitor/task_ids.h"
#include "malware_monitor/testing/simulated_files.h"
#include "malware_monitor/testing/threat_builders.h"
#include "module/testing/task_builders.h"
#include "monitor_harness.h"

namespace monitor_testing {
namespace {

using testing_records::MakeOnAccessThreat;

// Chosen per instantiation and applied to the simulated store before each test runs.
enum class CommitKind
{
    kMerge,
    kReplace
};

// Suffix for the generated test names, so every test shows which kind of commit it ran under.
std::string CommitKindName(const ::testing::TestParamInfo<CommitKind>& info)
{
    return info.param == CommitKind::kMerge ? "Merging" : "Replacing";
}

class SettingsTest : public MonitorTest, public ::testing::WithParamInterface<CommitKind>
{
protected:
    void SetUp() override
    {
        MonitorTest::SetUp();
        // This is set before any test body calls Init, so every commit in the test, including
        // those during loading and Stop, uses the chosen kind.
        host.settings.SetReplaceOnCommit(GetParam() == CommitKind::kReplace);
    }

    bool Deliver(const wchar_t* object)
    {
        return host.onAccess.DeliverVirusFound(MakeOnAccessThreat({object, L"T"}));
    }

    // An earlier process: a monitor over a store kept in the file, switched on, takes these
    // detections and stops.
    void DetectInAnEarlierRun(const std::wstring& file, const std::vector<ItemSpec>& detections)
    {
        // The host is backed by the file, so what this monitor commits is still there for a later
        // FakeHost on the same file. Enabled is seeded as true so that Start subscribes. The wait
        // for one subscriber keeps the detections from arriving before the worker listens. Stop
        // and then UnInit end the run.
        FakeHost earlierHost(file);
        earlierHost.settings.SetReplaceOnCommit(GetParam() == CommitKind::kReplace);
        earlierHost.settings.Seed(kNode, L"/Enabled", Json::Value(true));
        MalwareMonitorAL earlier(kQuietPoll);
        ASSERT_EQ(earlier.Init(&earlierHost.host), 0u);
        ASSERT_EQ(earlier.Start(), 0u);
        ASSERT_TRUE(WaitFor([&] { return earlierHost.onAccess.Subscribers().Count() == 1; }));
        for (const ItemSpec& detection : detections)
        {
            ASSERT_TRUE(earlierHost.onAccess.DeliverVirusFound(
                MakeOnAccessThreat({detection.first.c_str(), detection.second.c_str()})));
        }
        earlier.Stop();
        earlier.UnInit();
    }
};

// The Status node has a shape the monitor fails to load, and Enabled holds 5, which is not a bool.
// Until the monitor changes a value itself, Stop and Enable write each value back exactly as it
// was read. Enable replaces only Enabled, and the first detection replaces Status.
TEST_P(SettingsTest, ValuesThatDidNotLoadAreWrittenBackAsTheyWereUntilTheMonitorChangesThem)
{
    host.settings.Seed(kNode, L"/Status", ParseJson(R"({"detections": []})"));
    host.settings.Seed(kNode, L"/Enabled", Json::Value(5));
    InitAndStart();
    EXPECT_TRUE(recorder.Contains(LogLevel::Error, L"MalwareMonitorAL::LoadSettings", L"load valueStatus error"));
    monitor->Stop();
    EXPECT_EQ(*host.settings.Stored(kNode, L"/Status"), ParseJson(R"({"detections": []})"));
    EXPECT_EQ(*host.settings.Stored(kNode, L"/Enabled"), Json::Value(5));

    ASSERT_EQ(monitor->Enable(true), 0u);
    EXPECT_EQ(*host.settings.Stored(kNode, L"/Enabled"), Json::Value(true));
    ASSERT_TRUE(host.settings.Stored(kNode, L"/Status"));
    EXPECT_EQ(*host.settings.Stored(kNode, L"/Status"), ParseJson(R"({"detections": []})"));

    // A detection is the monitor's own change of the list: its list replaces the unreadable one.
    ASSERT_EQ(monitor->Start(), 0u);
    ASSERT_TRUE(WaitFor([this] { return WorkerSubscribed(); }));
    ASSERT_TRUE(Deliver(L"C:\\new.exe"));
    EXPECT_EQ(StoredObjects(host), std::vector<std::wstring>{L"C:\\new.exe"});
    EXPECT_EQ(*host.settings.Stored(kNode, L"/Enabled"), Json::Value(true));
}

// The node cannot be opened for reading at Init. The Enable and the first detection commit
// nothing, and the save retries the read, as the LoadSettings warning during Deliver shows. Once
// reads work, one commit holds the stored item first, then both detections in arrival order, and
// Enabled as true.
TEST_P(SettingsTest, NothingIsCommittedUntilTheNodeCanBeReadAndThenTheStoredListStaysAhead)
{
    SeedList({{L"C:\\kept.exe", L"Kept"}});
    SeedEnabled(false);
    SettingsFaults unreadable;
    unreadable.openForReading = true;
    host.settings.SetFaults(unreadable);
    InitAndStart();
    EXPECT_TRUE(recorder.Contains(LogLevel::Warning, L"MalwareMonitorAL::Init", L"cannot read settings"));

    // The host switches the monitor on and a detection comes while the store still fails.
    ASSERT_EQ(monitor->Enable(true), 0u);
    ASSERT_TRUE(WaitFor([this] { return WorkerSubscribed(); }));
    ASSERT_TRUE(Deliver(L"C:\\meanwhile.exe"));
    EXPECT_TRUE(host.settings.Commits().empty());
    EXPECT_TRUE(recorder.Contains(LogLevel::Warning, L"MalwareMonitorAL::LoadSettings",
                                  L"OpenForReading failed [node = /FileScan.MalwareMonitor/]"));
    EXPECT_EQ(StoredObjects(host), std::vector<std::wstring>{L"C:\\kept.exe"});
    EXPECT_EQ(*host.settings.Stored(kNode, L"/Enabled"), Json::Value(false));

    host.settings.SetFaults(SettingsFaults());
    ASSERT_TRUE(Deliver(L"C:\\later.exe"));
    EXPECT_EQ(StoredObjects(host), (std::vector<std::wstring>{L"C:\\kept.exe", L"C:\\meanwhile.exe", L"C:\\later.exe"}));
    EXPECT_EQ(*host.settings.Stored(kNode, L"/Enabled"), Json::Value(true));
    EXPECT_EQ(host.settings.Commits().size(), 1u);
}

// If nothing was loaded and nothing has changed, Stop has nothing of the monitor's own to write,
// so no commit is made.
TEST_P(SettingsTest, StopWithNothingReadAndNothingChangedLeavesTheStoreAlone)
{
    SeedList({{L"C:\\kept.exe", L"Kept"}});
    SettingsFaults faults;
    faults.openForReading = true;
    host.settings.SetFaults(faults);
    InitAndStart();
    monitor->Stop();
    EXPECT_TRUE(host.settings.Commits().empty()) << "nothing loaded, nothing of ours to save";
    EXPECT_EQ(StoredObjects(host), std::vector<std::wstring>{L"C:\\kept.exe"});
}

// After Stop, Enable(true) saves the state next to the kept list but starts no subscription. Only
// the following Start makes the worker subscribe.
TEST_P(SettingsTest, EnableAfterStopSavesTheStateBesideTheListAndTheNextStartRunsTheThread)
{
    SeedList({{L"C:\\kept.exe", L"Kept"}});
    InitAndStart();
    monitor->Stop();
    EXPECT_EQ(monitor->Enable(true), 0u);
    EXPECT_EQ(*host.settings.Stored(kNode, L"/Enabled"), Json::Value(true));
    EXPECT_EQ(StoredObjects(host), std::vector<std::wstring>{L"C:\\kept.exe"});
    EXPECT_TRUE(host.onAccess.Subscribers().SubscribeCalls().empty());
    ASSERT_EQ(monitor->Start(), 0u);
    EXPECT_TRUE(WaitFor([this] { return WorkerSubscribed(); }));
}

// One faulted store call, paired with the Error line that SaveSettings must log for it.
struct StoreFault
{
    const char* what;
    SettingsFaults faults;
    const wchar_t* line; // Error line of the SaveSettings scope
};

// A null failingPath means no path fails. For example, WithFault(false, false, L"/Status", false)
// fails only the write of "/Status".
SettingsFaults WithFault(bool createWriter, bool writes, const wchar_t* failingPath, bool commit)
{
    SettingsFaults faults;
    faults.createWriter = createWriter;
    faults.writes = writes;
    if (failingPath != nullptr)
        faults.failingPaths.insert(failingPath);
    faults.commit = commit;
    return faults;
}

// In each round, one store call fails during a detection's save: the stored list stays as it was
// and Enabled stays true. With the fault cleared, the next detection's save stores both the lost
// item and the new one. Names take expected.size() as their number, which is 1, 3, 5, 7 and 9
// across the rounds, so every round's files are distinct.
TEST_P(SettingsTest, AFailedStoreCallIsLoggedAndTheDetectionIsSavedByTheNextSave)
{
    const StoreFault faults[] = {
        {"no writer", WithFault(true, false, nullptr, false), L"CreateWriter failed, nothing saved"},
        {"status not written", WithFault(false, false, L"/Status", false), L"WriteJson failed [path = /Status]"},
        {"state not written", WithFault(false, false, L"/Enabled", false), L"cannot serialize enabled"},
        {"no write", WithFault(false, true, nullptr, false), L"kaWrite errors"},
        {"commit refused", WithFault(false, false, nullptr, true), L"Commit failed [node = /FileScan.MalwareMonitor/]"},
    };
    SeedList({{L"C:\\kept.exe", L"Kept"}});
    SeedEnabled(true);
    InitAndStart();
    std::vector<std::wstring> expected{L"C:\\kept.exe"};
    for (const StoreFault& fault : faults)
    {
        SCOPED_TRACE(fault.what);
        recorder.Clear();
        host.settings.SetFaults(fault.faults);
        const std::wstring lost = L"C:\\during_" + std::to_wstring(expected.size()) + L".exe";
        ASSERT_TRUE(Deliver(lost.c_str()));
        EXPECT_TRUE(recorder.Contains(LogLevel::Error, L"MalwareMonitorAL::SaveSettings", fault.line));
        EXPECT_EQ(StoredObjects(host), expected);
        EXPECT_EQ(*host.settings.Stored(kNode, L"/Enabled"), Json::Value(true));

        host.settings.SetFaults(SettingsFaults());
        const std::wstring saved = L"C:\\after_" + std::to_wstring(expected.size()) + L".exe";
        ASSERT_TRUE(Deliver(saved.c_str()));
        expected.push_back(lost);
        expected.push_back(saved);
        EXPECT_EQ(StoredObjects(host), expected);
    }
}

// A second host on the same file takes its values from the file at Init alone, without Start: the
// monitor reports itself enabled and logs one listed item.
TEST_P(SettingsTest, ListAndStateSurviveADestroyAndRecreate)
{
    TempFolder folder;
    const std::wstring file = folder.Path(L"settings.json");
    ASSERT_NO_FATAL_FAILURE(DetectInAnEarlierRun(file, {{L"C:\\a.exe", L"Trojan.A"}}));
    recorder.Clear();
    FakeHost second(file);
    MalwareMonitorAL later(kQuietPoll);
    ASSERT_EQ(later.Init(&second.host), 0u);
    bool enabled = false;
    later.IsEnabled(&enabled);
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(recorder.Contains(LogLevel::Debug, L"MalwareMonitorAL::LoadSettings",
                                  L"Initial settings [status = 1] [listSize = 1]"));
    later.UnInit();
}

// Names that UTF-8 cannot carry: an unpaired surrogate is legal in a Windows file name.
std::wstring WithUnit(const wchar_t* before, wchar_t unit, const wchar_t* after)
{
    // Inserts exactly one UTF-16 code unit between the two parts, so a lone surrogate can be
    // placed into a path.
    return std::wstring(before) + unit + after;
}

TEST_P(SettingsTest, PathsAndThreatNamesComeBackCodeUnitForCodeUnit)
{
    // 0xD83D is a high surrogate and 0xDE00 a low one. Each of the first two paths holds one
    // unpaired surrogate, while reversed puts the low unit before the high one, so that pair is
    // not valid UTF-16 either. The threat name holds a lone low surrogate, 0xDC01.
    const std::wstring lonelyHigh = WithUnit(L"C:\\odd\\a", 0xD83D, L".exe");
    const std::wstring lonelyLow = WithUnit(L"C:\\odd\\b", 0xDE00, L".exe");
    const std::wstring reversed = WithUnit(L"C:\\odd\\c", 0xDE00, L"") + wchar_t(0xD83D) + L".exe";
    const std::wstring threat = WithUnit(L"Trojan.", 0xDC01, L"");
    const std::vector<std::wstring> odd{lonelyHigh, lonelyLow, reversed};

    // The simulated files answer the monitor's PathFileExistsW import, so the recheck's existence
    // checks find all three odd paths present.
    SimulatedFiles files;
    FileProbeRedirect redirect(::GetModuleHandleW(nullptr), files);
    ASSERT_GE(redirect.RedirectedCount(), 1);
    for (const std::wstring& path : odd)
        files.Add(path);

    TempFolder folder;
    const std::wstring file = folder.Path(L"settings.json");
    std::vector<ItemSpec> detections;
    for (const std::wstring& path : odd)
        detections.emplace_back(path, threat);
    ASSERT_NO_FATAL_FAILURE(DetectInAnEarlierRun(file, detections));

    // A new process: the store reads its file back, the monitor its list from the store.
    FakeHost second(file);
    second.onDemand.AddTask(testing_records::MakeConfiguredTaskRecord(FULLSCAN_TASK_ID));
    MalwareMonitorAL later(kQuietPoll);
    ASSERT_EQ(later.Init(&second.host), 0u);
    ASSERT_EQ(later.Start(), 0u);
    ASSERT_TRUE(WaitFor([&] { return second.onAccess.Subscribers().Count() == 1; }));

    // The silent task's targets come back in sorted order, so they are compared with a sorted copy
    // of the three paths; each must survive the store round trip exactly, unit for unit.
    ASSERT_EQ(later.StartRecheck(), 0u);
    const auto creates = second.onDemand.Creates();
    ASSERT_EQ(creates.size(), 1u);
    std::vector<std::wstring> targets;
    for (const qv::WString& target : creates[0].record.scanTargets)
        targets.emplace_back(target.c_str());
    std::vector<std::wstring> sorted = odd;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(targets, sorted) << "the silent task scans the files that were found";

    recorder.Clear();
    const size_t commits = second.settings.Commits().size();
    // A repeat detection with the same odd path and threat name must match the listed item, so it
    // adds no commit, and Stop still leaves three stored objects.
    ASSERT_TRUE(second.onAccess.DeliverVirusFound(MakeOnAccessThreat({lonelyHigh.c_str(), threat.c_str()})));
    EXPECT_EQ(second.settings.Commits().size(), commits) << "a repeat of a listed detection is no new item";
    later.Stop();
    EXPECT_EQ(StoredObjects(second).size(), odd.size());
    later.UnInit();
}

// Every SettingsTest runs once with a merging store and once with a replacing store.
INSTANTIATE_TEST_SUITE_P(Monitor, SettingsTest, ::testing::Values(CommitKind::kMerge, CommitKind::kReplace),
                         CommitKindName);

} // namespace
} // namespace monitor_testing
