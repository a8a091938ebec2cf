#pragma once
// Many runs of one scenario in one process, each with its own fault plan: what the fault sweep
// drives. A plan file is {"scenario": <a scenario document>, "plans": [[<fault>, ...], ...]}.
// The batch first plays the scenario without faults (the baseline every run is compared with, and
// the warm-up after which the process's handles and threads are counted), then plays it once per
// plan from `from` on, each run in its own folder below the data folder, and appends one line of
// JSON per run to the results file:
//   {"index": i, "injected": [...], "violations": [...], "asExpected": bool, "ms": n}
// A run that hangs still gets its line (from the watchdog) before the process ends; a run that
// ends the process gets none, so whoever reads the results knows which run did.
#include <string>

#include "sdk/unique_handle.h"

class LogWatch;
class QvModuleLibrary;

struct PlanBatch
{
    std::wstring plansFile;
    std::wstring resultsFile;
    int from = 0;
    std::wstring data;
};

// 0 when every run from `from` on was played, 3 when the plan file does not fit.
int RunPlanBatch(const PlanBatch& batch, QvModuleLibrary& module, const UniqueModule& logLibrary, LogWatch& log);
