/*
 * Tests Event and SynchronyzedObjectContainer together. The container holds registered
 * IStatusListener pointers guarded by a CSyncRWLock. An Event bound to
 * IStatusListener::OnStatusChanged walks the container under shared access and calls each listener
 * with the status. JournalListener records every call in a shared journal and can run an onCall
 * hook from inside the call. The tests use that hook to block a walk, take a snapshot of the lock,
 * or register and unregister during a walk. The thread tests order walks against registrations
 * with TestThread, Signal, Bound and PollUntil, and most tests end by checking LockIsFree, so no
 * path may leave a read or write held.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/event.h"
#include "sdk/synchronyzed_object_container.h"
#include "sdk_locks/thread_harness.h"

namespace {

using sdk_locks_test::Bound;
using sdk_locks_test::PollUntil;
using sdk_locks_test::Signal;
using sdk_locks_test::TestThread;

struct TestStatus
{
    // The generation identifies each dispatch, so journal entries such as A:2 show which walk made
    // them.
    int generation;
};

// Stands in for the monitor's listener interface: the published call is the first slot.
struct IStatusListener
{
    virtual int OnStatusChanged(const TestStatus& status) = 0;
    // This second virtual function means that a call through the wrong table slot lands here and
    // fails the test.
    virtual void NeverCalled() = 0;

protected:
    ~IStatusListener() = default;
};

using StatusSignature = MemberFunction_1_args<IStatusListener, int, const TestStatus&>;
using StatusEvent = Event<StatusSignature, &IStatusListener::OnStatusChanged>;
using Listeners = SynchronyzedObjectContainer<IStatusListener>;

// Appends its name to a shared journal; can hold its first call until released.
class JournalListener final : public IStatusListener
{
public:
    JournalListener(const char* name, std::vector<std::string>& journal) : name_(name), journal_(journal) {}

    int OnStatusChanged(const TestStatus& status) override
    {
        // The address is kept so a test can check that the status reached the listener by
        // reference.
        lastStatus = &status;
        journal_.push_back(name_ + ":" + std::to_string(status.generation));
        // onCall runs inside the walk, on the walking thread, while that walk still holds its
        // shared access.
        if (onCall)
            onCall();
        return 1; // results do not stop the walk
    }
    void NeverCalled() override { ADD_FAILURE() << "wrong slot called"; }

    const TestStatus* lastStatus = nullptr;
    std::function<void()> onCall;

private:
    std::string name_;
    std::vector<std::string>& journal_;
};

// Copies the first pointer-sized word of the member pointer. For a virtual member, that word is
// taken to hold the byte offset in the virtual table plus one. On a 64-bit build, slot 2 has
// offset 16, stored as 17, and (17 - 1) / 8 gives 2.
template <typename Member>
size_t VirtualSlot(Member member)
{
    uintptr_t value = 0;
    std::memcpy(&value, &member, sizeof(value));
    return (value - 1) / sizeof(void*);
}

// True only when all five snapshot counters are zero: no active or waiting reader or writer, and
// no thread recorded as a reader.
bool LockIsFree(const CSyncRWLock& lock)
{
    const CSyncRWLock::State s = lock.Snapshot();
    return s.activeReaders + s.writerActive + s.waitingReaders + s.waitingWriters + s.readerThreads == 0;
}

TEST(ListenerEventLayout, SlotsFollowTheEventTable)
{
    // Reordering the virtual members of StatusSignature shifts these slots and fails this test.
    EXPECT_EQ(VirtualSlot(&StatusSignature::BeginEnum), 0u);
    EXPECT_EQ(VirtualSlot(&StatusSignature::NextTarget), 1u);
    EXPECT_EQ(VirtualSlot(&StatusSignature::EndEnum), 2u);
    EXPECT_EQ(VirtualSlot(&StatusSignature::GetMethod), 3u);
}

struct RegistrationStep
{
    bool registering;
    int listener; // index into the fixture's listeners; -1 for null
    uint32_t expected;
};

TEST(ListenerContainer, RegistrationResults)
{
    std::vector<std::string> journal;
    JournalListener a("A", journal), b("B", journal);
    IStatusListener* const known[] = {&a, &b};
    // Traced in order: null is refused both ways. A cannot be unregistered before it is
    // registered, and cannot be registered twice. B then joins. A leaves, cannot leave again, and
    // comes back. Finally B leaves, so only A remains.
    const RegistrationStep steps[] = {
        {true, -1, ERROR_INVALID_PARAMETER}, {false, -1, ERROR_INVALID_PARAMETER},
        {false, 0, ERROR_FUNCTION_FAILED},   {true, 0, ERROR_SUCCESS},
        {true, 0, ERROR_FUNCTION_FAILED},    {true, 1, ERROR_SUCCESS},
        {false, 0, ERROR_SUCCESS},           {false, 0, ERROR_FUNCTION_FAILED},
        {true, 0, ERROR_SUCCESS},            {false, 1, ERROR_SUCCESS},
    };
    Listeners listeners;
    int index = 0;
    for (const RegistrationStep& step : steps)
    {
        IStatusListener* listener = step.listener < 0 ? nullptr : known[step.listener];
        const uint32_t result = step.registering ? listeners.Register(listener) : listeners.Unregister(listener);
        EXPECT_EQ(result, step.expected) << "step " << index++;
        // Every call, whether it fails or succeeds, must give back the write access it took.
        EXPECT_TRUE(LockIsFree(listeners));
    }
    EXPECT_EQ(listeners.Registered(), (std::vector<IStatusListener*>{&a}));
}

TEST(ListenerEvent, CallsListenersInRegistrationOrderUnderSharedAccess)
{
    std::vector<std::string> journal;
    JournalListener a("A", journal), b("B", journal), c("C", journal), d("D", journal);
    Listeners listeners;
    StatusEvent event(listeners);
    for (JournalListener* listener : {&a, &b, &c, &d})
        ASSERT_EQ(listeners.Register(listener), 0u);

    std::vector<CSyncRWLock::State> seen;
    // The snapshot is taken from inside the call to B. It shows the walk holding one read on one
    // thread, with no writer.
    b.onCall = [&] { seen.push_back(listeners.Snapshot()); };
    const TestStatus first{1};
    event.Dispatch(first);
    EXPECT_EQ(journal, (std::vector<std::string>{"A:1", "B:1", "C:1", "D:1"}));
    EXPECT_EQ(b.lastStatus, &first) << "the status is passed by reference";
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].activeReaders, 1u);
    EXPECT_EQ(seen[0].readerThreads, 1u);
    EXPECT_EQ(seen[0].writerActive, 0u);
    EXPECT_TRUE(LockIsFree(listeners));

    journal.clear();
    // After B is unregistered, the next walk skips it and keeps the other listeners in their
    // order.
    ASSERT_EQ(listeners.Unregister(&b), 0u);
    event.Dispatch(TestStatus{2});
    EXPECT_EQ(journal, (std::vector<std::string>{"A:2", "C:2", "D:2"}));
    EXPECT_TRUE(LockIsFree(listeners));
}

TEST(ListenerEvent, WalkByHandYieldsEveryListenerWithTheMethod)
{
    std::vector<std::string> journal;
    JournalListener a("A", journal), b("B", journal);
    Listeners listeners;
    StatusEvent event(listeners);
    listeners.Register(&a);
    listeners.Register(&b);

    EXPECT_EQ(event.GetMethod(), &IStatusListener::OnStatusChanged);
    StatusSignature& source = event; // through the virtual slots, as a caller sees it
    StatusSignature::Cursor* cursor = nullptr;
    // BeginEnum takes the shared access and hands out a cursor. The read stays held until EndEnum,
    // as the activeReaders check shows.
    ASSERT_TRUE(source.BeginEnum(cursor));
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(listeners.Snapshot().activeReaders, 1u);

    std::vector<IStatusListener*> targets;
    IStatusListener* listener = nullptr;
    StatusSignature::Method method = nullptr;
    // NextTarget yields each listener and the method to call on it; the walk by hand calls none of
    // them, so the journal stays empty.
    while (source.NextTarget(cursor, listener, method))
    {
        targets.push_back(listener);
        EXPECT_EQ(method, &IStatusListener::OnStatusChanged);
    }
    EXPECT_EQ(targets, (std::vector<IStatusListener*>{&a, &b}));
    EXPECT_FALSE(source.NextTarget(cursor, listener, method)) << "stays at the end";

    // EndEnum gives back the read and sets the caller's cursor to nullptr.
    source.EndEnum(cursor);
    EXPECT_EQ(cursor, nullptr);
    EXPECT_TRUE(LockIsFree(listeners));
    EXPECT_TRUE(journal.empty());
}

TEST(ListenerEvent, NullCursorIsAnEmptyWalkThatHoldsNothing)
{
    std::vector<std::string> journal;
    JournalListener a("A", journal);
    Listeners listeners;
    StatusEvent event(listeners);
    listeners.Register(&a);

    StatusSignature::Cursor* cursor = nullptr;
    IStatusListener* listener = nullptr;
    StatusSignature::Method method = nullptr;
    // A cursor that no BeginEnum filled walks nothing and leaves listener null.
    EXPECT_FALSE(event.NextTarget(cursor, listener, method));
    event.EndEnum(cursor); // must not give back a read it never took: that would end the process
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(listener, nullptr);
    EXPECT_TRUE(LockIsFree(listeners));
}

TEST(ListenerEvent, WalkWithoutListenersStillWaitsForARegistrationInProgress)
{
    Listeners listeners;
    StatusEvent event(listeners);
    Signal writing, finishWriting;
    TestThread registrar([&] {
        // The registrar holds write access while no listener is registered, which shows that
        // Dispatch still takes its read before it finds the container empty.
        listeners.AcquireWrite(0);
        writing.Set();
        finishWriting.WaitFor(Bound(30000));
        listeners.ReleaseWrite(0);
    });
    ASSERT_TRUE(writing.WaitFor(Bound(10000)));

    Signal dispatched;
    TestThread dispatcher([&] {
        event.Dispatch(TestStatus{1});
        dispatched.Set();
    });
    // The dispatcher is seen waiting as a reader, not yet finished, while the write is held.
    EXPECT_TRUE(PollUntil([&] { return listeners.Snapshot().waitingReaders == 1; }));
    EXPECT_FALSE(dispatched.IsSet());

    finishWriting.Set();
    EXPECT_TRUE(dispatched.WaitFor(Bound(10000)));
    ASSERT_TRUE(registrar.Join(10000));
    ASSERT_TRUE(dispatcher.Join(10000));
    EXPECT_TRUE(LockIsFree(listeners));
}

TEST(ListenerEvent, RegistrationWaitsForRunningWalkAndGoesBeforeLaterWalks)
{
    std::vector<std::string> journal;
    JournalListener a("A", journal), b("B", journal);
    Listeners listeners;
    StatusEvent event(listeners);
    listeners.Register(&a);

    Signal inFirstWalk, endFirstWalk;
    // Only the first call of A blocks. A journal size of 1 means A:1 was just written; in the
    // second walk, A:2 makes the size 2, so the hook returns at once.
    a.onCall = [&] {
        if (journal.size() == 1)
        {
            inFirstWalk.Set();
            endFirstWalk.WaitFor(Bound(30000));
        }
    };
    TestThread firstWalk([&] { event.Dispatch(TestStatus{1}); });
    ASSERT_TRUE(inFirstWalk.WaitFor(Bound(10000)));

    uint32_t registered = 0xFFFFFFFF;
    TestThread registrar([&] { registered = listeners.Register(&b); });
    // The registrar waits as a writer behind the read held by the first walk.
    ASSERT_TRUE(PollUntil([&] { return listeners.Snapshot().waitingWriters == 1; }));
    TestThread secondWalk([&] { event.Dispatch(TestStatus{2}); });
    // The second walk then queues as a reader behind the waiting writer rather than joining the
    // read already held.
    ASSERT_TRUE(PollUntil([&] { return listeners.Snapshot().waitingReaders == 1; }));
    EXPECT_EQ(journal, (std::vector<std::string>{"A:1"}));

    endFirstWalk.Set();
    ASSERT_TRUE(firstWalk.Join(10000));
    ASSERT_TRUE(registrar.Join(10000));
    ASSERT_TRUE(secondWalk.Join(10000));
    EXPECT_EQ(registered, 0u);
    // B:2 shows that the registration finished before the second walk read the container.
    EXPECT_EQ(journal, (std::vector<std::string>{"A:1", "A:2", "B:2"}));
    EXPECT_TRUE(LockIsFree(listeners));
}

// What a listener does from inside its call, on the walking thread.
struct CallBack
{
    bool registering;
    char target; // 'A' to 'D'
    uint32_t expected;
};

struct CallBackCase
{
    const char* name;
    char actor; // the listener that calls back, during the first walk only
    std::vector<CallBack> calls;
    std::vector<std::string> firstWalk;
    std::vector<std::string> secondWalk;
};

class ListenerCallBack : public ::testing::TestWithParam<CallBackCase>
{
};

// A, B and C are registered; D is not. The change takes effect at once: a listener removed is not
// called by the rest of the walk, one added is called from the next walk on.
TEST_P(ListenerCallBack, TakesEffectWithoutEndingTheWalk)
{
    const CallBackCase& c = GetParam();
    std::vector<std::string> journal;
    JournalListener a("A", journal), b("B", journal), cc("C", journal), d("D", journal);
    JournalListener* const byName[] = {&a, &b, &cc, &d};
    Listeners listeners;
    StatusEvent event(listeners);
    for (JournalListener* listener : {&a, &b, &cc})
        ASSERT_EQ(listeners.Register(listener), 0u);

    std::vector<uint32_t> results;
    int walk = 1;
    // Subtracting 'A' maps the letters 'A' to 'D' onto byName indexes 0 to 3.
    JournalListener& actor = *byName[c.actor - 'A'];
    actor.onCall = [&] {
        // Callbacks run only during the first walk, so the second walk shows the lasting effect of
        // the changes.
        if (walk != 1)
            return;
        for (const CallBack& call : c.calls)
        {
            IStatusListener* target = byName[call.target - 'A'];
            // These calls run on the walking thread while the walk holds its read; the test can
            // only finish if they do not wait for that read.
            results.push_back(call.registering ? listeners.Register(target) : listeners.Unregister(target));
        }
    };
    event.Dispatch(TestStatus{1});
    const std::vector<std::string> first = journal;
    journal.clear();
    walk = 2;
    event.Dispatch(TestStatus{2});
    const std::vector<std::string>& second = journal;

    ASSERT_EQ(results.size(), c.calls.size());
    for (size_t i = 0; i < c.calls.size(); ++i)
        EXPECT_EQ(results[i], c.calls[i].expected) << "call " << i;
    EXPECT_EQ(first, c.firstWalk);
    EXPECT_EQ(second, c.secondWalk);
    EXPECT_TRUE(LockIsFree(listeners));
}

// In LeavesAndComesBackLast, A leaves and registers again during walk 1. B and C are still called,
// and A is added after C, so walk 2 runs B, C and then A. In UnregistersAnEarlierOne, A has
// already been called when B removes it, so only walk 2 misses it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListenerCallBack,
    ::testing::Values(
        CallBackCase{"UnregistersItself", 'A', {{false, 'A', 0}}, {"A:1", "B:1", "C:1"}, {"B:2", "C:2"}},
        CallBackCase{"UnregistersALaterOne", 'A', {{false, 'C', 0}}, {"A:1", "B:1"}, {"A:2", "B:2"}},
        CallBackCase{"UnregistersAnEarlierOne", 'B', {{false, 'A', 0}}, {"A:1", "B:1", "C:1"}, {"B:2", "C:2"}},
        CallBackCase{"UnregistersItselfTwice", 'B', {{false, 'B', 0}, {false, 'B', ERROR_FUNCTION_FAILED}},
                     {"A:1", "B:1", "C:1"}, {"A:2", "C:2"}},
        CallBackCase{"UnregistersOneNeverRegistered", 'A', {{false, 'D', ERROR_FUNCTION_FAILED}},
                     {"A:1", "B:1", "C:1"}, {"A:2", "B:2", "C:2"}},
        CallBackCase{"RegistersANewOne", 'A', {{true, 'D', 0}}, {"A:1", "B:1", "C:1"},
                     {"A:2", "B:2", "C:2", "D:2"}},
        CallBackCase{"RegistersOneAlreadyThere", 'A', {{true, 'B', ERROR_FUNCTION_FAILED}},
                     {"A:1", "B:1", "C:1"}, {"A:2", "B:2", "C:2"}},
        CallBackCase{"RegistersANewOneTwice", 'C', {{true, 'D', 0}, {true, 'D', ERROR_FUNCTION_FAILED}},
                     {"A:1", "B:1", "C:1"}, {"A:2", "B:2", "C:2", "D:2"}},
        CallBackCase{"RegistersThenUnregistersANewOne", 'A', {{true, 'D', 0}, {false, 'D', 0}},
                     {"A:1", "B:1", "C:1"}, {"A:2", "B:2", "C:2"}},
        CallBackCase{"LeavesAndComesBackLast", 'A', {{false, 'A', 0}, {true, 'A', 0}}, {"A:1", "B:1", "C:1"},
                     {"B:2", "C:2", "A:2"}}),
    [](const ::testing::TestParamInfo<CallBackCase>& info) { return std::string(info.param.name); });

TEST(ListenerCallBackThreads, AListenerRemovedFromInsideOneWalkIsSkippedByAnotherUnderWay)
{
    std::vector<std::string> journal;
    std::mutex journalLock;
    auto note = [&](const char* entry) {
        std::lock_guard<std::mutex> guard(journalLock);
        journal.push_back(entry);
    };
    // A minimal listener whose body is chosen per test; the tests never read its result.
    struct Step final : IStatusListener
    {
        std::function<void(const TestStatus&)> body;
        int OnStatusChanged(const TestStatus& status) override
        {
            body(status);
            return 0;
        }
        void NeverCalled() override {}
    } first, removed;
    Listeners listeners;
    StatusEvent event(listeners);
    Signal slowWalkInFirst, releaseSlowWalk;
    first.body = [&](const TestStatus& status) {
        if (status.generation == 1)
        {
            slowWalkInFirst.Set();
            releaseSlowWalk.WaitFor(Bound(30000));
            note("first:1");
        }
        else
        {
            // This runs in the quick walk while the slow walk is still parked inside its call to
            // first for generation 1.
            EXPECT_EQ(listeners.Unregister(&removed), 0u);
            note("first:2");
        }
    };
    removed.body = [&](const TestStatus& status) { note(status.generation == 1 ? "removed:1" : "removed:2"); };
    listeners.Register(&first);
    listeners.Register(&removed);

    TestThread slowWalk([&] { event.Dispatch(TestStatus{1}); });
    ASSERT_TRUE(slowWalkInFirst.WaitFor(Bound(10000)));
    // The quick walk runs to completion while the slow walk still holds its read, so the two walks
    // share the read.
    TestThread quickWalk([&] { event.Dispatch(TestStatus{2}); });
    ASSERT_TRUE(quickWalk.Join(10000));
    releaseSlowWalk.Set();
    ASSERT_TRUE(slowWalk.Join(10000));

    // No removed entry appears. The quick walk unregistered removed before reaching it, and the
    // slow walk, once resumed, skips the listener that the other walk removed.
    EXPECT_EQ(journal, (std::vector<std::string>{"first:2", "first:1"}));
    EXPECT_EQ(listeners.Registered(), (std::vector<IStatusListener*>{&first}));
    EXPECT_TRUE(LockIsFree(listeners));
}

} // namespace
