// The recheck decision looks at the listed files without holding up the scanners: while its
// probes are slow, detections still return at once, and an update that arrives meanwhile is
// not lost. The monitor's PathFileExistsW import answers from a simulated file system.
#include <gtest/gtest.h>

#include <atomic>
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

constexpr size_t kListed = 2000;
constexpr DWORD kSlowProbeMs = 50;
constexpr DWORD kQuickMs = 100;

std::wstring ListedPath(size_t n)
{
    return L"C:\\listed\\file_" + std::to_wstring(n) + L".exe";
}

// A monitor past its first full scan over kListed files that all exist, with the signatures
// flag consumed: no recheck is due until something changes.
class SlowProbes : public MonitorTest
{
protected:
    void SetUp() override
    {
        MonitorTest::SetUp();
        ASSERT_GE(redirect.RedirectedCount(), 1) << "the monitor's PathFileExistsW import is not redirected";
        for (size_t i = 0; i < kListed; ++i)
        {
            listed.emplace_back(ListedPath(i), L"Trojan.Listed");
            files.Add(ListedPath(i));
        }
        SeedList(listed);
        SeedEnabled(true);
        host.onDemand.AddTask(testing_records::MakeConfiguredTaskRecord(FULLSCAN_TASK_ID));
        InitAndStart();
        ASSERT_TRUE(FinishFullScan(listed));
        monitor->CanStartRecheck();
        ASSERT_FALSE(monitor->CanStartRecheck());
    }

    void TearDown() override
    {
        files.SetProbeDelay(0);
        files.OnProbe(nullptr);
        MonitorTest::TearDown();
    }

    // Runs the decision on its own thread with every probe slow; returns once it probes.
    std::unique_ptr<CallOnThread> DecideWithSlowProbes(std::function<void()> decision)
    {
        const size_t before = files.Probes();
        HANDLE signal = probing.Get();
        files.OnProbe([before, signal](size_t number) {
            if (number > before)
                ::SetEvent(signal);
        });
        files.SetProbeDelay(kSlowProbeMs);
        auto call = std::make_unique<CallOnThread>(std::move(decision));
        EXPECT_EQ(::WaitForSingleObject(signal, TestTimeoutMs(5000)), WAIT_OBJECT_0);
        return call;
    }

    // The probes go fast again so the decision ends; a test that found a fault does not wait 100 s.
    void FinishQuickly(std::unique_ptr<CallOnThread>& decision)
    {
        files.SetProbeDelay(0);
        EXPECT_TRUE(decision->ReturnedWithin(TestTimeoutMs(10000)));
        decision.reset();
    }

    UniqueKernelHandle probing{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    SimulatedFiles files;
    FileProbeRedirect redirect{::GetModuleHandleW(nullptr), files};
    std::vector<ItemSpec> listed;
};

struct DecisionCase
{
    const char* what;
    bool startRecheck; // else CanStartRecheck
    bool lastFileGone;
};

class RecheckDecisionProbes : public SlowProbes, public ::testing::WithParamInterface<DecisionCase>
{
};

TEST_P(RecheckDecisionProbes, DetectionsReturnWhileTheListedFilesAreProbed)
{
    const DecisionCase& c = GetParam();
    if (c.lastFileGone)
        files.Remove(ListedPath(kListed - 1));

    std::atomic<bool> due{false};
    std::atomic<uint32_t> started{~0u};
    auto decision = DecideWithSlowProbes([&] {
        if (c.startRecheck)
            started = monitor->StartRecheck();
        else
            due = monitor->CanStartRecheck();
    });

    const auto duplicate = MakeOnAccessThreat({ListedPath(7).c_str(), L"Trojan.Listed"});
    const auto fresh = MakeOnAccessThreat({L"C:\\fresh\\new.exe", L"Trojan.New"});
    for (const auto* threat : {&duplicate, &fresh})
    {
        CallOnThread scanner([this, threat] { monitor->OnVirusFound(*threat, 0); });
        const bool quick = scanner.ReturnedWithin(TestTimeoutMs(kQuickMs));
        EXPECT_TRUE(quick) << c.what << ": " << (threat == &fresh ? "new item" : "duplicate") << " waited for the probes";
        if (!quick)
            files.SetProbeDelay(0); // the decision ends in seconds instead of minutes, and the scanner with it
    }
    FinishQuickly(decision);

    EXPECT_TRUE(StoredObjects(host).back() == L"C:\\fresh\\new.exe");
    if (c.startRecheck)
    {
        EXPECT_EQ(started.load(), 0u);
        const auto creates = host.onDemand.Creates();
        ASSERT_EQ(creates.size(), 1u);
        EXPECT_EQ(creates[0].record.scanTargets.size(), c.lastFileGone ? kListed - 1 : kListed);
    }
    else
    {
        EXPECT_EQ(due.load(), c.lastFileGone);
        EXPECT_EQ(recorder.Contains(LogLevel::Debug, L"MalwareMonitorAL::CanStartRecheck", L"Files were deleted"),
                  c.lastFileGone);
    }
}

INSTANTIATE_TEST_SUITE_P(Monitor, RecheckDecisionProbes,
                         ::testing::Values(DecisionCase{"CanStartRecheck, all present", false, false},
                                           DecisionCase{"CanStartRecheck, last file gone", false, true},
                                           DecisionCase{"StartRecheck, last file gone", true, true}));

TEST_F(SlowProbes, AnUpdateArrivingWhileTheFilesAreProbedMakesTheNextDecisionDue)
{
    std::atomic<bool> due{true};
    auto decision = DecideWithSlowProbes([&] { due = monitor->CanStartRecheck(); });
    ASSERT_TRUE(host.updater.DeliverComponentUpdated(L"Antivirus"));
    FinishQuickly(decision);
    EXPECT_FALSE(due.load()) << "the update came after the decision had looked at the signatures";

    recorder.Clear();
    EXPECT_TRUE(monitor->CanStartRecheck());
    EXPECT_TRUE(recorder.Contains(LogLevel::Debug, L"MalwareMonitorAL::CanStartRecheck", L"Signatures changed"));
}

} // namespace
} // namespace monitor_testing
