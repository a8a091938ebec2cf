// The worker's subscriptions to the scanners and the updater: a failed one is reported naming the
// plug-in and tried again on the worker's next pass, and only what was subscribed is unsubscribed.
#include <gtest/gtest.h>

#include "host_simulation/host_faults.h"
#include "monitor_harness.h"

namespace monitor_testing {
namespace {

using namespace fake_plugin_names;

// Poll interval handed to InitAndStart. It is kept short so the worker's next pass, where a failed
// subscribe is tried again, comes while InitAndStart is still waiting.
constexpr DWORD kQuickPoll = 20;
// Scope the worker logs its subscription warnings under; recorder.Contains must match it exactly.
constexpr const wchar_t* kThreadScope = L"MalwareMonitorAL::MonitorThread";

// One row per plug-in: the host call failed on subscribing, the call counted or failed on
// unsubscribing, and the plug-in name the warning text must carry. The name also becomes the
// test's suffix through the instantiation lambda.
struct SubscriptionCase
{
    const char* name;
    HostCallId subscribe;
    HostCallId unsubscribe;
    const wchar_t* plugin;
};

class Subscriptions : public MonitorTest, public ::testing::WithParamInterface<SubscriptionCase>
{
protected:
    // Each test body's HostFaults lives on its stack and is destroyed when the body returns, so
    // the host is cut loose from it before the base teardown runs.
    void TearDown() override
    {
        host.AttachFaults(nullptr);
        MonitorTest::TearDown();
    }
};

TEST_P(Subscriptions, AFailedSubscribeIsReportedAndTriedAgainOnTheNextPass)
{
    HostFaults faults(FaultPlan{PlannedFault{GetParam().subscribe, 1, FaultMode::Error, 0, 0}});
    host.AttachFaults(&faults);
    SeedEnabled(true);
    InitAndStart(kQuickPoll); // waits until every subscription is there
    // Two calls: the one the plan failed and the retry on a later pass, which succeeded since
    // InitAndStart returned.
    EXPECT_EQ(faults.Calls(GetParam().subscribe), 2);
    EXPECT_TRUE(recorder.Contains(LogLevel::Warning, kThreadScope,
                                  std::wstring(L"Subscribe to ") + GetParam().plugin + L" failed [err = 1359]"));
    monitor->Stop();
    EXPECT_TRUE(WorkerUnsubscribedEverywhere());
    // One unsubscribe despite two subscribe attempts: only the subscription that took hold is
    // undone.
    EXPECT_EQ(faults.Calls(GetParam().unsubscribe), 1);
}

TEST_P(Subscriptions, AFailedUnsubscribeIsReported)
{
    HostFaults faults(FaultPlan{PlannedFault{GetParam().unsubscribe, 1, FaultMode::Error, 0, 0}});
    host.AttachFaults(&faults);
    SeedEnabled(true);
    InitAndStart();
    // The worker unsubscribes during Stop, so the warning can only be looked for after Stop
    // returns.
    monitor->Stop();
    EXPECT_TRUE(recorder.Contains(LogLevel::Warning, kThreadScope,
                                  std::wstring(L"Unsubscribe from ") + GetParam().plugin + L" failed [err = 1359]"));
}

TEST_F(MonitorTest, WhatNeverSubscribedIsNotUnsubscribed)
{
    HostFaults faults(FaultPlan{PlannedFault{HostCallId::UpdateSubscribe, 1, FaultMode::Error, 0, 0}});
    host.AttachFaults(&faults);
    SeedEnabled(true);
    monitor = std::make_unique<MalwareMonitorAL>(kQuietPoll); // no pass: no second try
    ASSERT_EQ(monitor->Init(&host.host), 0u);
    ASSERT_EQ(monitor->Start(), 0u);
    // Waits only for the two scanners. The updater's subscription failed and, with no pass to
    // retry it, never arrives, so a wait for every subscription would not end.
    ASSERT_TRUE(
        WaitFor([&] { return host.onAccess.Subscribers().Count() == 1 && host.onDemand.Subscribers().Count() == 1; }));
    monitor->Stop();
    EXPECT_EQ(faults.Calls(HostCallId::UpdateUnsubscribe), 0);
    // The scanners subscribed normally and are unsubscribed once each as usual.
    EXPECT_EQ(faults.Calls(HostCallId::OnAccessUnsubscribe), 1);
    // This test runs on MonitorTest, not Subscriptions, so the TearDown that detaches the faults
    // does not run for it.
    host.AttachFaults(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Worker, Subscriptions,
                         ::testing::Values(SubscriptionCase{"OnAccess", HostCallId::OnAccessSubscribe,
                                                            HostCallId::OnAccessUnsubscribe, kOnAccess},
                                           SubscriptionCase{"OnDemand", HostCallId::OnDemandSubscribe,
                                                            HostCallId::OnDemandUnsubscribe, kOnDemand},
                                           SubscriptionCase{"Update", HostCallId::UpdateSubscribe,
                                                            HostCallId::UpdateUnsubscribe, kUpdate}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace monitor_testing
