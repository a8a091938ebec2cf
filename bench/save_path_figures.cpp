// Figures of detections that meet saves made by other scanner threads, beside the intake that
// saved holding the data lock: how long a duplicate waits while new items are saved back to
// back, and how long four scanners take to deliver many new items. Their log keeps nothing (see
// quiet_log.h).
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "figures.h"
#include "locked_save_intake.h"
#include "malware_monitor/testing/threat_builders.h"
#include "monitor_rig.h"
#include "quiet_log.h"

namespace bench {
namespace {

// The rig starts with 9000 listed items and 1000 new ones are added, so the duplicates are
// measured while the list grows from 9000 to 10000.
constexpr size_t kListedBefore = 9000;
constexpr size_t kAdded = 1000; // the list then holds 10000
// The 1000 new items are split across four threads by stride, 250 each.
constexpr size_t kScanners = 4;

using OnAccessThreat = testing_records::OnAccessThreat;

OnAccessThreat ThreatOf(const std::wstring& object, const wchar_t* threatName)
{
    testing_records::OnAccessSpec spec;
    spec.object = object.c_str();
    spec.threatName = threatName;
    return testing_records::MakeOnAccessThreat(spec);
}

// Each index gives a distinct path, so the 1000 threats are 1000 different objects.
std::wstring NewObject(size_t n)
{
    return L"C:\\Users\\someone\\AppData\\Local\\Temp\\fresh_" + std::to_wstring(n) + L"\\payload.exe";
}

std::vector<OnAccessThreat> NewThreats(size_t count)
{
    std::vector<OnAccessThreat> threats;
    threats.reserve(count);
    for (size_t n = 0; n < count; ++n)
        threats.push_back(ThreatOf(NewObject(n), L"Trojan.Generic"));
    return threats;
}

// One duplicate detection after another, a millisecond apart, while another thread adds new
// items back to back; each duplicate's time is a sample.
Samples DuplicatesBesideSaves(const std::function<void(size_t)>& addNew, const std::function<void()>& duplicate)
{
    // The duplicate loop ends once the adder has delivered all kAdded items, so the number of
    // samples depends on how long the adds take. Each sample is followed by a sleep of about a
    // millisecond.
    std::atomic<bool> adding{true};
    std::thread adder([&] {
        for (size_t n = 0; n < kAdded; ++n)
            addNew(n);
        adding = false;
    });
    Samples samples;
    while (adding.load())
    {
        const auto start = std::chrono::steady_clock::now();
        duplicate();
        samples.push_back(MicrosSince(start));
        ::Sleep(1);
    }
    // Joining before returning means the adder never outlives the captures it uses by reference.
    adder.join();
    return samples;
}

Figure DuplicateBesideSaves()
{
    Figure figure;
    figure.name = "OnVirusFound duplicate, 9000-10000 listed, other thread saving";
    // The duplicate is the middle item of the 9000 stored ones, given in a different letter case,
    // and both sides check that same item.
    const MalwareItem duplicateItem = testing_records::Item(DownloadPath(kListedBefore / 2).c_str(), L"TROJAN.generic");
    figure.sampled = [duplicateItem] {
        // The QuietLog lives for the whole run, so the module's log keeps no lines while both
        // threads detect.
        QuietLog log;
        MonitorRig rig(NumberedList(kListedBefore, DownloadPath));
        const std::vector<OnAccessThreat> fresh = NewThreats(kAdded);
        const OnAccessThreat duplicate = ThreatOf(duplicateItem.object.c_str(), duplicateItem.threatName.c_str());
        // Both lambdas capture the rig and the threats by reference. DuplicatesBesideSaves joins
        // its thread before returning, so these objects outlive every use.
        return DuplicatesBesideSaves([&](size_t n) { rig.monitor.OnVirusFound(fresh[n], 0); },
                                     [&] { rig.monitor.OnVirusFound(duplicate, 0); });
    };
    figure.literalSampled = [duplicateItem] {
        LockedSaveIntake intake(NumberedList(kListedBefore, DownloadPath));
        std::vector<MalwareItem> fresh;
        for (size_t n = 0; n < kAdded; ++n)
            fresh.push_back(testing_records::Item(NewObject(n).c_str(), L"Trojan.Generic"));
        return DuplicatesBesideSaves([&](size_t n) { intake.OnVirusFound(fresh[n]); },
                                     [&] { intake.OnVirusFound(duplicateItem); });
    };
    return figure;
}

struct SaveCounts
{
    std::vector<double> current;
    std::vector<double> literal;
};

// Each scanner delivers its share of the new items, one after another.
template <typename Deliver>
void ScannersDeliver(size_t total, Deliver deliver)
{
    std::vector<std::thread> scanners;
    for (size_t s = 0; s < kScanners; ++s)
    {
        // Scanner s takes items s, s+4, s+8 and so on: with 1000 items, each of the four delivers
        // 250 and no item goes to two scanners.
        scanners.emplace_back([s, total, &deliver] {
            for (size_t n = s; n < total; n += kScanners)
                deliver(n);
        });
    }
    for (std::thread& scanner : scanners)
        scanner.join();
}

Figure FourScanners()
{
    Figure figure;
    figure.name = "4 scanners x 250 new detections onto 9000 listed, wall time";
    figure.repetitions = 5;
    auto counts = std::make_shared<SaveCounts>();
    figure.setup = [counts] {
        auto log = std::make_shared<QuietLog>();
        // The deleter holds the QuietLog, so the rig, and with it the monitor's UnInit, is
        // destroyed while the log is still quiet; the log goes only when the deleter does.
        auto rig = std::shared_ptr<MonitorRig>(new MonitorRig(NumberedList(kListedBefore, DownloadPath)),
                                               [log](MonitorRig* done) { delete done; });
        auto fresh = std::make_shared<std::vector<OnAccessThreat>>(NewThreats(kAdded));
        // The commits are counted before the timed part, so the note reports only the saves caused
        // by the 1000 detections, not any made during setup.
        const size_t commitsBefore = rig->host.settings.Commits().size();
        return TimedPart([rig, fresh, counts, commitsBefore] {
            ScannersDeliver(kAdded, [&](size_t n) { rig->monitor.OnVirusFound((*fresh)[n], 0); });
            // This is read after every scanner has joined, so no detection is still saving.
            counts->current.push_back(static_cast<double>(rig->host.settings.Commits().size() - commitsBefore));
        });
    };
    figure.literal = [counts] {
        auto intake = std::make_shared<LockedSaveIntake>(NumberedList(kListedBefore, DownloadPath));
        auto fresh = std::make_shared<std::vector<MalwareItem>>();
        for (size_t n = 0; n < kAdded; ++n)
            fresh->push_back(testing_records::Item(NewObject(n).c_str(), L"Trojan.Generic"));
        return TimedPart([intake, fresh, counts] {
            // Saves() counts every save the intake attempted, committed or not, while the current
            // side counts the commits in the store.
            const size_t before = intake->Saves();
            ScannersDeliver(kAdded, [&](size_t n) { intake->OnVirusFound((*fresh)[n]); });
            counts->literal.push_back(static_cast<double>(intake->Saves() - before));
        });
    };
    // The note runs after both sides are measured, so each vector holds one count per repetition,
    // five each.
    figure.note = [counts] {
        return "saves per run (median): " + MedianText(counts->current) + ", literal " + MedianText(counts->literal);
    };
    return figure;
}

} // namespace

void AddSavePathFigures(FigureList& figures)
{
    figures.push_back(DuplicateBesideSaves());
    figures.push_back(FourScanners());
}

} // namespace bench
