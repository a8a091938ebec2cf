// Collections of another module reach the SDK's templates inside host records: the on-demand
// plug-in passes an ObjectSummary whose status-count map it built itself. Copies from (and into)
// such an instance must go through its slots alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "module/host/scan_summary.h"
#include "sdk/qv_list.h"
#include "sdk/qv_map.h"
#include "sdk_collections/collection_walk.h"
#include "sdk_collections/foreign_collections.h"

namespace {

using qv::cvsdk::FileScan::IOnDemand;
using sdk_collections_test::ForeignCalls;
using sdk_collections_test::ForeignList;
using sdk_collections_test::ForeignMap;
using sdk_collections_test::Walk;

using Status = IOnDemand::Threat::Status;
using ObjectType = IOnDemand::Threat::ObjectType;
using ObjectSummary = IOnDemand::ScanSummary::ObjectSummary;
using CountMap = qv::Map<Status, uint64_t>;
using SummaryMap = qv::Map<ObjectType, ObjectSummary>;
using Counts = std::vector<std::pair<Status, uint64_t>>;
using ValueList = qv::List<int64_t>;

// The host's ObjectSummary: the module's fields, the host's own map.
struct HostObjectSummary
{
    // The record's map reports into the same ForeignCalls as the fixture, so its enumerators and
    // writes are counted too.
    explicit HostObjectSummary(ForeignCalls& calls) : statusCounts(calls) {}

    uint64_t counter1 = 0;
    uint64_t counter2 = 0;
    uint64_t counter3 = 0;
    ForeignMap<Status, uint64_t> statusCounts;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(HostObjectSummary, statusCounts) == offsetof(ObjectSummary, statusCounts),
              "the host's map sits where the module declares its own");
#pragma GCC diagnostic pop

// How the module sees the host's record and collections.
ObjectSummary& AsDeclared(HostObjectSummary& record) { return reinterpret_cast<ObjectSummary&>(record); }
// After this cast, the module's template code runs on the host object. Since its link words hold
// kNotAPointer, only the virtual slots give meaningful results.
CountMap& AsDeclared(ForeignMap<Status, uint64_t>& map) { return reinterpret_cast<CountMap&>(map); }
ValueList& AsDeclared(ForeignList<int64_t>& list) { return reinterpret_cast<ValueList&>(list); }

Counts SortedContents(const qv::IMap<Status, uint64_t>& map)
{
    // Sorting makes the comparison independent of either map's enumeration order.
    Counts seen = Walk(map);
    std::sort(seen.begin(), seen.end());
    return seen;
}

// These are already in sorted order, so they compare directly with SortedContents.
const Counts kHostCounts = {{Status(1), 5}, {Status(4), 7}};

class ForeignCollection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const auto& [status, count] : kHostCounts)
            hostCounts.Insert(status, count);
        for (int64_t value : {11, -3, 7})
            hostValues.PushBack(value);
        // Filling the collections counted as writes. The count is reset so each test sees only the
        // writes it caused.
        calls.writes = 0;
    }

    // Every enumerator taken from a host collection must have been released by the end of each
    // test.
    void TearDown() override { EXPECT_EQ(calls.enumeratorsOut, 0) << "an enumerator of the host was not released"; }

    ForeignCalls calls;
    ForeignMap<Status, uint64_t> hostCounts{calls};
    ForeignList<int64_t> hostValues{calls};
};

TEST_F(ForeignCollection, MapIsCopiedAndAssignedFromItsSlots)
{
    const CountMap copy(AsDeclared(hostCounts));
    EXPECT_EQ(SortedContents(copy), kHostCounts);

    CountMap assigned;
    assigned.Insert(Status(9), 1);
    // assigned held Status(9) before this. Ending up equal to kHostCounts shows that assignment
    // replaces the old contents rather than merging.
    assigned = AsDeclared(hostCounts);
    EXPECT_EQ(SortedContents(assigned), kHostCounts);
    // Only Insert, PushBack, PushFront and Clear count as writes. A count of 0 shows that the copy
    // only read from the source.
    EXPECT_EQ(calls.writes, 0) << "the source was changed";
}

TEST_F(ForeignCollection, ListIsCopiedAndAssignedFromItsSlots)
{
    const std::vector<int64_t> expected = {11, -3, 7};
    const ValueList copy(AsDeclared(hostValues));
    EXPECT_EQ(Walk(copy), expected);

    ValueList assigned;
    assigned.PushBack(99);
    assigned = AsDeclared(hostValues);
    EXPECT_EQ(Walk(assigned), expected);
    EXPECT_EQ(calls.writes, 0) << "the source was changed";
}

TEST_F(ForeignCollection, AssignmentIntoAHostInstanceGoesThroughItsSlots)
{
    CountMap counts;
    counts.Insert(Status(2), 40);
    // SetUp left Status(1) and Status(4) in the host map. ForeignMap's Remove slots only answer
    // ERROR_CALL_NOT_IMPLEMENTED, so their absence shows that Clear was used before the new entry
    // was inserted.
    AsDeclared(hostCounts) = counts;
    EXPECT_EQ(hostCounts.Entries(), Counts({{Status(2), 40}}));

    ValueList values;
    values.PushBack(5);
    AsDeclared(hostValues) = values;
    EXPECT_EQ(hostValues.Items(), std::vector<int64_t>({5}));
}

// The road the on-demand plug-in takes: Insert of a record it built into the module's summary map.
TEST_F(ForeignCollection, HostSummaryInsertedIntoTheModulesMapIsDeepCopied)
{
    HostObjectSummary record(calls);
    record.counter1 = 1;
    record.counter2 = 2;
    record.counter3 = 3;
    for (const auto& [status, count] : kHostCounts)
        record.statusCounts.Insert(status, count);

    SummaryMap summaries;
    qv::IMap<ObjectType, ObjectSummary>& slots = summaries;
    ASSERT_EQ(slots.Insert(ObjectType(2), AsDeclared(record)), 0u);
    // The stored summary must still hold the counts after this, which shows it owns its own
    // entries rather than pointing into the host's map.
    record.statusCounts.Clear(); // the host may reuse its record at once

    const ObjectSummary* stored = slots.Find(ObjectType(2));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->counter1, 1u);
    EXPECT_EQ(stored->counter2, 2u);
    EXPECT_EQ(stored->counter3, 3u);
    EXPECT_EQ(SortedContents(stored->statusCounts), kHostCounts);
}

// And back: Get into a record the host passes as destination.
TEST_F(ForeignCollection, SummaryReadIntoAHostRecordIsWrittenThroughItsSlots)
{
    ObjectSummary ours;
    ours.counter2 = 8;
    ours.statusCounts.Insert(Status(3), 9);
    SummaryMap summaries;
    summaries.Insert(ObjectType(1), ours);

    HostObjectSummary record(calls);
    // This prior entry must disappear, so Get has to clear the host's map through its slots before
    // writing Status(3).
    record.statusCounts.Insert(Status(1), 5);
    const qv::IMap<ObjectType, ObjectSummary>& slots = summaries;
    ASSERT_EQ(slots.Get(ObjectType(1), AsDeclared(record)), 0u);
    EXPECT_EQ(record.counter2, 8u);
    EXPECT_EQ(record.statusCounts.Entries(), Counts({{Status(3), 9}}));
}

} // namespace
