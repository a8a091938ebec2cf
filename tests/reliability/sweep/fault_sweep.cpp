/*
 * Runs the fault sweep and folds its outcome into SweepFigures. It empties the work folder, then
 * sweeps two days: one on a fresh store, and one on the settings store the fresh day's census run
 * left under fresh-day\census. For each day, one fault-free demo host run writes a census report.
 * The plans derived from that census go into plans.json and are played in batches of demo host
 * processes, each of which appends one JSON line per run to results.jsonl. figures.error is the
 * shared stop signal: PlainRun, FreshFolder and SweepDay set it, and RunFaultSweep checks it
 * before the second day.
 */
#include "fault_sweep.h"

#include <windows.h>

#include <chrono>
#include <map>
#include <set>
#include <sstream>

#include <json/reader.h>
#include <json/writer.h>

#include "host_simulation/test_timeouts.h"
#include "module/testing/child_process.h"
#include "sdk/utf8.h"
#include "trace_logging/testing/test_folder.h"

namespace {

// A run that reports nothing for this long has hung beyond its own watchdog.
constexpr std::chrono::milliseconds kSilentRunBound{120000};

std::string Narrow(const std::wstring& text)
{
    // All paths and names are turned into UTF-8 this way before they go into messages and run
    // records, which are std::string.
    return qv::ToUtf8String(text.c_str());
}

// The parser's error text is dropped; callers only need to know whether the text parsed.
bool ParseJson(const std::string& text, Json::Value& json)
{
    Json::CharReaderBuilder builder;
    std::istringstream in(text);
    std::string errors;
    return Json::parseFromStream(builder, in, &json, &errors);
}

void WriteJson(const std::wstring& path, const Json::Value& json)
{
    // StreamWriterBuilder's default settings are used, so the file is indented JSON.
    WriteFile(path, Json::writeString(Json::StreamWriterBuilder(), json).c_str());
}

std::wstring Quoted(const std::wstring& path)
{
    return L"\"" + path + L"\"";
}

// One demo host run without faults: false with the reason when it did not end as expected.
bool PlainRun(const SweepOptions& options, const std::wstring& name, const std::wstring& arguments, std::string& error)
{
    // The child's output goes to this file, and on failure the file is read back into the error
    // text.
    const std::wstring output = options.workFolder + L"\\" + name + L".txt";
    // This is one absolute deadline for the whole run, scaled by the runner's timeout scale.
    // PlayPlans instead uses a bound on silence that restarts whenever there is progress.
    const auto deadline = std::chrono::steady_clock::now() + TestTimeout(kSilentRunBound);
    const ChildRun run =
        RunChild(options.demoHost, L"--data " + Quoted(options.workFolder + L"\\" + name) + L" " + arguments, output,
                 [&] { return std::chrono::steady_clock::now() < deadline; });
    // Both are needed: a child that never started has no meaningful exit code.
    if (run.started && run.exitCode == 0)
        return true;
    error = "the fault-free " + Narrow(name) + " run ended with " + std::to_string(run.exitCode) + ", see " +
            Narrow(output) + ":\n" + ReadFile(output);
    return false;
}

// Starts the work folder empty. The old one is moved aside first, so that a removal that takes
// long never races with the runs that follow, nor leaves a stale store in a run's folder.
bool FreshFolder(const std::wstring& path, std::string& error)
{
    // The process id keeps the aside name unique to this process, so two sweeps running at once do
    // not move their folders onto the same name.
    const std::wstring aside = path + L".old-" + std::to_wstring(::GetCurrentProcessId());
    if (PathExists(path) && !::MoveFileW(path.c_str(), aside.c_str()))
    {
        error = "cannot move the old work folder " + Narrow(path) + " aside (error " +
                std::to_string(::GetLastError()) + ")";
        return false;
    }
    // This runs whether or not a move happened, so an aside folder left by an earlier run under
    // the same name is cleared too.
    RemoveTree(aside);
    // CreateDirectoryW creates only the last path component. The parent of workFolder must
    // therefore exist, and failing can only be made after workFolder.
    if (::CreateDirectoryW(path.c_str(), nullptr) && ::CreateDirectoryW((path + L"\\failing").c_str(), nullptr))
        return true;
    error = "cannot create the work folder " + Narrow(path) + " (error " + std::to_string(::GetLastError()) + ")";
    return false;
}

// The results file's lines by run index.
std::map<int, Json::Value> ReadResults(const std::wstring& file)
{
    std::map<int, Json::Value> results;
    // The whole file is read again on each call. PlayPlans calls this from its watchdog while the
    // child is still appending to the file.
    std::istringstream lines(ReadFile(file));
    for (std::string line; std::getline(lines, line);)
    {
        Json::Value result;
        // A line that does not parse or has no integer index is skipped, such as one a process
        // left half-written when it ended. If two lines share an index, the later one wins.
        if (ParseJson(line, result) && result["index"].isInt())
            results[result["index"].asInt()] = result;
    }
    return results;
}

// Plays the plans in demo host processes until every one has a result; a run that ends its
// process gets a result saying so, and the next process starts after it.
std::map<int, Json::Value> PlayPlans(const SweepOptions& options, const std::wstring& folder, size_t planCount,
                                     int& processes)
{
    const std::wstring plansFile = folder + L"\\plans.json";
    const std::wstring resultsFile = folder + L"\\results.jsonl";
    // Results made up for runs that ended their process never appear in results.jsonl. They are
    // kept here across batches and merged back in after each process.
    std::map<int, Json::Value> ended; // runs that ended their process, which could not say so
    std::map<int, Json::Value> results;
    for (int from = 0; from < static_cast<int>(planCount);)
    {
        // processes both names this batch's output file and counts the processes for the figures.
        const std::wstring output = folder + L"\\batch-" + std::to_wstring(++processes) + L".txt";
        // seen starts at the number of results from earlier batches, so only new lines count as
        // progress.
        size_t seen = results.size();
        auto lastProgress = std::chrono::steady_clock::now();
        const ChildRun run =
            RunChild(options.demoHost,
                     L"--data " + Quoted(folder + L"\\runs") + L" --plans " + Quoted(plansFile) +
                         L" --results " + Quoted(resultsFile) + L" --from " + std::to_wstring(from),
                     output, [&] {
                         // Any change in the number of parsed lines restarts the silence clock. A
                         // batch may therefore run far longer than kSilentRunBound in total, as
                         // long as no gap between results exceeds it.
                         const size_t now = ReadResults(resultsFile).size();
                         if (now != seen)
                             lastProgress = std::chrono::steady_clock::now();
                         seen = now;
                         return std::chrono::steady_clock::now() - lastProgress < TestTimeout(kSilentRunBound);
                     });
        results = ReadResults(resultsFile);
        // insert never overwrites, so a line the process did write for an index takes precedence
        // over a made-up result.
        results.insert(ended.begin(), ended.end());
        // from moves past every index that has a result; the first gap is the run that ended the
        // process. For example, with ten plans, a process that writes runs 0 to 3 and then dies
        // leaves from at 4.
        while (results.count(from) != 0)
            ++from;
        // When the child could not start at all, the loop stops with the results it has rather
        // than starting processes without end. The caller then sees fewer runs than plans.
        if (from >= static_cast<int>(planCount) || !run.started)
            break;
        Json::Value end(Json::objectValue);
        end["index"] = from;
        // killed means the watchdog callback stopped waiting. Any other early end, including exit
        // code 0 with plans left, is reported with its exit code.
        end["violations"].append(run.killed ? "the process reported nothing for too long and was ended"
                                            : "the process ended during the run (exit code " +
                                                  std::to_string(run.exitCode) + ")");
        ended[from] = end;
        // The gap gets its made-up result and from moves past it, so the next process starts at
        // the run after the one that ended its predecessor. In the example above, that is --from
        // 5.
        results[from++] = end;
    }
    return results;
}

// Missing fields in a result line give empty lists, 0 and "". A made-up result from PlayPlans has
// only index and violations.
SweepRun RunOf(const std::string& day, int index, const PlannedFault& fault, const Json::Value& result)
{
    SweepRun run;
    run.day = day;
    run.index = index;
    run.fault = fault;
    for (const Json::Value& injected : result["injected"])
        run.sites.push_back(injected["site"].asString());
    run.ms = result["ms"].asInt64();
    run.slowestStep = result["slowestStep"].asString();
    for (const Json::Value& violation : result["violations"])
        run.violations.push_back(violation.asString());
    return run;
}

std::string SiteText(HostCallId call, const std::string& site)
{
    // The same text goes into the distinct-site set and into sitesMissed, so both describe a site
    // the same way.
    return HostCallText(call) + " at " + site;
}

// One day of the sweep in its own folder: the fault-free census, then one run per planned fault.
void SweepDay(const SweepOptions& options, const std::wstring& name, const Json::Value& day, SweepFigures& figures,
              std::set<std::string>& sites)
{
    const std::wstring folder = options.workFolder + L"\\" + name;
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring dayFile = folder + L"\\day.json";
    WriteJson(dayFile, day);
    const std::wstring censusFile = folder + L"\\census.json";
    // The census run's data folder is <day>\census. RunFaultSweep later reads the fresh day's
    // settings.json from there.
    if (!PlainRun(options, name + L"\\census", L"--scenario " + Quoted(dayFile) + L" --report " + Quoted(censusFile),
                  figures.error))
        return;
    Json::Value report;
    SweepCensus census;
    // When ParseJson fails, figures.error is still empty at this point, so the message has no
    // detail after the colon.
    if (!ParseJson(ReadFile(censusFile), report) || !ParseCensus(report, census, figures.error))
    {
        figures.error = "the census report of " + Narrow(name) + " does not fit: " + figures.error;
        return;
    }
    for (const CensusSite& site : census.sites)
        sites.insert(SiteText(site.call, site.site));
    // This adds to the count from the other day rather than replacing it, so hostCalls covers both
    // days.
    figures.hostCalls += census.TotalCalls();

    const std::vector<PlannedFault> plans = SweepPlans(census, options.extent, options.delayMs);
    Json::Value planFile(Json::objectValue);
    planFile["scenario"] = day;
    planFile["plans"] = Json::Value(Json::arrayValue);
    for (const PlannedFault& fault : plans)
        planFile["plans"].append(FaultPlanJson({fault}));
    WriteJson(folder + L"\\plans.json", planFile);

    const std::map<int, Json::Value> results = PlayPlans(options, folder, plans.size(), figures.processes);
    std::set<std::string> sitesHit;
    for (const auto& indexed : results)
    {
        SweepRun run = RunOf(Narrow(name), indexed.first, plans[static_cast<size_t>(indexed.first)], indexed.second);
        ++figures.runs;
        figures.injected += static_cast<int>(run.sites.size());
        sitesHit.insert(run.sites.begin(), run.sites.end());
        // The >= comparison lets a later run win a tie. Because slowest starts at ms 0, the first
        // run always replaces the default.
        if (run.ms >= figures.slowest.ms)
            figures.slowest = run;
        if (run.violations.empty())
            continue;
        // The replay is the day's scenario with the failing run's single fault added, so passing
        // it to --scenario plays just that run.
        Json::Value replay = day;
        replay["title"] = Narrow(name) + " run " + std::to_string(run.index) + ": " + DescribeFault(run.fault);
        replay["faults"] = FaultPlanJson({run.fault});
        // All replay files share one failing folder, so the day name in the file name keeps the
        // two days' files apart.
        run.replayFile = options.workFolder + L"\\failing\\" + name + L"-run-" + std::to_wstring(run.index) + L".json";
        WriteJson(run.replayFile, replay);
        figures.failing.push_back(run);
    }
    // Only this extent plans each census site exactly once. A site whose string never appears in
    // any run's injected sites is then reported as missed.
    if (options.extent == SweepExtent::FirstModeAtEverySite)
        for (const CensusSite& site : census.sites)
            if (sitesHit.count(site.site) == 0)
                figures.sitesMissed.push_back(Narrow(name) + ": " + SiteText(site.call, site.site));
}

} // namespace

