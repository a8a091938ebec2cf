// The turn of the saves is given back whatever the save does: a save that throws must not stop
// every later one.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>

#include "host_simulation/test_timeouts.h"
#include "malware_monitor/group_commit.h"
#include "sdk/unique_handle.h"

namespace {

TEST(GroupCommit, ASaveThatThrowsGivesTheTurnBack)
{
    auto commit = std::make_shared<GroupCommit>();
    const uint64_t first = commit->Request();
    EXPECT_THROW(commit->Await(first, []() -> uint64_t { throw std::runtime_error("store gone"); }), std::runtime_error);

    auto saved = std::make_shared<UniqueKernelHandle>(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread next([commit, saved] {
        commit->Await(commit->Request(), [&] {
            ::SetEvent(saved->Get());
            return commit->LastRequest();
        });
    });
    const bool ran = ::WaitForSingleObject(saved->Get(), TestTimeoutMs(5000)) == WAIT_OBJECT_0;
    EXPECT_TRUE(ran) << "the next save never got the turn";
    if (ran)
        next.join();
    else
        next.detach(); // blocked for good; the shared state outlives it
}

} // namespace
