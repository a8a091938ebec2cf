// Lifecycle of the monitor built directly: Init results and clean-up, listeners, Start and
// Stop, the worker thread's subscriptions and first recheck, Enable.
#include <gtest/gtest.h>

#include "malware_monitor/task_ids.h"
#include "malware_monitor/testing/threat_builders.h"
#include "module/testing/task_builders.h"
#include "monitor_harness.h"

namespace monitor_testing {
namespace {

using namespace fake_plugin_names;
using testing_records::MakeTaskReference;

// One row per withheld plug-in: the name the fake manager reports missing, the Init result
// expected, and the level and text of the log line Init must write.
struct InitCase
{
    const wchar_t* missing;
    uint32_t result;
    LogLevel level;
    const wchar_t* message;
};

class InitResults : public MonitorTest, public ::testing::WithParamInterface<InitCase>
{
};

// A list and Enabled=true are seeded before Init, so after a failure the test can show that those
// stored values were left as they were.
TEST_P(InitResults, ResultLogLineAndNothingHeldOrOverwrittenAfterAFailure)
{
    const InitCase& c = GetParam();
    SeedList({{L"C:\\kept.exe", L"Kept"}});
    SeedEnabled(true);
    host.manager.SetMissing(c.missing, true);

    // kQuietPoll keeps the worker from waking on its own timer.
    monitor = std::make_unique<MalwareMonitorAL>(kQuietPoll);
    EXPECT_EQ(monitor->Init(&host.host), c.result);
    EXPECT_TRUE(recorder.Contains(c.level, L"MalwareMonitorAL::Init", c.message));
    // A zero result (update or telemetry missing) only checks the warning line; TearDown then does
    // the UnInit.
    if (c.result != 0)
    {
        // The failed Init ran UnInit and with it Stop: the stored values must survive that save.
        EXPECT_EQ(host.manager.Outstanding(), 0);
        EXPECT_TRUE(host.settings.Commits().empty());
        EXPECT_EQ(StoredObjects(host), std::vector<std::wstring>{L"C:\\kept.exe"});
        EXPECT_EQ(*host.settings.Stored(kNode, L"/Enabled"), Json::Value(true));
        // Reset here so TearDown does not run UnInit a second time on a monitor whose failed Init
        // already ran it.
        monitor.reset();
    }
}

// The settings, on-demand and on-access plug-ins are required: Init fails with 5002 and logs an
// error. Update and telemetry are optional: Init returns 0 and logs a warning.
INSTANTIATE_TEST_SUITE_P(
    Monitor, InitResults,
    ::testing::Values(InitCase{kSettings, 5002, LogLevel::Error, L"cannot get settings plugin"},
                      InitCase{kOnDemand, 5002, LogLevel::Error, L"cannot get ondemand plugin"},
                      InitCase{kOnAccess, 5002, LogLevel::Error, L"cannot get onaccess plugin"},
                      InitCase{kUpdate, 0, LogLevel::Warning, L"Update plugin not loaded"},
                      InitCase{kTelemetry, 0, LogLevel::Warning, L"Cannot load Telemetry plugin"}));

TEST_F(MonitorTest, WithoutUpdaterTheWorkerSubscribesToTheScannersOnly)
{
    SeedEnabled(true);
    host.manager.SetMissing(kUpdate, true);
    monitor = std::make_unique<MalwareMonitorAL>(kQuietPoll);
    ASSERT_EQ(monitor->Init(&host.host), 0u);
    ASSERT_EQ(monitor->Start(), 0u);
    // Waits for both scanner subscriptions. Stop then joins the worker, so an empty updater
    // SubscribeCalls proves the worker never tried to subscribe to it.
    ASSERT_TRUE(WaitFor([this] {
        return host.onAccess.Subscribers().Count() == 1 && host.onDemand.Subscribers().Count() == 1;
    }));
    monitor->Stop();
    EXPECT_TRUE(host.updater.Subscribers().SubscribeCalls().empty());
}

TEST_F(MonitorTest, ListenerRegistrationResults)
{
    InitAndStart();
    RecordingListener other;
    // A null listener gives 87 on both calls. A duplicate registration, or unregistering a
    // listener not held, gives 1627, including the second unregister of other after its successful
    // removal.
    EXPECT_EQ(monitor->RegisterListener(nullptr, 0, 0), 87u);
    EXPECT_EQ(monitor->RegisterListener(&listener, 0, 0), 1627u) << "already registered by the fixture";
    EXPECT_EQ(monitor->UnregisterListener(nullptr, 0, 0), 87u);
    EXPECT_EQ(monitor->UnregisterListener(&other, 0, 0), 1627u);
    EXPECT_EQ(monitor->RegisterListener(&other, 0, 0), 0u);
    EXPECT_EQ(monitor->UnregisterListener(&other, 0, 0), 0u);
    EXPECT_EQ(monitor->UnregisterListener(&other, 0, 0), 1627u);
}

TEST_F(MonitorTest, StartDisabledRunsNoThreadButReportsTheState)
{
    // Enabled is not seeded, so the monitor starts disabled. Start still sends one telemetry
    // notification, with "off" as the new value and "<N/A>" as the old.
    InitAndStart();
    const auto notifications = host.telemetry.Notifications();
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].filterValue["new_value"].asString(), "off");
    EXPECT_EQ(notifications[0].extraData["old_value"].asString(), "<N/A>");
    monitor->Stop(); // joins any thread, so a started one would have subscribed by now
    EXPECT_TRUE(host.onAccess.Subscribers().SubscribeCalls().empty());
    EXPECT_TRUE(host.onDemand.Subscribers().SubscribeCalls().empty());
}

