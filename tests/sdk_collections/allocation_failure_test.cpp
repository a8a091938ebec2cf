// A plug-in fills or reads the module's collections through their slots, which must not throw
// into it: when memory runs out they answer ERROR_NOT_ENOUGH_MEMORY (or a null enumerator)
// and leave the collection as it was.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>

#include "module/host/scan_summary.h"
#include "module/testing/injected_failures.h"
#include "sdk/qv_list.h"
#include "sdk/qv_map.h"

namespace {

using qv::cvsdk::FileScan::IOnDemand;
using Status = IOnDemand::Threat::Status;
using ObjectType = IOnDemand::Threat::ObjectType;
using ObjectSummary = IOnDemand::ScanSummary::ObjectSummary;

class CollectionAllocationFailure : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(failures.CanFailAllocations()); }

    // The collections are compiled into the test program: its malloc is theirs.
    InjectedFailures failures{::GetModuleHandleW(nullptr)};
};

TEST_F(CollectionAllocationFailure, MapSlotsAnswerACodeAndChangeNothing)
{
    qv::Map<Status, uint64_t> map;
    qv::IMap<Status, uint64_t>& slots = map;
    ASSERT_EQ(slots.Insert(Status(1), 5), 0u); // the table exists: the next insert allocates its node only

    failures.FailAllocation();
    const uint32_t inserted = slots.Insert(Status(2), 6);
    failures.FailAllocation();
    qv::IConstEnum<Status, uint64_t>* constEnum = slots.GetConstEnum();
    failures.FailAllocation();
    qv::IEnum<Status, uint64_t>* writableEnum = slots.GetEnum();
    failures.Disarm();

    EXPECT_EQ(failures.Injected(), 3);
    EXPECT_EQ(inserted, static_cast<uint32_t>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(constEnum, nullptr);
    EXPECT_EQ(writableEnum, nullptr);
    EXPECT_EQ(slots.Count(), 1u);
    EXPECT_EQ(slots.Find(Status(2)), nullptr);
    EXPECT_EQ(slots.Insert(Status(2), 6), 0u) << "the map is still usable";
}

TEST_F(CollectionAllocationFailure, ValueCopiedOutOfAMapAnswersACode)
{
    ObjectSummary summary;
    summary.statusCounts.Insert(Status(3), 9);
    qv::Map<ObjectType, ObjectSummary> summaries;
    ASSERT_EQ(summaries.Insert(ObjectType(1), summary), 0u);

    ObjectSummary destination;
    const qv::IMap<ObjectType, ObjectSummary>& slots = summaries;
    failures.FailAllocation(); // the copy of the nested map
    const uint32_t result = slots.Get(ObjectType(1), destination);
    failures.Disarm();
    EXPECT_EQ(result, static_cast<uint32_t>(ERROR_NOT_ENOUGH_MEMORY));
}

TEST_F(CollectionAllocationFailure, ListSlotsAnswerACodeAndChangeNothing)
{
    qv::List<int64_t> list;
    qv::IList<int64_t>& slots = list;
    ASSERT_EQ(slots.PushBack(1), 0u);

    failures.FailAllocation();
    const uint32_t pushedBack = slots.PushBack(2);
    failures.FailAllocation();
    const uint32_t pushedFront = slots.PushFront(0);
    failures.FailAllocation();
    qv::IConstListEnum<int64_t>* constEnum = slots.GetConstEnum();
    failures.FailAllocation();
    qv::IListEnum<int64_t>* writableEnum = slots.GetEnum();
    failures.Disarm();

    EXPECT_EQ(pushedBack, static_cast<uint32_t>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(pushedFront, static_cast<uint32_t>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(constEnum, nullptr);
    EXPECT_EQ(writableEnum, nullptr);
    EXPECT_EQ(slots.Count(), 1);
    ASSERT_NE(slots.Back(), nullptr);
    EXPECT_EQ(*slots.Back(), 1);
}

} // namespace
