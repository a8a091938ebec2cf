// Detections reaching the monitor on the fake scanners' threads: the on-access filter, the
// cache during a recheck, the end of every kind of task, update events and the log lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "malware_monitor/task_ids.h"
#include "malware_monitor/testing/threat_builders.h"
#include "module/testing/task_builders.h"
#include "monitor_harness.h"

namespace monitor_testing {
namespace {

using testing_records::MakeOnAccessThreat;
using testing_records::MakeTaskReference;
using testing_records::OnAccessSpec;

// Matches neither the full-scan id nor the silent-task id, so tasks with it are treated as custom
// tasks.
constexpr InterfaceId kCustomTaskId{0x11111111, 0x2222, 0x3333, 0x44444444};

struct FilterCase
{
    const char* what;
    OnAccessSpec spec;
    bool listed;
};

// Each row's name states its rule. A "Yara:" prefix is never listed, and the match is
// case-sensitive. Status 7 is listed only with bypass, and status 3 is listed whatever the types
// or location. Otherwise the last type must be 1 and the location must not start with a backslash,
// unless bypass is set.
TEST_F(MonitorTest, OnAccessFilterDecidesWhatIsListed)
{
    const FilterCase cases[] = {
        {"Yara rule", {L"C:\\1", L"Yara:rule", 4, {1}, false, L""}, false},
        {"Yara rule even with bypass", {L"C:\\2", L"Yara:rule", 7, {1}, true, L""}, false},
        {"yara in lower case is a name", {L"C:\\3", L"yara:rule", 4, {1}, false, L""}, true},
        {"bypass with status 7", {L"C:\\4", L"T", 7, {1}, true, L""}, true},
        {"status 7 without bypass", {L"C:\\5", L"T", 7, {1}, false, L""}, false},
        {"status 3", {L"C:\\6", L"T", 3, {1}, false, L""}, true},
        {"status 3, no types, backslash location", {L"C:\\7", L"T", 3, {}, false, L"\\\\server"}, true},
        {"last type not 1", {L"C:\\8", L"T", 4, {1, 2}, false, L""}, false},
        {"last type 1", {L"C:\\9", L"T", 4, {2, 1}, false, L""}, true},
        {"backslash location", {L"C:\\10", L"T", 4, {1}, false, L"\\net"}, false},
        {"other location", {L"C:\\11", L"T", 4, {1}, false, L"C:"}, true},
        {"bypass skips type and location", {L"C:\\12", L"T", 0, {2}, true, L"\\net"}, true},
    };
    SeedEnabled(true);
    InitAndStart();
    for (const FilterCase& c : cases)
    {
        // Every row uses its own path, so checking the last stored object cannot confuse this row
        // with an earlier one.
        ASSERT_TRUE(host.onAccess.DeliverVirusFound(MakeOnAccessThreat(c.spec))) << c.what;
        const auto stored = StoredObjects(host);
        const bool listed = !stored.empty() && stored.back() == c.spec.object;
        EXPECT_EQ(listed, c.listed) << c.what;
    }
    // The rows only feed the list; publishing happens when tasks end.
    EXPECT_TRUE(listener.Received().empty()) << "detections alone publish nothing";
}

TEST_F(MonitorTest, TheSameDetectionTwiceIsListedAndSavedOnce)
{
    SeedEnabled(true);
    InitAndStart();
    const auto threat = MakeOnAccessThreat({L"C:\\twice.exe", L"T"});
    ASSERT_TRUE(host.onAccess.DeliverVirusFound(threat));
    const size_t commits = CommitCount();
    // The second delivery must not commit the settings again or add a second entry.
    ASSERT_TRUE(host.onAccess.DeliverVirusFound(threat));
    EXPECT_EQ(CommitCount(), commits);
    EXPECT_EQ(StoredObjects(host), std::vector<std::wstring>{L"C:\\twice.exe"});
}

TEST_F(MonitorTest, DisabledMonitorIgnoresDetections)
{
    // Enabled is not seeded, so the monitor starts disabled.
    InitAndStart();
    // Not subscribed while disabled; the handler itself still refuses.
    EXPECT_EQ(monitor->OnVirusFound(MakeOnAccessThreat({L"C:\\x.exe", L"T"}), 0), 0u);
    EXPECT_TRUE(recorder.Contains(LogLevel::Debug, L"MalwareMonitorAL::OnVirusFound", L"Feature Disabled"));
    EXPECT_TRUE(host.settings.Commits().empty());
}

TEST_F(MonitorTest, CachedDuringRecheckSavedAtOnceListedAfterTheSilentTask)
{
    SeedList({{L"C:\\old.exe", L"Old"}});
    SeedEnabled(true);
    InitAndStart();
    const auto silent = MakeTaskReference(SILENT_TASK_ID);
    // A running silent task is a recheck in progress, during which on-access detections are cached
    // rather than listed.
    ASSERT_TRUE(host.onDemand.ReportTaskRunning(silent));

    const auto threat = MakeOnAccessThreat({L"C:\\new.exe", L"New"});
    ASSERT_TRUE(host.onAccess.DeliverVirusFound(threat));
    ASSERT_TRUE(host.onAccess.DeliverVirusFound(threat));
    EXPECT_TRUE(recorder.Contains(LogLevel::Debug, L"MalwareMonitorAL::OnVirusFound", L"Threat [ C:\\new.exe ] cached."));
    // Held back from the list, yet stored once: the cache keeps the list's equality.
    EXPECT_EQ(StoredObjects(host), (std::vector<std::wstring>{L"C:\\old.exe", L"C:\\new.exe"}));

    // The silent task ends with no threats of its own. The list becomes just the cached threat:
    // old.exe is gone, and one publication carries new.exe with a total of 1.
    ASSERT_TRUE(EndTask(silent, {}));
    const auto received = listener.Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].items, (std::vector<ItemSpec>{{L"C:\\new.exe", L"New"}}));
    EXPECT_EQ(received[0].total, 1u);
    EXPECT_EQ(StoredObjects(host), std::vector<std::wstring>{L"C:\\new.exe"});
}

