// The worker's recheck decision over a list whose files all exist: every listed container is
// looked up on disk. Beside it, the plain walk over the same files; and how long a scanner's
// detection waits while the decision runs, beside the intake that probed holding the data lock.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "figures.h"
#include "listed_files.h"
#include "literal_monitor_steps.h"
#include "locked_save_intake.h"
#include "malware_monitor/task_ids.h"
#include "malware_monitor/testing/threat_builders.h"
#include "module/host/scan_summary.h"
#include "module/host/task_state.h"
#include "module/testing/task_builders.h"
#include "monitor_rig.h"
#include "quiet_log.h"
#include "reused_state.h"

namespace bench {
namespace {

constexpr size_t kListed = 10001;

// A monitor past its first full scan, which found the stored list again: the list is no longer
// marked changed, and the signatures flag has been consumed by an earlier decision.
struct SettledRig
{
    explicit SettledRig(const LiteralList& listed) : rig(listed)
    {
        using IOnDemand = qv::cvsdk::FileScan::IOnDemand;
        const IOnDemand::TaskReference fullScan = testing_records::MakeTaskReference(FULLSCAN_TASK_ID);
        std::vector<testing_records::Threat> threats;
        for (const MalwareItem& item : listed.items)
            threats.push_back(testing_records::MakeThreat(item.object.c_str(), item.threatName.c_str()));
        rig.host.onDemand.SetResults(fullScan, std::move(threats));
        IOnDemand::TaskCompletion completion;
        IOnDemand::TaskState finished;
        finished.completion = &completion;
        rig.monitor.OnTaskStateChanged(fullScan, finished);
        rig.monitor.CanStartRecheck();
    }
    MonitorRig rig;
};

Figure RecheckDecision()
{
    Figure figure;
    figure.name = "CanStartRecheck, 10001 listed files, all present";
    figure.repetitions = 10;
    // The decision changes nothing once the signatures flag is consumed: one monitor serves all.
    figure.setup = Reused<SettledRig>(
        figure.repetitions, [] { return std::make_shared<SettledRig>(ExistingListedFiles(kListed)); },
        [](SettledRig& state) { state.rig.monitor.CanStartRecheck(); });
    figure.literal = Reused<LiteralMonitor>(
        figure.repetitions,
        [] {
            auto literal = std::make_shared<LiteralMonitor>();
            literal->list = ExistingListedFiles(kListed);
            return literal;
        },
        [](LiteralMonitor& literal) { literal.CanStartRecheck(); });
    return figure;
}

constexpr size_t kRuns = 5;
constexpr size_t kQuietDetections = 5;

MalwareItem NewItem(size_t n)
{
    return testing_records::Item((L"C:\\fresh\\dropper_" + std::to_wstring(n) + L".exe").c_str(), L"Trojan.Dropper");
}

// What a scanner's detections took: alone, and while the decision ran.
struct DetectionTimes
{
    Samples alone;
    Samples duringDecision;
};

// Times a few detections while nothing else runs (each one save), then delivers detections back
// to back while the decision runs; answers the longest wait among those.
template <typename Detect>
double LongestWaitDuringDecision(const std::function<void()>& decide, Detect detect, DetectionTimes& times)
{
    size_t next = 0;
    for (; next < kQuietDetections; ++next)
    {
        const auto start = std::chrono::steady_clock::now();
        detect(next);
        times.alone.push_back(MicrosSince(start));
    }
    std::atomic<bool> deciding{true};
    std::thread worker([&] {
        decide();
        deciding = false;
    });
    double longest = 0;
    while (deciding.load())
    {
        const auto start = std::chrono::steady_clock::now();
        detect(next++);
        times.duringDecision.push_back(MicrosSince(start));
        longest = std::max(longest, times.duringDecision.back());
    }
    worker.join();
    return longest;
}

// New detections are held back by a running recheck, so each one is a save of a document of
// 10001 items and more.
Figure WaitDuringDecision()
{
    Figure figure;
    figure.name = "OnVirusFound longest wait during CanStartRecheck, 10001 files";
    auto times = std::make_shared<DetectionTimes>();
    auto literalTimes = std::make_shared<DetectionTimes>();
    figure.sampled = [times] {
        Samples longest;
        QuietLog log;
        for (size_t run = 0; run < kRuns; ++run)
        {
            SettledRig settled(ExistingListedFiles(kListed));
            using IOnDemand = qv::cvsdk::FileScan::IOnDemand;
            IOnDemand::TaskState running;
            running.running = 1;
            settled.rig.monitor.OnTaskStateChanged(testing_records::MakeTaskReference(SILENT_TASK_ID), running);
            longest.push_back(LongestWaitDuringDecision(
                [&] { settled.rig.monitor.CanStartRecheck(); },
                [&](size_t n) {
                    const MalwareItem item = NewItem(n);
                    testing_records::OnAccessSpec spec;
                    spec.object = item.object.c_str();
                    spec.threatName = item.threatName.c_str();
                    settled.rig.monitor.OnVirusFound(testing_records::MakeOnAccessThreat(spec), 0);
                },
                *times));
        }
        return longest;
    };
    figure.literalSampled = [literalTimes] {
        Samples longest;
        for (size_t run = 0; run < kRuns; ++run)
        {
            LockedSaveIntake intake(ExistingListedFiles(kListed));
            intake.HoldBackDetections();
            longest.push_back(LongestWaitDuringDecision([&] { intake.CanStartRecheck(); },
                                                        [&](size_t n) { intake.OnVirusFound(NewItem(n)); },
                                                        *literalTimes));
        }
        return longest;
    };
    // Each detection is one save; probing beside it slows a save down (heap and processor).
    figure.note = [times, literalTimes] {
        return "detection median us, alone: " + MedianText(times->alone) + " (literal " +
               MedianText(literalTimes->alone) + "), during the decision: " + MedianText(times->duringDecision) +
               " (literal " + MedianText(literalTimes->duringDecision) + ")";
    };
    return figure;
}

} // namespace

void AddRecheckFigures(FigureList& figures)
{
    figures.push_back(RecheckDecision());
    figures.push_back(WaitDuringDecision());
}

} // namespace bench
