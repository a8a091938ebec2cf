// Saves off the scanners' path: a detection that needs no save does not wait for another
// thread's save, detections that arrive during a save are committed together by the next one,
// and each new detection is acknowledged only once a committed save holds it.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "host_simulation/test_timeouts.h"
#include "malware_monitor/task_ids.h"
#include "malware_monitor/testing/threat_builders.h"
#include "module/testing/task_builders.h"
#include "monitor_harness.h"

namespace monitor_testing {
namespace {

using testing_records::MakeOnAccessThreat;
using testing_records::MakeTaskReference;
using testing_records::OnAccessSpec;

// Long against the few milliseconds a detection that needs no save takes, short against a save
// that is held back until the test releases it.
constexpr DWORD kQuickMs = 100;

// One detection that must not wait behind a held save; recheckRunning first has the host report
// the silent task as running, so the detection arrives during a recheck.
struct NoSaveCase
{
    const char* what;
    bool recheckRunning;
    OnAccessSpec detection;
};

class DetectionsThatNeedNoSave : public MonitorTest, public ::testing::WithParamInterface<NoSaveCase>
{
};

// A first thread's save of a new item is held at Commit; the case's detection, on a second thread,
// must return within kQuickMs while the first thread is still blocked. Releasing the commits then
// lets the first thread return, with its item stored.
TEST_P(DetectionsThatNeedNoSave, DoNotWaitForAnotherThreadsSave)
{
    const NoSaveCase& c = GetParam();
    SeedList({{L"C:\\listed.exe", L"Trojan.Listed"}});
    SeedEnabled(true);
    InitAndStart();
    if (c.recheckRunning)
    {
        ASSERT_TRUE(host.onDemand.ReportTaskRunning(MakeTaskReference(SILENT_TASK_ID)));
    }

    host.settings.HoldCommits(true);
    CallOnThread saving([this] { monitor->OnVirusFound(MakeOnAccessThreat({L"C:\\new.exe", L"Trojan.New"}), 0); });
    // Waiting until exactly one commit is held makes sure the second detection arrives while a
    // save is in progress, not before it starts.
    ASSERT_TRUE(WaitFor([this] { return host.settings.CommitsWaiting() == 1; }, TestTimeoutMs(5000)));

    const auto detection = MakeOnAccessThreat(c.detection);
    CallOnThread other([this, detection] { monitor->OnVirusFound(detection, 0); });
    EXPECT_TRUE(other.ReturnedWithin(TestTimeoutMs(kQuickMs))) << c.what;
    // A zero wait only samples the thread: the first detection is a new item, so it may not return
    // before the commit that holds it goes through.
    EXPECT_FALSE(saving.ReturnedWithin(0)) << "acknowledged before its save was committed";

    host.settings.HoldCommits(false);
    EXPECT_TRUE(saving.ReturnedWithin(TestTimeoutMs(5000)));
    EXPECT_TRUE(IsStored(host, L"C:\\new.exe"));
}

// Listed path and threat name in other letter case, an exact listed item during a recheck, and a
// detection whose threat name has the "Yara:" form.
INSTANTIATE_TEST_SUITE_P(
    Monitor, DetectionsThatNeedNoSave,
    ::testing::Values(NoSaveCase{"listed item in other letter case", false, {L"C:\\LISTED.EXE", L"trojan.listed"}},
                      NoSaveCase{"listed item while a recheck runs", true, {L"C:\\listed.exe", L"Trojan.Listed"}},
                      NoSaveCase{"filtered", false, {L"C:\\rule.exe", L"Yara:rule"}}));

// The first detection's save is held; three new items arrive meanwhile. The count of commits after
// release, 2, is the held one for first.exe plus one shared by b, c and d. The five stored objects
// are the listed one, first.exe and the three later ones.
TEST_F(MonitorTest, DetectionsArrivingDuringASaveAreCommittedTogetherByTheNextOne)
{
    SeedList({{L"C:\\listed.exe", L"Trojan.Listed"}});
    SeedEnabled(true);
    InitAndStart();
    const size_t commitsBefore = CommitCount();

    host.settings.HoldCommits(true);
    CallOnThread first([this] { monitor->OnVirusFound(MakeOnAccessThreat({L"C:\\first.exe", L"T"}), 0); });
    ASSERT_TRUE(WaitFor([this] { return host.settings.CommitsWaiting() == 1; }, TestTimeoutMs(5000)));

    const std::vector<std::wstring> later{L"C:\\b.exe", L"C:\\c.exe", L"C:\\d.exe"};
    std::atomic<int> storedAtReturn{0};
    std::vector<std::unique_ptr<CallOnThread>> calls;
    for (const std::wstring& object : later)
    {
        // Each thread checks the store right after OnVirusFound returns, so storedAtReturn counts
        // the detections that were already saved when they were acknowledged.
        calls.push_back(std::make_unique<CallOnThread>([this, object, &storedAtReturn] {
            monitor->OnVirusFound(MakeOnAccessThreat({object.c_str(), L"T"}), 0);
            if (IsStored(host, object))
                ++storedAtReturn;
        }));
    }
    // All three are in the list, waiting for a save, before the first save is let through.
    const bool allListed = WaitFor(
        [&] {
            for (const std::wstring& object : later)
            {
                // The AddItem debug line for each later object shows that it reached the list
                // while the first save was still held, rather than after it.
                if (!recorder.Contains(LogLevel::Debug, L"MalwareList::AddItem", L"New item to list [" + object + L"]"))
                    return false;
            }
            return true;
        },
        TestTimeoutMs(2000));
    EXPECT_TRUE(allListed) << "a detection waited for the first save before it was listed";
    for (const auto& call : calls)
        EXPECT_FALSE(call->ReturnedWithin(0)) << "acknowledged before a save held it";

    host.settings.HoldCommits(false);
    calls.clear();
    EXPECT_TRUE(first.ReturnedWithin(TestTimeoutMs(5000)));
    EXPECT_EQ(storedAtReturn.load(), 3) << "each returned only once a committed save held its item";
    EXPECT_EQ(CommitCount() - commitsBefore, 2u) << "the three later detections share one save";
    EXPECT_EQ(StoredObjects(host).size(), 5u);
}

// Four threads each report 20 new items while a full scan finishes, so saves are started from many
// threads at once. After Stop, the recorded store calls must be whole copies of the six-call save
// sequence, and no two writers may ever be live together.
TEST_F(MonitorTest, SavesKeepTheirCallOrderAndNeverOverlap)
{
    SeedList({{L"C:\\listed.exe", L"Trojan.Listed"}});
    SeedEnabled(true);
    InitAndStart();
    host.settings.RecordCalls();

    constexpr int kThreads = 4;
    constexpr int kEach = 20;
    {
        std::vector<std::unique_ptr<CallOnThread>> scanners;
        for (int t = 0; t < kThreads; ++t)
        {
            scanners.push_back(std::make_unique<CallOnThread>([this, t] {
                for (int i = 0; i < kEach; ++i)
                {
                    const std::wstring object = L"C:\\s" + std::to_wstring(t) + L"_" + std::to_wstring(i) + L".exe";
                    monitor->OnVirusFound(MakeOnAccessThreat({object.c_str(), L"T"}), 0);
                }
            }));
        }
        ASSERT_TRUE(FinishFullScan({{L"C:\\listed.exe", L"Trojan.Listed"}}));
    }
    monitor->Stop();

    EXPECT_EQ(host.settings.MostLiveWriters(), 1);
    const std::vector<std::wstring> save{L"CreateWriter", L"WriteJson /Status", L"WriteBool /Enabled",
                                         L"ErrorCount",   L"Commit",            L"Release"};
    const std::vector<std::wstring> calls = host.settings.Calls();
    ASSERT_FALSE(calls.empty());
    // The number of calls must be a multiple of six: for example, 12 calls are exactly two saves,
    // compared below at offsets 0 and 6.
    ASSERT_EQ(calls.size() % save.size(), 0u);
    for (size_t at = 0; at < calls.size(); at += save.size())
    {
        ASSERT_TRUE(std::equal(save.begin(), save.end(), calls.begin() + static_cast<std::ptrdiff_t>(at)))
            << "save starting at call " << at;
    }
}

// With the silent task running, a detection is held back rather than stored, and Stop merges it
// and saves it. After a restart, a full scan that finds nothing must report a total of 0 and empty
// the store, so the cache emptied by Stop cannot bring the item back.
TEST_F(MonitorTest, StopEmptiesTheCacheItMergedSoALaterFullScanDecides)
{
    SeedEnabled(true);
    InitAndStart();
    ASSERT_TRUE(host.onDemand.ReportTaskRunning(MakeTaskReference(SILENT_TASK_ID)));
    ASSERT_TRUE(host.onAccess.DeliverVirusFound(MakeOnAccessThreat({L"C:\\cached.exe", L"T"})));

    monitor->Stop();
    EXPECT_EQ(StoredObjects(host), std::vector<std::wstring>{L"C:\\cached.exe"}) << "merged and saved by Stop";
    ASSERT_EQ(monitor->Start(), 0u);
    ASSERT_TRUE(WaitFor([this] { return WorkerSubscribed(); }));

    // The full scan no longer finds the file: nothing may bring it back.
    ASSERT_TRUE(FinishFullScan({}));
    const auto received = listener.Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].total, 0u);
    EXPECT_TRUE(StoredObjects(host).empty());
}

} // namespace
} // namespace monitor_testing