// The two days must run in this order, because the listed day's scenario is built from the store
// the fresh day left behind.
SweepFigures RunFaultSweep(const SweepOptions& options)
{
    SweepFigures figures;
    if (!FreshFolder(options.workFolder, figures.error))
        return figures;

    // The day on a fresh store starts without a list; the same day on the list it left loads one.
    Json::Value fresh(Json::objectValue);
    fresh["title"] = "the product day on a fresh store";
    std::set<std::string> sites;
    SweepDay(options, L"fresh-day", fresh, figures, sites);
    // Without a complete fresh day there is no settings store to build the listed day on.
    if (!figures.error.empty())
        return figures;
    Json::Value onList(Json::objectValue);
    onList["title"] = "the product day, on the list a first day left";
    // The store is read from the census run's data folder, <workFolder>\fresh-day\census, as
    // PlainRun laid it out.
    if (!ParseJson(ReadFile(options.workFolder + L"\\fresh-day\\census\\settings.json"), onList["settings"]))
    {
        figures.error = "the fresh day left no settings store";
        return figures;
    }
    SweepDay(options, L"listed-day", onList, figures, sites);
    // The sites set is shared by both SweepDay calls, so this is the number of distinct sites over
    // both days.
    figures.callSites = static_cast<int>(sites.size());
    return figures;
}

std::string DescribeRun(const SweepRun& run, const std::wstring& demoHost)
{
    std::string text = run.day + " run " + std::to_string(run.index) + ": " + DescribeFault(run.fault);
    for (const std::string& site : run.sites)
        text += " (at " + site + ")";
    for (const std::string& violation : run.violations)
        text += "\n    broke: " + violation;
    // replayFile is set only for runs with violations, so only failing runs get a replay command
    // line.
    if (!run.replayFile.empty())
        text += "\n    replay: " + Narrow(demoHost) + " --scenario " + Narrow(run.replayFile);
    return text;
}
