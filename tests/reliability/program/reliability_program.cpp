// The reliability scenarios run longer than the quick tests, with their figures printed:
//   reliability_program.exe [stress seconds = 60] [lifecycle cycles = 1000] [crash detections = 200]
//                           [clean-up races = 100]
// Exit code 0 when every figure is sound, 1 otherwise.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cleanup_race.h"
#include "crash_scenario.h"
#include "host_simulation/recording_log/recording_log_api.h"
#include "lifecycle_cycles.h"
#include "sdk/unique_handle.h"
#include "stress_scenario.h"

namespace {

// atoi gives 0 for text that is not a number. With no arguments, Stress gets 60.
int Argument(int argc, char** argv, int index, int fallback)
{
    return argc > index ? std::atoi(argv[index]) : fallback;
}

// The label is padded to 7 characters so "before" and "after" lines line up.
void PrintCounts(const char* when, const ProcessCounts& counts)
{
    std::printf("  %-7s handles %lu, threads %lu, private bytes %.0f\n", when, static_cast<unsigned long>(counts.handles),
                static_cast<unsigned long>(counts.threads), static_cast<double>(counts.privateBytes));
}

// The recording log.dll beside the program, which the module binds, keeps every line it is
// given; while this lives it keeps nothing, so memory figures show what the module holds.
class QuietRecordingLog
{
public:
    // Keep(0) tells the recording log to stop keeping lines; the destructor passes 1 to turn
    // keeping back on.
    QuietRecordingLog() : library_(::LoadLibraryW(L"log.dll")) { Keep(0); }
    ~QuietRecordingLog() { Keep(1); }
    QuietRecordingLog(const QuietRecordingLog&) = delete;
    QuietRecordingLog& operator=(const QuietRecordingLog&) = delete;

    // True only if log.dll loaded and exported RecLogKeepCalls, so only then did keeping really
    // stop.
    bool Quiet() const { return keep_ != nullptr; }

private:
    // Looks the export up once and caches it. The cast through void (*)() turns the GetProcAddress
    // result into the typed pointer.
    void Keep(int keep)
    {
        if (keep_ == nullptr && library_)
            keep_ = reinterpret_cast<RecLogKeepCallsFunction>(
                reinterpret_cast<void (*)()>(::GetProcAddress(library_.Get(), "RecLogKeepCalls")));
        if (keep_ != nullptr)
            keep_(keep);
    }

