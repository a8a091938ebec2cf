#pragma once
// The machine-readable account of a run (--report FILE): the plan, the calls the module made and
// where, the failures injected, the invariants that did not hold and what the host saw. The
// sweep reads it; --baseline FILE gives a report's outcome to compare a run with.
#include <string>

#include <json/value.h>

#include "demo_run.h"
#include "scenario.h"

Json::Value RunReportJson(const Scenario& scenario, const RunResult& result, long long elapsedMs);
// A report of a run that did not end: the plan and the reason.
Json::Value HungReportJson(const Scenario& scenario, const std::string& hang);
bool WriteJsonFile(const std::wstring& path, const Json::Value& json);
bool ReadJsonFile(const std::wstring& path, Json::Value& json);