TEST_F(MonitorTest, PrintfDirectivesInNamesAreLoggedAsText)
{
    SeedEnabled(true);
    InitAndStart();
    ASSERT_TRUE(host.onDemand.ReportTaskRunning(MakeTaskReference(SILENT_TASK_ID)));
    // Names full of printf directives must appear in the log as literal text.
    ASSERT_TRUE(host.onAccess.DeliverVirusFound(MakeOnAccessThreat({L"C:\\%s%n%x.exe", L"%s%n%x"})));
    EXPECT_TRUE(recorder.Contains(LogLevel::Debug, L"MalwareMonitorAL::OnVirusFound", L"Threat [ C:\\%s%n%x.exe ] cached."));

    ASSERT_TRUE(EndTask(MakeTaskReference(kCustomTaskId, L"%s%n%x", L"%n%n%s"), {{L"C:\\%n.exe", L"%n"}}));
    EXPECT_TRUE(recorder.Contains(LogLevel::Info, L"MalwareMonitorAL::AppendToMalwareList",
                                  L"Added threat to cache [name = C:\\%n.exe] [status = 4]"));
    bool taskLine = false;
    for (const LogLine& line : recorder.Lines())
        taskLine = taskLine || line.text.rfind(L"Task finished [sid = %s%n%x] [id = ", 0) == 0;
    EXPECT_TRUE(taskLine);
}

// How a task ends, and what it must do to the list (seeded with C:\\old.exe).
struct TaskEndCase
{
    const char* what;
    InterfaceId id;
    const wchar_t* sid;
    // True when the task reports running before it ends; only a silent task reported this way
    // replaces the list.
    bool silentRunning; // the silent task reported running first
    std::vector<ItemSpec> threats;
    // Nonzero in the interrupted rows (1 and 2), and those leave the list as seeded.
    int32_t runStatus;
    // Without completion, the task's threats are not applied and a Warning line is written.
    bool withCompletion;
    std::vector<std::wstring> listAfter;
    bool published;
    bool saved;
    const wchar_t* warning; // a Warning line expected, or null
};

class TaskEnds : public MonitorTest, public ::testing::WithParamInterface<TaskEndCase>
{
};

