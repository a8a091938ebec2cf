/*
 * Runs a fault sweep in one process. It reads a plan file holding one scenario and a list of fault
 * plans, then plays the scenario once without faults as the baseline. After that it plays the
 * scenario once for each plan from `from` on, each run in its own folder. One compact JSON line is
 * appended to the results file per run. A watchdog shares the index of the current run through
 * `running`, so a hang is still reported under the right index.
 */
#include "plan_batch.h"

#include <chrono>
#include <fstream>

#include <json/writer.h>

#include "console_report.h"
#include "demo_folders.h"
#include "demo_run.h"
#include "log_library.h"
#include "log_watch.h"
#include "run_report.h"
#include "step_watchdog.h"

namespace {

constexpr int kExitBadPlans = 3;

bool ReadPlans(const std::wstring& file, Scenario& scenario, std::vector<FaultPlan>& plans, std::string& error)
{
    Json::Value json;
    // The plan file must be a JSON object with a "plans" array; a missing or odd "scenario" is
    // rejected by ParseScenario.
    if (!ReadJsonFile(file, json) || !json.isObject() || !json["plans"].isArray())
        return Refuse(error, "cannot read the plan file " + console_report::Narrow(file));
    // ParseScenario takes text, so the "scenario" member is written back out to a string before it
    // is parsed.
    if (!ParseScenario(Json::writeString(Json::StreamWriterBuilder(), json["scenario"]), scenario, error))
        return Refuse(error, "the plan file's scenario does not fit: " + error);
    for (const Json::Value& faults : json["plans"])
    {
        FaultPlan plan;
        if (!ParseFaultPlan(faults, plan, error))
            return Refuse(error, "plan " + std::to_string(plans.size()) + " does not fit: " + error);
        plans.push_back(std::move(plan));
    }
    return true;
}

void AppendLine(const std::wstring& file, const Json::Value& line)
{
    // An empty indentation keeps each result on a single line.
    Json::StreamWriterBuilder compact;
    compact["indentation"] = "";
    // The file is opened in append mode on every call, so lines from earlier runs or earlier
    // batches stay. Binary mode writes "\n" as it is.
    std::ofstream out(file.c_str(), std::ios::binary | std::ios::app);
    out << Json::writeString(compact, line) << "\n";
}

Json::Value ResultLine(int index, const RunResult& result, long long elapsedMs)
{
    // A default Scenario is passed because the title and faults of the full report are not copied
    // into the line.
    const Json::Value report = RunReportJson(Scenario(), result, elapsedMs);
    Json::Value line(Json::objectValue);
    line["index"] = index;
    for (const char* member : {"injected", "violations", "asExpected", "ms", "slowestStep", "slowestStepMs"})
        line[member] = report[member];
    return line;
}

} // namespace

int RunPlanBatch(const PlanBatch& batch, QvModuleLibrary& module, const UniqueModule& logLibrary, LogWatch& log)
{
    Scenario scenario;
    std::vector<FaultPlan> plans;
    std::string error;
    if (!ReadPlans(batch.plansFile, scenario, plans, error))
    {
        console_report::Error(error);
        return kExitBadPlans;
    }
    // Stays -1 while the baseline plays, so a hang there is reported with index -1.
    int running = -1;
    // The lambda captures `running` by reference, so a hang reports the index of the run in
    // progress.
    StepWatchdog watchdog([&](const std::string& hang) {
        Json::Value line(Json::objectValue);
        line["index"] = running;
        line["violations"].append("hung: " + hang);
        AppendLine(batch.resultsFile, line);
    });
    console_report::SetQuiet(true);
    const DayOutcome baseline = RunBaseline(scenario, batch.data + L"\\baseline", module, log, watchdog, error);
    // RunBaseline returns an outcome, so failure is detected by a non-empty error.
    if (!error.empty())
    {
        console_report::Error(error);
        return kExitBadPlans;
    }
    // When `from` is at or past the number of plans, no run is played and the function returns 0.
    for (running = batch.from; running < static_cast<int>(plans.size()); ++running)
    {
        const DemoFolders folders = FoldersIn(batch.data + L"\\run-" + std::to_wstring(running));
        scenario.faults = plans[static_cast<size_t>(running)];
        if (!PrepareDataFolder(folders, error) || !SeedSettings(scenario.settings, folders, error))
        {
            console_report::Error(error);
            return kExitBadPlans;
        }
        if (logLibrary)
            PointLogAt(logLibrary, folders.log);
        // Clearing the log watch means each run is judged only by its own lines.
        log.Clear();
        const auto started = std::chrono::steady_clock::now();
        const RunResult result = RunScenario(scenario, folders, module, RunOptions{&baseline, &log, &watchdog});
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        AppendLine(batch.resultsFile, ResultLine(running, result, elapsed.count()));
    }
    return 0;
}
