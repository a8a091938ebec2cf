/*
 * Turns a scenario and the result of its run into a JSON report, and reads and writes JSON files
 * with jsoncpp. RunReportJson builds the full report: the plan, per-call counts, the call sites,
 * the injected faults, the violations and the outcome. HungReportJson keeps only the plan and the
 * hang reason. ReadJsonFile parses a file into a value, and WriteJsonFile replaces a file with a
 * value written by the default styled writer.
 */
#include "run_report.h"

#include <fstream>
#include <sstream>

#include <json/reader.h>
#include <json/writer.h>

namespace {

// Builds a JSON array from the strings, in their order.
Json::Value Strings(const std::vector<std::string>& texts)
{
    Json::Value array(Json::arrayValue);
    for (const std::string& text : texts)
        array.append(text);
    return array;
}

} // namespace

Json::Value RunReportJson(const Scenario& scenario, const RunResult& result, long long elapsedMs)
{
    Json::Value report(Json::objectValue);
    report["title"] = scenario.title;
    report["faults"] = FaultPlanJson(scenario.faults);
    report["asExpected"] = result.asExpected;
    report["ms"] = static_cast<Json::Int64>(elapsedMs);
    report["slowestStep"] = result.slowestStep;
    report["slowestStepMs"] = static_cast<Json::Int64>(result.slowestStepMs);
    report["calls"] = Json::Value(Json::arrayValue);
    // `calls` is indexed by HostCallId. Entries with a zero count are skipped, so the array lists
    // only the calls the module actually made.
    for (size_t call = 0; call < result.calls.size(); ++call)
    {
        if (result.calls[call] == 0)
            continue;
        Json::Value entry = HostCallJson(static_cast<HostCallId>(call));
        entry["calls"] = result.calls[call];
        report["calls"].append(entry);
    }
    report["sites"] = Json::Value(Json::arrayValue);
    // Each site records its call, its text, how many calls it saw and its first occurrence.
    for (const HostFaults::Site& site : result.sites)
    {
        Json::Value entry = HostCallJson(site.call);
        entry["site"] = site.Text();
        entry["calls"] = site.calls;
        entry["firstOccurrence"] = site.firstOccurrence;
        report["sites"].append(entry);
    }
    report["injected"] = Json::Value(Json::arrayValue);
    for (const HostFaults::Injection& injection : result.injections)
    {
        Json::Value entry = FaultJson(injection.fault);
        entry["site"] = injection.site;
        report["injected"].append(entry);
    }
    report["violations"] = Strings(result.violations);
    report["outcome"] = OutcomeJson(result.outcome);
    return report;
}

Json::Value HungReportJson(const Scenario& scenario, const std::string& hang)
{
    Json::Value report(Json::objectValue);
    report["title"] = scenario.title;
    report["faults"] = FaultPlanJson(scenario.faults);
    report["violations"] = Strings({"hung: " + hang});
    return report;
}

bool WriteJsonFile(const std::wstring& path, const Json::Value& json)
{
    // The file is truncated, so an earlier report at the same path is replaced, not extended.
    std::ofstream file(path.c_str(), std::ios::binary | std::ios::trunc);
    file << Json::writeString(Json::StreamWriterBuilder(), json);
    // Returns false when the file could not be opened or the write set the stream's fail state.
    return static_cast<bool>(file);
}

bool ReadJsonFile(const std::wstring& path, Json::Value& json)
{
    std::ifstream file(path.c_str(), std::ios::binary);
    if (!file)
        return false;
    Json::CharReaderBuilder reader;
    std::string errors;
    // The parser's error text is dropped; the caller sees only false for a missing file or invalid
    // JSON.
    return Json::parseFromStream(reader, file, &json, &errors);
}
