// The worker thread meets an allocation failure in its recheck decision: it reports the failure
// and goes on with its passes, instead of ending the host process.
#include <gtest/gtest.h>

#include "module/testing/injected_failures.h"
#include "monitor_harness.h"

namespace monitor_testing {
namespace {

using namespace fake_plugin_names;

constexpr DWORD kQuickPoll = 20;

TEST_F(MonitorTest, WorkerReportsAFailedRecheckDecisionAndGoesOn)
{
    // The test program holds the monitor, so its own malloc is the monitor's.
    InjectedFailures failures(::GetModuleHandleW(nullptr));
    ASSERT_TRUE(failures.CanFailAllocations());
    FakeComponentExclusions& exclusions = host.exclusions.Component(kOnDemand);
    exclusions.SetActive({{0, L"C:\\excluded"}}); // a re-read copies it: an allocation
    SeedEnabled(true);
    InitAndStart(kQuickPoll);
    const DWORD worker = host.onAccess.Subscribers().SubscribeCalls().at(0).thread;
    const int readsBefore = exclusions.Reads();

    failures.FailAllocationOn(worker);
    ASSERT_TRUE(host.exclusions.DeliverUpdate(kOnDemand, qv::Product::ExclusionsUpdate()));
    ASSERT_TRUE(WaitFor([&] { return failures.Injected() == 1; })) << "the worker did not re-read the exclusions";
    EXPECT_TRUE(WaitFor([&] {
        return recorder.Contains(LogLevel::Error, L"MalwareMonitorAL::MonitorThread",
                                 L"Exception stopped at the module boundary: std::bad_alloc [result = 8]");
    }));

    ASSERT_TRUE(host.exclusions.DeliverUpdate(kOnDemand, qv::Product::ExclusionsUpdate()));
    EXPECT_TRUE(WaitFor([&] { return exclusions.Reads() >= readsBefore + 2; })) << "the worker stopped its passes";
    monitor->Stop();
    EXPECT_TRUE(WorkerUnsubscribedEverywhere());
}

} // namespace
} // namespace monitor_testing
