// Listeners are the host's code, called with no lock of the monitor held: they may call the
// monitor back from inside OnStatusChanged, and the scanners do not wait for them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "host_simulation/test_timeouts.h"
#include "malware_monitor/task_ids.h"
#include "malware_monitor/testing/threat_builders.h"
#include "module/host/task_state.h"
#include "module/testing/task_builders.h"
#include "monitor_harness.h"

namespace monitor_testing {
namespace {

using qv::cvsdk::FileScan::IOnDemand;
using testing_records::MakeTaskReference;

// Far below the fake host's own delivery timeout, which is how long a deadlock with it lasts.
DWORD ReturnBound() { return TestTimeoutMs(5000); }

// Runs an action from inside its first status, on the delivering thread, and times it.
class CallingBackListener final : public MalwareStatusListener
{
public:
    int OnStatusChanged(const MalwareStatus& status) override
    {
        ++calls;
        totals.push_back(status.totalDetectionCount);
        if (action && calls == 1)
        {
            const auto start = std::chrono::steady_clock::now();
            results = action();
            slowestMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
        return 0;
    }

    std::function<std::vector<uint32_t>()> action;
    std::atomic<int> calls{0};
    std::vector<uint32_t> totals;
    std::vector<uint32_t> results;
    double slowestMs = 0;
};

class ListenerCallBackTest : public MonitorTest
{
protected:
    void SetUp() override
    {
        MonitorTest::SetUp();
        SeedEnabled(true);
        host.onDemand.AddTask(testing_records::MakeConfiguredTaskRecord(FULLSCAN_TASK_ID));
        InitAndStart();
        ASSERT_EQ(monitor->RegisterListener(&caller, 0, 0), 0u);
        ASSERT_EQ(monitor->RegisterListener(&later, 0, 0), 0u);
    }

    // `caller` acts inside this first status, delivered on the on-demand scanner's thread.
    void PublishTwice()
    {
        ASSERT_TRUE(FinishFullScan({{L"C:\\one.exe", L"T"}}));
        EXPECT_LT(caller.slowestMs, ReturnBound()) << "a call back waited for something the delivery holds";
        ASSERT_TRUE(FinishFullScan({{L"C:\\one.exe", L"T"}, {L"C:\\two.exe", L"T"}}));
    }

