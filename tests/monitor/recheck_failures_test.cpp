// The recheck when a host call fails: a silent task that could not be started is not left behind
// to block every later recheck, and a listed file the system cannot check stays a target.
#include <gtest/gtest.h>

#include <algorithm>

#include "host_simulation/host_faults.h"
#include "host_simulation/import_faults.h"
#include "malware_monitor/task_ids.h"
#include "module/testing/task_builders.h"
#include "monitor_harness.h"

namespace monitor_testing {
namespace {

using testing_records::MakeConfiguredTaskRecord;

constexpr const wchar_t* kStartScope = L"MalwareMonitorAL::StartRecheck";

TEST_F(MonitorTest, ASilentTaskThatCannotBeStartedIsReportedAndRemoved)
{
    SeedList({{L"C:\\a.exe", L"A"}});
    SeedEnabled(true);
    host.onDemand.AddTask(MakeConfiguredTaskRecord(FULLSCAN_TASK_ID));
    host.onDemand.SetStartResult(1359);
    InitAndStart();

    EXPECT_EQ(monitor->StartRecheck(), 1359u);
    EXPECT_TRUE(recorder.Contains(LogLevel::Error, kStartScope, L"cannot start silent task [err = 1359]"));
    EXPECT_FALSE(host.onDemand.HasTask(SILENT_TASK_ID));

    host.onDemand.SetStartResult(0);
    EXPECT_EQ(monitor->StartRecheck(), 0u) << "the task left behind blocks the recheck";
    EXPECT_EQ(host.onDemand.Creates().size(), 2u);
}

TEST_F(MonitorTest, AListedFileTheSystemCannotCheckStaysATarget)
{
    TempFolder folder;
    const std::wstring file = folder.MakeFile(L"kept.exe");
    SeedList({{file, L"A"}});
    SeedEnabled(true);
    host.onDemand.AddTask(MakeConfiguredTaskRecord(FULLSCAN_TASK_ID));
    InitAndStart();

    // The test program holds the monitor: its imports are the monitor's.
    HostFaults faults(FaultPlan{PlannedFault{HostCallId::PathFileExistsW, 1, FaultMode::False, ERROR_ACCESS_DENIED, 0}});
    ImportFaults imports(::GetModuleHandleW(nullptr), faults);
    EXPECT_EQ(monitor->StartRecheck(), 0u);
    ASSERT_EQ(faults.Injections().size(), 1u);
    const auto creates = host.onDemand.Creates();
    ASSERT_EQ(creates.size(), 1u);
    const auto& targets = creates[0].record.scanTargets;
    EXPECT_NE(std::find(targets.begin(), targets.end(), qv::WString(file.c_str())), targets.end());
    EXPECT_TRUE(recorder.ContainsLineStarting(LogLevel::Warning, L"PathFileExistsW failed for " + file));
}

TEST_F(MonitorTest, ARecheckDecisionDoesNotTakeAnUncheckableFileForDeleted)
{
    TempFolder folder;
    const std::wstring file = folder.MakeFile(L"kept.exe");
    SeedList({{file, L"A"}});
    SeedEnabled(true);
    InitAndStart();
    ASSERT_TRUE(FinishFullScan({{file, L"A"}})); // published: the list counts as unchanged
    monitor->CanStartRecheck();                  // consumes the signatures flag raised at construction
    ASSERT_FALSE(monitor->CanStartRecheck());

    HostFaults faults(FaultPlan{PlannedFault{HostCallId::PathFileExistsW, 1, FaultMode::False, ERROR_ACCESS_DENIED, 0}});
    ImportFaults imports(::GetModuleHandleW(nullptr), faults);
    EXPECT_FALSE(monitor->CanStartRecheck());
    EXPECT_EQ(faults.Injections().size(), 1u);
}

} // namespace
} // namespace monitor_testing

namespace monitor_testing {
namespace {

// A look-up that answers 0 and fills nothing gives no full-scan settings to copy.
TEST_F(MonitorTest, AFullScanTaskAnsweredWithoutItsRecordIsNotFound)
{
    SeedList({{L"C:\\a.exe", L"A"}});
    SeedEnabled(true);
    host.onDemand.AddTask(MakeConfiguredTaskRecord(FULLSCAN_TASK_ID));
    InitAndStart();
    HostFaults faults(FaultPlan{PlannedFault{HostCallId::OnDemandGetTask, 1, FaultMode::Untouched, 0, 0}});
    host.AttachFaults(&faults);
    EXPECT_EQ(monitor->StartRecheck(), 5002u);
    EXPECT_TRUE(recorder.Contains(LogLevel::Error, kStartScope, L"fullscan task not found"));
    EXPECT_TRUE(host.onDemand.Creates().empty());
    host.AttachFaults(nullptr);
}

} // namespace
} // namespace monitor_testing