TEST_P(TaskEnds, ChangeTheListAsTheirKindAllows)
{
    const TaskEndCase& c = GetParam();
    TempFolder folder;
    // A real file, so the test can see whether the task's end deleted it.
    const std::wstring scanLog = folder.MakeFile(L"scan.log");
    SeedList({{L"C:\\old.exe", L"Old"}});
    SeedEnabled(true);
    InitAndStart();
    const auto task = MakeTaskReference(c.id, c.sid, L"Task");
    if (c.silentRunning)
    {
        ASSERT_TRUE(host.onDemand.ReportTaskRunning(task));
    }
    // Taken after setup and after the optional running report, so only the end of the task and
    // Stop are counted.
    const size_t commits = CommitCount();

    ASSERT_TRUE(EndTask(task, c.threats, c.runStatus, c.withCompletion, scanLog));

    monitor->Stop();
    EXPECT_EQ(StoredObjects(host), c.listAfter);
    EXPECT_EQ(listener.Received().size(), c.published ? 1u : 0u);
    // Stop saves once more; the task's own save comes before it.
    EXPECT_EQ(CommitCount(), commits + (c.saved ? 2 : 1));
    if (c.warning != nullptr)
    {
        EXPECT_TRUE(recorder.ContainsLineStarting(LogLevel::Warning, c.warning)) << c.warning;
    }
    // Depends only on id, sid and completion. So "silent task while no recheck runs" also loses
    // its scan log, even though its list stays unchanged.
    const bool silentWithCompletion = c.id == SILENT_TASK_ID && std::wstring(c.sid).empty() && c.withCompletion;
    EXPECT_EQ(::GetFileAttributesW(scanLog.c_str()) == INVALID_FILE_ATTRIBUTES, silentWithCompletion)
        << "only the silent task's scan log is deleted";
}

const std::vector<ItemSpec> kNew{{L"C:\\new.exe", L"New"}};
const std::vector<std::wstring> kOld{L"C:\\old.exe"};
const std::vector<std::wstring> kOldAndNew{L"C:\\old.exe", L"C:\\new.exe"};
const std::vector<std::wstring> kNewOnly{L"C:\\new.exe"};

// A finished full scan replaces the list and publishes it. A full-scan id with a non-empty sid
// acts as a custom task: it appends and saves without publishing. A custom task without threats
// saves nothing. A silent task replaces the list only after reporting running.
INSTANTIATE_TEST_SUITE_P(
    Monitor, TaskEnds,
    ::testing::Values(
        TaskEndCase{"full scan without threats empties", FULLSCAN_TASK_ID, L"", false, {}, 0, true, {}, true, true, nullptr},
        TaskEndCase{"full scan replaces", FULLSCAN_TASK_ID, L"", false, kNew, 0, true, kNewOnly, true, true, nullptr},
        TaskEndCase{"interrupted full scan", FULLSCAN_TASK_ID, L"", false, kNew, 1, true, kOld, false, false, nullptr},
        TaskEndCase{"full scan without completion", FULLSCAN_TASK_ID, L"", false, kNew, 0, false, kOld, false, false,
                    L"Cannot obtain FullScan completion status [intermediaryThreatCount = 1]"},
        TaskEndCase{"custom task with the full-scan id", FULLSCAN_TASK_ID, L"S-1-5", false, kNew, 0, true, kOldAndNew,
                    false, true, nullptr},
        TaskEndCase{"custom task", kCustomTaskId, L"", false, kNew, 0, true, kOldAndNew, false, true, nullptr},
        TaskEndCase{"custom task without threats", kCustomTaskId, L"", false, {}, 0, true, kOld, false, false, nullptr},
        TaskEndCase{"silent task while no recheck runs", SILENT_TASK_ID, L"", false, kNew, 0, true, kOld, false, false,
                    nullptr},
        TaskEndCase{"silent task after running", SILENT_TASK_ID, L"", true, kNew, 0, true, kNewOnly, true, true, nullptr},
        TaskEndCase{"interrupted silent task", SILENT_TASK_ID, L"", true, kNew, 2, true, kOld, false, false, nullptr},
        TaskEndCase{"silent task without completion", SILENT_TASK_ID, L"", true, kNew, 0, false, kOld, false, false,
                    L"Cannot obtain silent task completion status [intermediaryThreatCount = 1]"}));

