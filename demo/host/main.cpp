// demo_host.exe [--data DIR] [--scenario FILE] [--report FILE]
//   loads qvmodule.dll as the product's service does and plays a product day (or the given
//   scenario) against the fake host, with the scenario's fault plan applied and the invariants
//   checked; a scenario with faults is played without them first, to compare with.
// demo_host.exe --plans FILE --results FILE [--from N] [--data DIR]
//   plays the scenario of a plan file once for each of its fault plans (see plan_batch.h).
#include <windows.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "console_report.h"
#include "demo_folders.h"
#include "demo_run.h"
#include "log_library.h"
#include "log_watch.h"
#include "module/testing/qv_module_library.h"
#include "plan_batch.h"
#include "run_report.h"
#include "scenario.h"
#include "step_watchdog.h"

namespace {

// Exit codes of wmain; 0 when every step went as expected and no invariant was violated.
constexpr int kExitScenarioFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitBadScenario = 3;
constexpr int kExitDataFolder = 4;
constexpr int kExitNoModule = 5;
constexpr int kExitInvariants = 6; // an invariant did not hold (StepWatchdog::kExitHung: a step hung)

// Filled from the command line; an option that is not given stays empty, and from stays text until
// wmain converts it.
struct Options
{
    std::wstring data;
    std::wstring scenarioFile;
    std::wstring report; // where the run's report goes; empty: nowhere
    std::wstring plans;  // a plan file: run its plans instead of one scenario
    std::wstring results;
    std::wstring from;
};

// Takes the arguments in name-value pairs: for demo_host.exe --data D --report R, argc is 5 and
// the loop reads pairs at 1 and 3. An unknown name, or a name with no value after it, refuses the
// whole line; a repeated name keeps its last value.
bool ParseArguments(int argc, wchar_t** argv, Options& options)
{
    const std::pair<const wchar_t*, std::wstring*> named[] = {
        {L"--data", &options.data},   {L"--scenario", &options.scenarioFile}, {L"--report", &options.report},
        {L"--plans", &options.plans}, {L"--results", &options.results},       {L"--from", &options.from}};
    for (int i = 1; i < argc; ++i)
    {
        std::wstring* value = nullptr;
        for (const auto& option : named)
            value = std::wstring(argv[i]) == option.first ? option.second : value;
        if (value == nullptr || i + 1 == argc)
            return false;
        *value = argv[++i];
    }
    // --plans and --results only come together: one without the other is a usage error.
    return options.plans.empty() == options.results.empty();
}

// Without a file, the built-in scenario is parsed. On a parse failure, the parser's own message is
// folded into a longer one naming the file.
bool LoadScenario(const std::wstring& file, Scenario& scenario, std::string& error)
{
    if (file.empty())
        return ParseScenario(BuiltInScenarioText(), scenario, error);
    std::ifstream in(file.c_str(), std::ios::binary);
    if (!in)
        return Refuse(error, "cannot read the scenario file " + console_report::Narrow(file));
    std::ostringstream text;
    text << in.rdbuf();
    if (!ParseScenario(text.str(), scenario, error))
        return Refuse(error, "the scenario file " + console_report::Narrow(file) + " does not fit: " + error);
    return true;
}

void ShowPlan(const Scenario& scenario)
{
    for (const PlannedFault& fault : scenario.faults)
        console_report::Detail("fault plan: " + DescribeFault(fault));
}

// The heading says whether any invariant was violated, and each violation follows as its own
// detail line.
void ShowInvariants(const RunResult& result)
{
    console_report::Heading(result.violations.empty() ? "invariants: all hold" : "invariants: VIOLATED");
    for (const std::string& violation : result.violations)
        console_report::Detail(violation);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    Options options;
    if (!ParseArguments(argc, argv, options))
    {
        console_report::Error("usage: demo_host.exe [--data DIR] [--scenario FILE] [--report FILE]\n"
                              "       demo_host.exe --plans FILE --results FILE [--from N] [--data DIR]");
        return kExitUsage;
    }
    // Without --data, the folders sit under a data folder beside the program.
    const DemoFolders folders =
        FoldersIn(FullPath(options.data.empty() ? TestProgramFolder() + L"data" : options.data));
    std::string error;
    Scenario scenario;
    // In plan mode no scenario is loaded here, so the default Scenario's settings are the ones
    // seeded below.
    if (options.plans.empty() && !LoadScenario(options.scenarioFile, scenario, error))
    {
        console_report::Error(error);
        return kExitBadScenario;
    }
    if (!PrepareDataFolder(folders, error) || !SeedSettings(scenario.settings, folders, error))
    {
        console_report::Error(error);
        return kExitDataFolder;
    }

    console_report::Heading("demo host");
    // Loaded before the module object is created, so the module finds log.dll already loaded. A
    // missing library, or a path it refuses, is only reported, and the run goes on.
    const UniqueModule logLibrary = LoadLogLibrary();
    if (!logLibrary)
        console_report::Detail("log.dll not found beside the module: the module runs without its log library, "
                               "no log file is written");
    else if (const int pointed = PointLogAt(logLibrary, folders.log); pointed != 0)
        console_report::Error("log.dll cannot open the log file " + console_report::Narrow(folders.log) + " (" +
                              std::to_string(pointed) + ")");
    else
        console_report::Detail("log.dll loaded from " + console_report::Narrow(TestProgramFolder()) +
                               "; module log: " + console_report::Narrow(folders.log));
    // Watches log.dll's lines when it exports LogSetObserver; with a null library the watch stays
    // inactive.
    LogWatch log(logLibrary.Get());
    QvModuleLibrary module(L"qvmodule.dll");
    if (!module.Loaded())
    {
        console_report::Error("cannot load qvmodule.dll with its exports from " +
                              console_report::Narrow(TestProgramFolder()));
        return kExitNoModule;
    }
    console_report::Detail("module: " + console_report::Narrow(module.Path()));
    console_report::Detail("data folder: " + console_report::Narrow(folders.data));
    // _wtoi gives 0 for an empty or non-numeric --from, and that 0 is what the batch receives.
    if (!options.plans.empty())
        return RunPlanBatch(PlanBatch{options.plans, options.results, _wtoi(options.from.c_str()), folders.data},
                            module, logLibrary, log);
    ShowPlan(scenario);

    // Reports a hang and, given --report, writes a report describing the hung step. It captures
    // scenario and options by reference, so both must outlive the watchdog.
    StepWatchdog watchdog([&](const std::string& hang) {
        console_report::Error("hung: " + hang);
        if (!options.report.empty())
            WriteJsonFile(options.report, HungReportJson(scenario, hang));
    });
    // With faults, the same run without them first, to compare with (in the "baseline" folder).
    const bool faulty = !scenario.faults.empty();
    if (faulty)
        console_report::Detail("baseline: the same run without faults, in " + console_report::Narrow(folders.data) +
                               "\\baseline");
    // The baseline runs in its own baseline subfolder, so its data does not mix with the faulty
    // run's. Without faults the outcome is empty and no baseline is passed to RunScenario.
    const DayOutcome baseline =
        faulty ? RunBaseline(scenario, folders.data + L"\\baseline", module, log, watchdog, error) : DayOutcome();
    // An error from preparing the baseline folder ends the run before the scenario proper is
    // played.
    if (!error.empty())
    {
        console_report::Error(error);
        return kExitDataFolder;
    }

    // Only RunScenario is timed; the baseline run is not part of elapsed.
    const auto started = std::chrono::steady_clock::now();
    const RunResult result =
        RunScenario(scenario, folders, module, RunOptions{faulty ? &baseline : nullptr, &log, &watchdog});
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    // A report that cannot be written is reported but does not change the exit code.
    if (!options.report.empty() && !WriteJsonFile(options.report, RunReportJson(scenario, result, elapsed.count())))
        console_report::Error("cannot write the report " + console_report::Narrow(options.report));

    console_report::Heading("files");
    console_report::Detail("settings store: " + console_report::Narrow(folders.settings));
    if (logLibrary)
        console_report::Detail("module log: " + console_report::Narrow(folders.log));
    console_report::Detail("scanned files: " + console_report::Narrow(folders.files));
    ShowInvariants(result);
    console_report::Heading(result.asExpected ? "scenario finished: every step as expected"
                                              : "scenario finished with FAILED steps");
    // Violated invariants outrank failed steps: a run with both exits with 6, and a run with only
    // failed steps exits with 1.
    if (!result.violations.empty())
        return kExitInvariants;
    return result.asExpected ? 0 : kExitScenarioFailed;
}