TEST_F(MonitorTest, StopReturnsAfterTheWorkerUnsubscribedAndASecondStopSavesNothing)
{
    SeedEnabled(true);
    InitAndStart();
    // The 3000 ms bound is far below kQuietPoll (600000 ms), so only the stop event can have ended
    // the worker's wait.
    const DWORD before = ::GetTickCount();
    monitor->Stop();
    EXPECT_LT(::GetTickCount() - before, 3000u) << "the stop event ends the wait at once";
    EXPECT_TRUE(WorkerUnsubscribedEverywhere());
    EXPECT_EQ(host.onAccess.Subscribers().UnsubscribeCalls().size(), 1u);
    EXPECT_EQ(host.onDemand.Subscribers().UnsubscribeCalls().size(), 1u);
    EXPECT_EQ(host.updater.Subscribers().UnsubscribeCalls().size(), 1u);
    EXPECT_TRUE(host.onDemand.Lookups().empty()) << "no recheck decision after the stop event";
    EXPECT_TRUE(recorder.Contains(LogLevel::Debug, L"MalwareMonitorAL::MonitorThread", L"MonitorThread ended!"));

    // The first Stop saves once; a second Stop must add no commit.
    const size_t commits = CommitCount();
    EXPECT_EQ(commits, 1u);
    monitor->Stop();
    EXPECT_EQ(CommitCount(), commits);
}

TEST_F(MonitorTest, EnableFalseOnARunningMonitorReportsSavesJoinsAndDeletesTheSilentTask)
{
    SeedEnabled(true);
    InitAndStart();
    const size_t notificationsBefore = host.telemetry.Notifications().size();

    EXPECT_EQ(monitor->Enable(false), 0u);
    EXPECT_TRUE(WorkerUnsubscribedEverywhere()) << "Enable returns after the join";
    const auto notifications = host.telemetry.Notifications();
    ASSERT_EQ(notifications.size(), notificationsBefore + 1);
    EXPECT_EQ(notifications.back().filterValue["new_value"].asString(), "off");
    EXPECT_EQ(notifications.back().extraData["old_value"].asString(), "on");
    EXPECT_EQ(*host.settings.Stored(kNode, L"/Enabled"), Json::Value(false));
    // Disabling a running monitor deletes the silent task once, with an empty sid.
    const auto deletes = host.onDemand.Deletes();
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_TRUE(deletes[0].sid.empty());
    EXPECT_EQ(deletes[0].id, SILENT_TASK_ID);

    // The same state again changes nothing.
    const size_t commits = CommitCount();
    EXPECT_EQ(monitor->Enable(false), 0u);
    EXPECT_EQ(CommitCount(), commits);
    EXPECT_EQ(host.telemetry.Notifications().size(), notificationsBefore + 1);
}

TEST_F(MonitorTest, DestroyingARunningMonitorJoinsItsThreadFirst)
{
    SeedEnabled(true);
    InitAndStart();
    // No Stop is called: the destructor alone must leave every subscription removed, and TearDown
    // then finds no monitor.
    monitor.reset();
    EXPECT_TRUE(WorkerUnsubscribedEverywhere());
}

TEST_F(MonitorTest, TheWorkersFirstPassAsksForARecheckEvenWhenNoneIsDue)
{
    TempFolder folder;
    const std::wstring present = folder.MakeFile(L"present.exe");
    SeedList({{present, L"T"}});
    SeedEnabled(true);
    // A 50 ms poll makes the worker run decision passes often.
    InitAndStart(50);

    // A full scan finding the same file clears the list-changed flag; the first decision
    // consumes the signatures flag. From then on no recheck is due.
    ASSERT_TRUE(FinishFullScan({{present, L"T"}}));
    // The first call may consume a pending flag and still answer true. The loop holds only once a
    // call made right after another reports that no recheck is due.
    ASSERT_TRUE(WaitFor([this] {
        monitor->CanStartRecheck();
        return !monitor->CanStartRecheck();
    }));

    // Disabling and enabling again starts a new worker, whose first pass must still ask for a
    // recheck.
    ASSERT_EQ(monitor->Enable(false), 0u);
    // Cleared so the log checks below see only the new worker's pass.
    recorder.Clear();
    const size_t lookups = host.onDemand.Lookups().size();
    ASSERT_EQ(monitor->Enable(true), 0u);
    // No full-scan task exists, so StartRecheck looks it up and declines.
    EXPECT_TRUE(WaitFor([&] { return host.onDemand.Lookups().size() > lookups; }));
    EXPECT_TRUE(recorder.Contains(LogLevel::Error, L"MalwareMonitorAL::StartRecheck", L"fullscan task not found"));
    // None of the usual reasons was logged, so the recheck came from the first-pass rule and not
    // from a due flag.
    for (const wchar_t* reason : {L"Exclusions changed", L"List was changed", L"Signatures changed", L"Files were deleted"})
        EXPECT_FALSE(recorder.Contains(LogLevel::Debug, L"MalwareMonitorAL::CanStartRecheck", reason)) << reason;
}

} // namespace
} // namespace monitor_testing
