#pragma once
// Executes a scenario against the real qvmodule.dll and the fake host, reporting every step,
// with the scenario's fault plan applied to the host's calls and the invariants checked.
#include <memory>
#include <string>
#include <vector>

#include "day_outcome.h"
#include "demo_folders.h"
#include "host_simulation/host_faults.h"
#include "scenario.h"

class LogWatch;
class QvModuleLibrary;
class StepWatchdog;

struct RunOptions
{
    const DayOutcome* baseline = nullptr; // the same run without faults; null: none to compare with
    LogWatch* log = nullptr;              // the module's log lines; null: not observed
    StepWatchdog* watchdog = nullptr;     // bounds every step; null: none
};

struct RunResult
{
    bool asExpected = true;              // every step answered as expected
    std::vector<std::string> violations; // invariants that did not hold
    DayOutcome outcome;
    std::vector<int> calls;              // per HostCallId: how often the module made it
    std::vector<HostFaults::Site> sites; // where it made them
    std::vector<HostFaults::Injection> injections;
    std::string slowestStep;
    long long slowestStepMs = 0;
};

RunResult RunScenario(const Scenario& scenario, const DemoFolders& folders, QvModuleLibrary& module,
                      const RunOptions& options);

// The scenario without its faults, quietly, in a data folder of its own: what a faulty run is
// compared with. error tells when the folder could not be prepared.
DayOutcome RunBaseline(const Scenario& scenario, const std::wstring& data, QvModuleLibrary& module, LogWatch& log,
                       StepWatchdog& watchdog, std::string& error);