    CallingBackListener caller;   // registered after the harness's listener
    CallingBackListener later;    // registered after caller
    CallingBackListener newcomer; // not registered
};

using Ops = std::vector<uint32_t>;

TEST_F(ListenerCallBackTest, UnregisteringItselfEndsItsStatusesAndNoOneElses)
{
    caller.action = [this] { return Ops{monitor->UnregisterListener(&caller, 0, 0)}; };
    PublishTwice();
    EXPECT_EQ(caller.results, Ops{0});
    EXPECT_EQ(caller.totals, Ops{1});
    EXPECT_EQ(later.totals, (Ops{1, 2}));
    EXPECT_EQ(listener.Received().size(), 2u);
}

TEST_F(ListenerCallBackTest, UnregisteringALaterListenerKeepsTheStatusUnderWayFromIt)
{
    caller.action = [this] {
        return Ops{monitor->UnregisterListener(&later, 0, 0), monitor->UnregisterListener(&later, 0, 0)};
    };
    PublishTwice();
    EXPECT_EQ(caller.results, (Ops{0, ERROR_FUNCTION_FAILED}));
    EXPECT_TRUE(later.totals.empty()) << "called after its removal had returned";
    EXPECT_EQ(caller.totals, (Ops{1, 2}));
}

TEST_F(ListenerCallBackTest, RegisteringAnotherGivesItTheNextStatus)
{
    caller.action = [this] {
        return Ops{monitor->RegisterListener(&newcomer, 0, 0), monitor->RegisterListener(&later, 0, 0),
                   monitor->RegisterListener(nullptr, 0, 0)};
    };
    PublishTwice();
    EXPECT_EQ(caller.results, (Ops{0, ERROR_FUNCTION_FAILED, ERROR_INVALID_PARAMETER}));
    EXPECT_EQ(newcomer.totals, Ops{2});
    EXPECT_EQ(later.totals, (Ops{1, 2}));
}

TEST_F(ListenerCallBackTest, IsEnabledAndStartRecheckGiveTheirUsualAnswers)
{
    bool enabled = false;
    caller.action = [&] { return Ops{monitor->IsEnabled(&enabled), monitor->StartRecheck(), monitor->StartRecheck()}; };
    PublishTwice();
    EXPECT_EQ(caller.results, (Ops{0, 0, 21}));
    EXPECT_TRUE(enabled);
    EXPECT_EQ(host.onDemand.Creates().size(), 1u);
    EXPECT_EQ(host.onDemand.Starts().size(), 1u);
}

// The worker's last step, unsubscribing from the on-demand scanner, waits for the delivery that
// calls the listener (the fake host does as the real one): the listener must not wait for it.
TEST_F(ListenerCallBackTest, DisablingEndsTheWorkerOnceTheDeliveryIsOver)
{
    caller.action = [this] { return Ops{monitor->Enable(false)}; };
    ASSERT_TRUE(FinishFullScan({{L"C:\\one.exe", L"T"}}));
    EXPECT_EQ(caller.results, Ops{0});
    EXPECT_LT(caller.slowestMs, ReturnBound());
    EXPECT_TRUE(WaitFor([this] { return WorkerUnsubscribedEverywhere(); }, ReturnBound()));
    bool enabled = true;
    monitor->IsEnabled(&enabled);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(*host.settings.Stored(kNode, L"/Enabled"), Json::Value(false));

    // Enabled again from the host: the ended worker is joined and a new one subscribes.
    EXPECT_EQ(monitor->Enable(true), 0u);
    EXPECT_TRUE(WaitFor([this] { return WorkerSubscribed(); }, ReturnBound()));
}

TEST_F(ListenerCallBackTest, DisablingAndEnablingAgainLeavesOneWorkerSubscribed)
{
    caller.action = [this] { return Ops{monitor->Enable(false), monitor->Enable(true)}; };
    ASSERT_TRUE(FinishFullScan({{L"C:\\one.exe", L"T"}}));
    EXPECT_EQ(caller.results, (Ops{0, 0}));
    EXPECT_LT(caller.slowestMs, ReturnBound());
    // The worker left its session (unsubscribed) and started the next one.
    EXPECT_TRUE(WaitFor([this] { return host.onDemand.Subscribers().UnsubscribeCalls().size() == 1; }, ReturnBound()));
    EXPECT_TRUE(WaitFor([this] { return WorkerSubscribed(); }, ReturnBound()));
    EXPECT_EQ(host.onDemand.Subscribers().SubscribeCalls().size(), 2u);

    monitor->Stop();
    EXPECT_TRUE(WorkerUnsubscribedEverywhere()) << "Stop returns after the worker's last session";
}

TEST_F(ListenerCallBackTest, ScannersDoNotWaitForAListener)
{
    bool delivered = false;
    caller.action = [&] {
        testing_records::OnAccessSpec fresh, repeated;
        fresh.object = L"C:\\fresh.exe";
        fresh.threatName = L"T";
        repeated.object = L"C:\\ONE.exe";
        repeated.threatName = L"T";
        delivered = host.onAccess.DeliverVirusFound(testing_records::MakeOnAccessThreat(fresh)) &&
                    host.onAccess.DeliverVirusFound(testing_records::MakeOnAccessThreat(repeated));
        return Ops{};
    };
    ASSERT_TRUE(FinishFullScan({{L"C:\\one.exe", L"T"}}));
    EXPECT_TRUE(delivered);
    EXPECT_LT(caller.slowestMs, ReturnBound());
    EXPECT_EQ(StoredObjects(host), (std::vector<std::wstring>{L"C:\\one.exe", L"C:\\fresh.exe"}));
}

// While a listener holds the first status, a refresh on another thread returns at once and its
// status waits behind the first.
TEST_F(ListenerCallBackTest, ARefreshDoesNotWaitForAnotherThreadsListenersAndStatusesKeepTheirOrder)
{
    std::atomic<bool> inFirst{false};
    std::atomic<bool> releaseFirst{false};
    caller.action = [&] {
        inFirst = true;
        WaitFor([&] { return releaseFirst.load(); }, TestTimeoutMs(10000));
        return Ops{};
    };
    const auto full = MakeTaskReference(FULLSCAN_TASK_ID);
    IOnDemand::TaskCompletion finished;
    IOnDemand::TaskState state;
    state.completion = &finished;

    host.onDemand.SetResults(full, {testing_records::MakeThreat(L"C:\\one.exe", L"T")});
    std::thread first([&] { monitor->OnTaskStateChanged(full, state); });
    ASSERT_TRUE(WaitFor([&] { return inFirst.load(); }, ReturnBound()));

    host.onDemand.SetResults(full, {testing_records::MakeThreat(L"C:\\one.exe", L"T"),
                                    testing_records::MakeThreat(L"C:\\two.exe", L"T"),
                                    testing_records::MakeThreat(L"C:\\three.exe", L"T")});
    std::atomic<bool> secondReturned{false};
    std::thread second([&] {
        monitor->OnTaskStateChanged(full, state);
        secondReturned = true;
    });
    EXPECT_TRUE(WaitFor([&] { return secondReturned.load(); }, ReturnBound()));
    EXPECT_EQ(later.calls.load(), 0) << "the first status is still with the listener before it";
    releaseFirst = true;
    first.join();
    second.join();

    EXPECT_EQ(caller.totals, (Ops{1, 3}));
    EXPECT_EQ(later.totals, (Ops{1, 3}));
    ASSERT_EQ(listener.Received().size(), 2u);
    EXPECT_EQ(listener.Received()[1].items.size(), 3u);
}

} // namespace
} // namespace monitor_testing