TEST_F(MonitorTest, TaskResultsThatCannotBeObtainedChangeNothing)
{
    SeedList({{L"C:\\old.exe", L"Old"}});
    SeedEnabled(true);
    InitAndStart();
    // Makes the fake scanner's results query fail, with the code 5.
    host.onDemand.SetResultsFailure(5);
    const size_t commits = CommitCount();
    // With no results, the monitor commits nothing and publishes nothing; it only writes the
    // Warning checked below.
    ASSERT_TRUE(FinishFullScan({}));
    EXPECT_EQ(CommitCount(), commits);
    EXPECT_TRUE(listener.Received().empty());
    EXPECT_TRUE(recorder.ContainsLineStarting(LogLevel::Warning, L"Cannot obtain results for task [sid = ] [id = "));
}

// A list of 5001 items publishes only the newest 5000. C:\f0 is dropped, the published items run
// from C:\f1 to C:\f5000, and the total still reads 5001.
TEST_F(MonitorTest, AFullListPublishesTheNewest5000WithTheFullCount)
{
    std::vector<ItemSpec> items;
    for (int i = 0; i < 5001; ++i)
        items.emplace_back(L"C:\\f" + std::to_wstring(i), L"T");
    SeedList(items);
    SeedEnabled(true);
    InitAndStart();
    ASSERT_TRUE(FinishFullScan(items));
    const auto received = listener.Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(received[0].present);
    EXPECT_EQ(received[0].total, 5001u);
    ASSERT_EQ(received[0].items.size(), 5000u);
    EXPECT_EQ(received[0].items.front().first, L"C:\\f1");
    EXPECT_EQ(received[0].items.back().first, L"C:\\f5000");
}

TEST_F(MonitorTest, UpdateOfTheAntivirusComponentInAnyCaseMakesARecheckDue)
{
    TempFolder folder;
    const std::wstring present = folder.MakeFile(L"present.exe");
    SeedList({{present, L"T"}});
    SeedEnabled(true);
    InitAndStart();
    ASSERT_TRUE(FinishFullScan({{present, L"T"}})); // clears the list-changed flag
    monitor->CanStartRecheck();                    // consumes the signatures flag
    ASSERT_FALSE(monitor->CanStartRecheck());

    const struct
    {
        const wchar_t* component;
        bool due;
    } cases[] = {{L"ANTIVIRUS", true}, {L"antivirus", true}, {L"Antispam", false}, {nullptr, false}, {L"", false}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(host.updater.DeliverComponentUpdated(c.component));
        EXPECT_EQ(monitor->CanStartRecheck(), c.due) << (c.component ? c.component : L"(null)");
        // A second decision straight away must answer false, because the first one cleared the
        // flag.
        EXPECT_FALSE(monitor->CanStartRecheck()) << "every decision clears the flag";
    }

    std::vector<uint32_t> answers;
    // Fifteen other update events, each answered with 0.
    ASSERT_TRUE(host.updater.DeliverOtherEvents(answers));
    EXPECT_EQ(answers, std::vector<uint32_t>(15, 0u));
    EXPECT_FALSE(monitor->CanStartRecheck()) << "other update events change nothing";

    // These callbacks are called through the interfaces directly; each must answer 0 and leave the
    // recheck flag alone.
    auto* scanEvents = static_cast<qv::cvsdk::FileScan::IOnAccess::IScanEvents*>(monitor.get());
    auto* taskEvents = static_cast<qv::cvsdk::FileScan::IOnDemand::ITaskEvents*>(monitor.get());
    EXPECT_EQ(scanEvents->OnScanEvent2(1), 0u);
    EXPECT_EQ(taskEvents->OnTaskEvent1(1, 2, 3), 0u);
    EXPECT_EQ(taskEvents->OnTaskEvent3(1, 2), 0u);
    EXPECT_EQ(taskEvents->OnTaskEvent4(1, 2, 3), 0u);

    // Deleting a listed file makes a recheck due, which is logged as "Files were deleted".
    ASSERT_TRUE(::DeleteFileW(present.c_str()));
    EXPECT_TRUE(monitor->CanStartRecheck());
    EXPECT_TRUE(recorder.Contains(LogLevel::Debug, L"MalwareMonitorAL::CanStartRecheck", L"Files were deleted"));
}

} // namespace
} // namespace monitor_testing
