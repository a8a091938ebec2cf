/*
 * Exercises the Exclusions tracker against fake host objects. A fake component manager hands out a
 * fake exclusion manager under kManagerName, and each test seeds the on-access and on-demand
 * active lists, calls Init, then delivers or posts updates. It checks subscriptions, open, close
 * and grant counts, how often lists were read, and the merged snapshot from CopyActiveExclusions.
 * HaveExclusionsChanged is expected to read only after a delivered update. The threaded tests
 * check that reads, deliveries and copies do not block one another.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "host_simulation/fake_component_manager.h"
#include "host_simulation/fake_exclusion_manager.h"
#include "host_simulation/fake_plugin_host.h"
#include "host_simulation/test_timeouts.h"
#include "malware_monitor/exclusions.h"

namespace {

using qv::Product::ExclusionEntry;
using qv::Product::ExclusionList;
using qv::Product::ExclusionsUpdate;

using Sinks = FakeComponentExclusions::Sinks;

// Both the registration in the fixture and the tracker's constructor use this name, so Init finds
// the manager through the component manager; MissingManagerIsTolerated hides it under the same
// name.
constexpr const wchar_t* kManagerName = L"Exclusion.Manager";
const std::wstring kOnAccess = L"FileScan.OnAccess";
const std::wstring kOnDemand = L"FileScan.OnDemand";

// Builds an entry from a literal type and path so case tables stay one line per entry.
ExclusionEntry Entry(uint32_t type, const wchar_t* value) { return ExclusionEntry{type, qv::WString(value)}; }

// Turns a list into ordered pairs of type and std::wstring, which EXPECT_EQ can compare and print
// when a snapshot differs.
std::vector<std::pair<uint32_t, std::wstring>> Plain(const ExclusionList& list)
{
    std::vector<std::pair<uint32_t, std::wstring>> plain;
    for (const ExclusionEntry& entry : list)
        plain.emplace_back(entry.type, entry.value.c_str());
    return plain;
}

// Member order matters: components must be built before host, which keeps its address. The tracker
// is declared last, so it is destroyed before the fakes it may still point at.
class ExclusionsTest : public ::testing::Test
{
protected:
    // The manager is registered before any test calls Init, so the lookup by kManagerName succeeds
    // unless a test marks it missing.
    ExclusionsTest() { components.Add<qv::Product::IExclusionManager>(kManagerName, &manager); }

    // Copies the tracker's current merged list through the same call other code uses, so each test
    // sees what a caller would see.
    ExclusionList Snapshot()
    {
        ExclusionList snapshot;
        tracker.CopyActiveExclusions(snapshot);
        return snapshot;
    }

    // An empty update is enough, since the tests expect the tracker to reread the lists rather
    // than take entries from the update; the bool is whether the fake delivered it.
    bool Update(const std::wstring& component = kOnDemand)
    {
        return manager.DeliverUpdate(component, ExclusionsUpdate{});
    }

    // One question reads both sets, so a question after an update raises this sum by 2.
    int Reads() { return manager.Component(kOnAccess).Reads() + manager.Component(kOnDemand).Reads(); }

    FakeExclusionManager manager;
    FakeComponentManager components;
    FakePluginHost host{&components};
    Exclusions tracker{kManagerName};
};

TEST_F(ExclusionsTest, InitWatchesBothScannersAndTakesASnapshot)
{
    manager.Component(kOnDemand).SetActive({Entry(0, L"C:\\a"), Entry(1, L"*.log")});
    // With type 3 read as 0, c:\A matches C:\a from on-demand regardless of case, C:\b is new, and
    // C:\B repeats C:\b. The expected snapshot therefore has three entries, each spelled as first
    // seen.
    manager.Component(kOnAccess).SetActive({Entry(3, L"c:\\A"), Entry(3, L"C:\\b"), Entry(0, L"C:\\B")});

    EXPECT_EQ(tracker.Init(&host), 0u);

    for (const std::wstring& component : {kOnAccess, kOnDemand})
    {
        SCOPED_TRACE(std::string(component.begin(), component.end()));
        // Each set is opened once, subscribed once with the tracker itself as sink and zero
        // reserved arguments, and read once by Init.
        EXPECT_EQ(manager.Opens(component), 1);
        const auto calls = manager.Component(component).Subscribers().SubscribeCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].sink, &tracker);
        EXPECT_EQ(calls[0].reserved1, 0u);
        EXPECT_EQ(calls[0].reserved2, 0u);
        EXPECT_EQ(manager.Component(component).Reads(), 1);
    }
    // On-demand entries first, then the on-access ones that are new once type 3 reads as 0.
    EXPECT_EQ(Plain(Snapshot()), (std::vector<std::pair<uint32_t, std::wstring>>{
                                     {0, L"C:\\a"}, {1, L"*.log"}, {0, L"C:\\b"}}));
    // The read Init makes is the baseline, not a change.
    EXPECT_FALSE(tracker.HaveExclusionsChanged());
}

TEST_F(ExclusionsTest, UnInitUndoesEverything)
{
    manager.Component(kOnDemand).SetActive({Entry(0, L"C:\\a")});
    ASSERT_EQ(tracker.Init(&host), 0u);
    tracker.UnInit();

    for (const std::wstring& component : {kOnAccess, kOnDemand})
    {
        EXPECT_EQ(manager.Component(component).Subscribers().Count(), 0u);
        EXPECT_EQ(manager.Closes(component), 1);
    }
    // One Init is expected to take the manager from the component manager twice, and Outstanding
    // being 0 shows each grant was given back.
    EXPECT_EQ(components.Grants(kManagerName), 2);
    EXPECT_EQ(components.Outstanding(), 0);
    EXPECT_TRUE(Snapshot().empty());

    // No update reaches the tracker any more, and nothing is read.
    ASSERT_TRUE(Update());
    EXPECT_FALSE(tracker.HaveExclusionsChanged());
    // The 2 are Init's reads of the two sets; the update after UnInit adds none.
    EXPECT_EQ(Reads(), 2);
}

TEST_F(ExclusionsTest, WithoutAnUpdateNothingIsRead)
{
    ASSERT_EQ(tracker.Init(&host), 0u);
    const int reads = Reads();
    manager.Component(kOnDemand).SetActive({Entry(0, L"C:\\new")});
    // Changing the fake's list alone raises no change, because the tracker reads only after it is
    // told of an update.
    EXPECT_FALSE(tracker.HaveExclusionsChanged());
    EXPECT_EQ(Reads(), reads);
}

TEST_F(ExclusionsTest, AnUpdateWithEmptyListsStillLeadsToARead)
{
    ASSERT_EQ(tracker.Init(&host), 0u);
    manager.Component(kOnAccess).SetActive({Entry(0, L"C:\\new")});
    // The update carries no entries, yet the new list appears, so the answer comes from rereading
    // rather than from the update's contents.
    ASSERT_TRUE(Update(kOnAccess));
    EXPECT_TRUE(tracker.HaveExclusionsChanged());
    EXPECT_EQ(Plain(Snapshot()), (std::vector<std::pair<uint32_t, std::wstring>>{{0, L"C:\\new"}}));
}

// Two deliveries before one question are folded together: the question reads both sets once (+2),
// and the next question finds nothing pending and reads nothing.
TEST_F(ExclusionsTest, TwoUpdatesGiveOneReadAndOneAnswer)
{
    ASSERT_EQ(tracker.Init(&host), 0u);
    manager.Component(kOnDemand).SetActive({Entry(0, L"C:\\new")});
    ASSERT_TRUE(Update(kOnDemand));
    ASSERT_TRUE(Update(kOnAccess));
    const int reads = Reads();

    EXPECT_TRUE(tracker.HaveExclusionsChanged());
    EXPECT_EQ(Reads(), reads + 2);
    EXPECT_FALSE(tracker.HaveExclusionsChanged());
    EXPECT_EQ(Reads(), reads + 2);
}

// The before lists are seeded before Init and the after lists just before the update; name becomes
// the test's suffix.
struct ChangeCase
{
    const char* name;
    ExclusionList onDemandBefore, onAccessBefore, onDemandAfter, onAccessAfter;
    bool changed;
};

class ExclusionChanges : public ExclusionsTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ExclusionChanges, AnswerOnlyRealDifferences)
{
    const ChangeCase& c = GetParam();
    manager.Component(kOnDemand).SetActive(c.onDemandBefore);
    manager.Component(kOnAccess).SetActive(c.onAccessBefore);
    ASSERT_EQ(tracker.Init(&host), 0u);
    const ExclusionList before = Snapshot();

    manager.Component(kOnDemand).SetActive(c.onDemandAfter);
    manager.Component(kOnAccess).SetActive(c.onAccessAfter);
    // The update goes to on-demand only, yet cases that change only on-access still expect a
    // difference, so any update makes the tracker reread both sets.
    ASSERT_TRUE(Update());
    EXPECT_EQ(tracker.HaveExclusionsChanged(), c.changed);

    // An unchanged answer keeps the snapshot as it was, spelling and order included.
    if (!c.changed)
    {
        EXPECT_EQ(Plain(Snapshot()), Plain(before));
    }
}

// For example, MovedToOnAccessAsType3 turns {0, C:\a} on-demand into {3, C:\a} on-access, which
// reads as {0, C:\a}, so the merged list is equal. OnAccessTypeOtherThan3Stays keeps type 2, so
// {2, C:\a} differs from {0, C:\a}.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExclusionChanges,
    ::testing::Values(
        ChangeCase{"OtherOrder", {Entry(0, L"C:\\a"), Entry(1, L"C:\\b")}, {},
                   {Entry(1, L"C:\\b"), Entry(0, L"C:\\a")}, {}, false},
        ChangeCase{"OtherCase", {Entry(0, L"C:\\a")}, {}, {Entry(0, L"c:\\A")}, {}, false},
        ChangeCase{"MovedToOnAccessAsType3", {Entry(0, L"C:\\a")}, {}, {}, {Entry(3, L"C:\\a")}, false},
        ChangeCase{"Type3BesideType0IsOneEntry", {Entry(0, L"C:\\a")}, {}, {Entry(0, L"C:\\a")},
                   {Entry(3, L"C:\\A")}, false},
        ChangeCase{"Added", {Entry(0, L"C:\\a")}, {}, {Entry(0, L"C:\\a")}, {Entry(0, L"C:\\b")}, true},
        ChangeCase{"Removed", {Entry(0, L"C:\\a"), Entry(0, L"C:\\b")}, {}, {Entry(0, L"C:\\a")}, {}, true},
        ChangeCase{"Replaced", {Entry(0, L"C:\\a")}, {}, {Entry(0, L"C:\\b")}, {}, true},
        ChangeCase{"OtherType", {Entry(0, L"C:\\a")}, {}, {Entry(1, L"C:\\a")}, {}, true},
        ChangeCase{"OnAccessTypeOtherThan3Stays", {Entry(0, L"C:\\a")}, {}, {}, {Entry(2, L"C:\\a")}, true}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// With no manager, Init still succeeds, opens nothing and never reports a change; UnInit releases
// nothing because nothing was granted.
TEST_F(ExclusionsTest, MissingManagerIsTolerated)
{
    components.SetMissing(kManagerName, true);
    EXPECT_EQ(tracker.Init(&host), 0u);
    EXPECT_EQ(manager.Opens(kOnAccess) + manager.Opens(kOnDemand), 0);
    EXPECT_FALSE(tracker.HaveExclusionsChanged());
    tracker.UnInit();
    EXPECT_EQ(components.Releases(kManagerName), 0);
}

TEST_F(ExclusionsTest, NullHostIsTolerated)
{
    EXPECT_EQ(tracker.Init(nullptr), 0u);
    EXPECT_TRUE(Snapshot().empty());
    tracker.UnInit();
}

TEST_F(ExclusionsTest, SetThatCannotBeOpenedIsLeftOut)
{
    // A nonzero open result for on-access only; the on-demand set must still be used.
    manager.SetOpenResult(kOnAccess, 5);
    manager.Component(kOnAccess).SetActive({Entry(0, L"C:\\on-access")});
    manager.Component(kOnDemand).SetActive({Entry(0, L"C:\\on-demand")});

    EXPECT_EQ(tracker.Init(&host), 0u);
    EXPECT_EQ(Plain(Snapshot()), (std::vector<std::pair<uint32_t, std::wstring>>{{0, L"C:\\on-demand"}}));
    // The set that failed to open is never read, and UnInit below does not close it.
    EXPECT_EQ(manager.Component(kOnAccess).Reads(), 0);

    tracker.UnInit();
    EXPECT_EQ(manager.Closes(kOnAccess), 0);
    EXPECT_EQ(manager.Closes(kOnDemand), 1);
    EXPECT_EQ(components.Outstanding(), 0);
}

TEST_F(ExclusionsTest, FailedSubscriptionUndoesEverythingAndIsReported)
{
    // Only the on-demand subscription fails; Init must return that code unchanged.
    manager.Component(kOnDemand).Subscribers().SetSubscribeResult(1627);

    EXPECT_EQ(tracker.Init(&host), 1627u);

    // On-access was subscribed and is unsubscribed again, both sets are closed, and no read
    // happens because reads follow the subscriptions.
    EXPECT_EQ(manager.Component(kOnAccess).Subscribers().Count(), 0u);
    EXPECT_EQ(manager.Closes(kOnAccess), 1);
    EXPECT_EQ(manager.Closes(kOnDemand), 1);
    EXPECT_EQ(components.Outstanding(), 0);
    EXPECT_EQ(Reads(), 0);
}

// Polls an observation until it holds or the bound passes.
bool Eventually(const std::function<bool()>& holds)
{
    // Polls about once a millisecond and returns false once the tick count passes the deadline; a
    // condition already true returns without sleeping.
    const ULONGLONG deadline = ::GetTickCount64() + TestTimeoutMs(5000);
    while (!holds())
    {
        if (::GetTickCount64() > deadline)
            return false;
        ::Sleep(1);
    }
    return true;
}

// An update starts on the manager's thread in the middle of a read; the tracker must not hold
// what the update's delivery needs while it reads.
void UpdateDuringTheFirstRead(FakeExclusionManager& manager, const std::wstring& component)
{
    // The hook is kept by the fake beyond this call, so the flag lives in a shared_ptr captured by
    // value; manager is captured by reference and must outlive the hook.
    auto done = std::make_shared<bool>(false);
    manager.Component(component).SetDuringRead([&manager, component, done] {
        // Only the first read posts an update; later reads pass straight through.
        if (*done)
            return;
        *done = true;
        Sinks& sinks = manager.Component(component).Subscribers();
        const uint64_t before = sinks.Deliveries();
        manager.PostUpdate(component, ExclusionsUpdate{});
        // Waits inside the read until the delivery has begun or finished; if the tracker held what
        // the sink needs during its read, this would time out.
        EXPECT_TRUE(Eventually([&] { return sinks.Delivering() || sinks.Deliveries() > before; }));
    });
}

struct WaitingReadCase
{
    const char* name;
    // True runs the hooked read inside Init; false runs it inside a question after an update.
    bool duringInit; // else during the changed question after an update
};

class ExclusionReadsWaitingForDeliveries : public ExclusionsTest, public ::testing::WithParamInterface<WaitingReadCase>
{
};

// The exclusion manager here serves reads and deliveries under one lock: a read waits while an
// update is being delivered.
TEST_P(ExclusionReadsWaitingForDeliveries, AnUpdateDeliveredDuringTheReadNeitherBlocksNorIsLost)
{
    // Reads now wait for any delivery in progress, up to a bound, and a read that gives up is
    // counted in ReadsTimedOut.
    for (const std::wstring& component : {kOnAccess, kOnDemand})
        manager.Component(component).SetReadsWaitForDeliveries(TestTimeout(std::chrono::milliseconds(5000)));
    manager.Component(kOnDemand).SetActive({Entry(0, L"C:\\a")});
    // In the question case the update is delivered before the hook is set, so the hooked read is
    // the question's, not Init's.
    if (!GetParam().duringInit)
    {
        ASSERT_EQ(tracker.Init(&host), 0u);
        manager.Component(kOnDemand).SetActive({Entry(0, L"C:\\b")});
        ASSERT_TRUE(Update());
    }
    UpdateDuringTheFirstRead(manager, kOnDemand);

    if (GetParam().duringInit)
        EXPECT_EQ(tracker.Init(&host), 0u);
    else
        EXPECT_TRUE(tracker.HaveExclusionsChanged());
    EXPECT_EQ(manager.Component(kOnDemand).ReadsTimedOut() + manager.Component(kOnAccess).ReadsTimedOut(), 0);

    // The update came after the read began: the next question reads again.
    const int reads = Reads();
    // The update posted during the read stays pending, so this question rereads both sets (+2) and
    // finds the same list.
    EXPECT_FALSE(tracker.HaveExclusionsChanged());
    EXPECT_EQ(Reads(), reads + 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExclusionReadsWaitingForDeliveries,
                         ::testing::Values(WaitingReadCase{"Init", true}, WaitingReadCase{"ChangedQuestion", false}),
                         [](const ::testing::TestParamInfo<WaitingReadCase>& info) {
                             return std::string(info.param.name);
                         });

// While a question reads, the exclusions change again and an update arrives, and the silent
// task's copy is taken on another thread.
TEST_F(ExclusionsTest, TheCopyDoesNotWaitForAReadAndALaterChangeIsReadNextTime)
{
    ASSERT_EQ(tracker.Init(&host), 0u);
    manager.Component(kOnDemand).SetActive({Entry(0, L"C:\\first")});
    ASSERT_TRUE(Update());

    // Flags and the future are captured by reference, so HaveExclusionsChanged must return before
    // this scope ends.
    bool once = false;
    std::future<std::vector<std::pair<uint32_t, std::wstring>>> copy;
    bool copiedDuringRead = false;
    manager.Component(kOnDemand).SetDuringRead([&] {
        if (once)
            return;
        once = true;
        // The final expectations show the read in progress still returns C:\first; the update
        // posted next makes the following question see C:\second.
        manager.Component(kOnDemand).SetActive({Entry(0, L"C:\\second")});
        Sinks& sinks = manager.Component(kOnDemand).Subscribers();
        const uint64_t before = sinks.Deliveries();
        manager.PostUpdate(kOnDemand, ExclusionsUpdate{});
        EXPECT_TRUE(Eventually([&] { return sinks.Deliveries() > before; })) << "the update's delivery is blocked";
        // The copy runs on another thread while the read is still inside the hook; wait_for shows
        // whether it had to wait for that read.
        copy = std::async(std::launch::async, [this] { return Plain(Snapshot()); });
        copiedDuringRead = copy.wait_for(TestTimeout(std::chrono::milliseconds(5000))) == std::future_status::ready;
    });

    EXPECT_TRUE(tracker.HaveExclusionsChanged());
    EXPECT_TRUE(copiedDuringRead) << "the copy waited for the read";
    // Empty because the snapshot taken at Init had no entries and the first question has not yet
    // replaced it.
    EXPECT_TRUE(copy.get().empty()) << "the copy is the snapshot from before the question";
    EXPECT_EQ(Plain(Snapshot()), (std::vector<std::pair<uint32_t, std::wstring>>{{0, L"C:\\first"}}));
    // True again because the update posted during the first read was kept for the next question.
    EXPECT_TRUE(tracker.HaveExclusionsChanged());
    EXPECT_EQ(Plain(Snapshot()), (std::vector<std::pair<uint32_t, std::wstring>>{{0, L"C:\\second"}}));
}

// Revision is expected to return 120 even without Init.
TEST_F(ExclusionsTest, SinkSlotTwoAnswersTheFixedValue) { EXPECT_EQ(tracker.Revision(), 120u); }

} // namespace