    // Declared before keep_ and destroyed after the destructor body, so Keep(1) still calls into a
    // loaded library.
    UniqueModule library_;
    RecLogKeepCallsFunction keep_ = nullptr;
};

// Growth of private memory per 100000 detections between the sample a quarter into the run (the
// list has reached its size by then) and the last; prints it, answers whether it is flat.
bool PrintMemoryGrowth(const std::vector<MemorySample>& samples)
{
    // 256 KiB per 100000 detections is the most growth still called flat.
    constexpr double kFlatBytesPer100000 = 256 * 1024;
    // At least four samples are needed, and detections must have risen since the quarter sample;
    // otherwise the division would be by zero or negative.
    if (samples.size() < 4 || samples.back().detectionsFired <= samples[samples.size() / 4].detectionsFired)
    {
        std::printf("  memory: too few samples\n");
        return false;
    }
    const MemorySample& from = samples[samples.size() / 4];
    const MemorySample& to = samples.back();
    // For example, 1000000 bytes at 50000 detections and 1100000 at 450000 give 100000 / 400000 *
    // 100000 = 25000 bytes, which is flat.
    const double perDetections = (static_cast<double>(to.privateBytes) - static_cast<double>(from.privateBytes)) /
                                 static_cast<double>(to.detectionsFired - from.detectionsFired) * 100000.0;
    std::printf("  memory (log keeps nothing, host records forgotten as they come): private bytes %.0f at start,\n"
                "    %.0f after %ld detections, %.0f after %ld: growth %.0f bytes per 100000 detections (%s)\n",
                static_cast<double>(samples.front().privateBytes), static_cast<double>(from.privateBytes),
                from.detectionsFired, static_cast<double>(to.privateBytes), to.detectionsFired, perDetections,
                perDetections <= kFlatBytesPer100000 ? "flat" : "GROWING");
    return perDetections <= kFlatBytesPer100000;
}

bool Stress(int seconds)
{
    StressOptions options;
    options.duration = std::chrono::seconds(seconds);
    options.scannerThreads = 4;
    options.distinctObjects = 1000;
    options.measureMemory = true;
    // Built before the first counts, so the loaded log.dll is already in "before", and kept alive
    // until RunStress has finished.
    const QuietRecordingLog quiet;
    const ProcessCounts before = ReadProcessCounts();
    const StressFigures f = RunStress(options);
    const ProcessCounts after = ReadProcessCounts();
    std::printf("stress (%d s, %d scanner threads)\n", seconds, options.scannerThreads);
    std::printf("  detections fired %ld, distinct confirmed while enabled %ld, found in store %ld, missing %ld\n",
                f.detectionsFired, f.distinctConfirmed, f.confirmedFound, static_cast<long>(f.missing.size()));
    std::printf("  stored items %ld, unimportant listed %ld, stored form %s\n", f.storedItems, f.unimportantListed,
                f.storedFormOk ? "ok" : "BAD");
    std::printf("  statuses published %ld (%ld called the monitor back), inconsistent %ld %s\n", f.statusesPublished,
                f.callBacks, f.badStatuses, f.firstBadStatus.c_str());
    std::printf("  calls %ld (host actions %ld), longest wait %.1f ms in %s, hung %ld\n", f.calls, f.hostActions,
                f.longestCallMs, f.longestCall.c_str(), f.hungCalls);
    PrintCounts("before", before);
    PrintCounts("after", after);
    // Without the recording log, PrintMemoryGrowth is not called and flat stays false, so the
    // stress verdict fails.
    const bool flat = quiet.Quiet() && PrintMemoryGrowth(f.memory);
    if (!quiet.Quiet())
        std::printf("  memory: the recording log.dll is not beside the program\n");
    return f.distinctConfirmed > 0 && f.missing.empty() && f.unimportantListed == 0 && f.storedFormOk &&
           f.badStatuses == 0 && f.hungCalls == 0 && flat;
}

bool Soak(int cycles)
{
    const LifecycleFigures f = RunLifecycleCycles(20, cycles);
    std::printf("soak (%d lifecycle cycles of both objects, after 20 warm-up cycles)\n", f.cycles);
    std::printf("  failed cycles %d\n", f.failures);
    PrintCounts("before", f.before);
    PrintCounts("after", f.after);
    // Signed, so a shrinking process shows a negative growth.
    const long long memoryGrowth = static_cast<long long>(f.after.privateBytes) - static_cast<long long>(f.before.privateBytes);
    std::printf("  growth: handles %ld, threads %ld, private bytes %.0f\n",
                static_cast<long>(f.after.handles) - static_cast<long>(f.before.handles),
                static_cast<long>(f.after.threads) - static_cast<long>(f.before.threads), static_cast<double>(memoryGrowth));
    // The soak allows 8 extra handles, 1 extra thread and 1 MiB of private memory after warm-up.
    return f.failures == 0 && f.after.handles <= f.before.handles + 8 && f.after.threads <= f.before.threads + 1 &&
           memoryGrowth <= 1024 * 1024;
}

bool Crash(int detections)
{
    bool sound = true;
    // Runs the scenario twice on the same temp file, plain first and then during a recheck.
    // RunCrashScenario deletes the file before and after each run.
    for (bool duringRecheck : {false, true})
    {
        wchar_t folder[MAX_PATH];
        ::GetTempPathW(MAX_PATH, folder);
        // GetTempPathW ends its path with a backslash, so the name can be appended directly.
        const std::wstring file = std::wstring(folder) + L"qv_reliability_crash.json";
        const CrashFigures f = RunCrashScenario(file, detections, duringRecheck);
        std::printf("crash (%s)\n", duringRecheck ? "recheck running" : "listing");
        std::printf("  acknowledged %d, found in store after kill %d, found after reload %d, document form %s %s\n",
                    f.acknowledged, f.foundInStore, f.foundAfterReload, f.reloadedFormOk ? "ok" : "BAD",
                    f.childError.c_str());
        // Every acknowledged detection must be in the store after the kill and again after the
        // reload.
        sound = sound && f.acknowledged == detections && f.foundInStore == detections &&
                f.foundAfterReload == detections && f.reloadedFormOk;
    }
    return sound;
}

bool CleanUpRace(int cleanUps)
{
    const CleanUpRaceFigures f = RunCleanUpRace(cleanUps);
    std::printf("clean-up race (links swapped into the ETL tree while it is deleted)\n");
    // A clean-up race that cannot be reached counts as sound, so the program still passes away
    // from Wine.
    if (!f.available)
    {
        std::printf("  not run: links are made on Wine's Linux side\n");
        return true;
    }
    std::printf("  clean-ups run %d, links swapped in %ld, files outside touched %d\n", f.cleanUps, f.swaps,
                f.outsideTouched);
    std::printf("  folders left %d (in %d of the clean-ups)\n", f.foldersLeft, f.cleanUpsLeavingFolders);
    // Leftover folders are printed but do not affect the verdict; only completed clean-ups and
    // outside changes do.
    return f.cleanUps == cleanUps && f.outsideTouched == 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Each scenario runs and prints even if an earlier one failed; the verdicts are combined only
    // afterwards.
    const bool stress = Stress(Argument(argc, argv, 1, 60));
    const bool soak = Soak(Argument(argc, argv, 2, 1000));
    const bool crash = Crash(Argument(argc, argv, 3, 200));
    const bool cleanUpRace = CleanUpRace(Argument(argc, argv, 4, 100));
    const bool sound = stress && soak && crash && cleanUpRace;
    std::printf("result: %s\n", sound ? "sound" : "FAILED");
    return sound ? 0 : 1;
}
