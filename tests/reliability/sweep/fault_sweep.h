#pragma once
// The fault sweep: the demo host plays the built-in product day once without faults and counts
// every host call site the module reaches; then it plays the day once per planned fault, each
// with exactly that call failing, in batches of runs per process, and checks the invariants after
// each. It sweeps the day twice: on a fresh store, and on the list that day left (so loading a
// list matters too). A run that breaks one is
// kept with a scenario file that replays it through the demo host.
#include <string>
#include <vector>

#include "sweep_census.h"

struct SweepOptions
{
    SweepExtent extent = SweepExtent::FirstModeAtEverySite;
    std::wstring demoHost;   // demo_host.exe
    std::wstring workFolder; // emptied first; holds the runs, the reports and the replay files
    uint32_t delayMs = 200;  // what mode delay takes
};

struct SweepRun
{
    std::string day; // which day of the sweep
    int index = -1;  // in that day
    PlannedFault fault;
    std::vector<std::string> sites; // where the failure was injected
    long long ms = 0;
    std::string slowestStep;
    std::vector<std::string> violations;
    std::wstring replayFile; // for a failing run: its scenario
};

struct SweepFigures
{
    std::string error; // why the sweep could not run; empty when it did
    int callSites = 0; // distinct over both days
    int hostCalls = 0; // calls in both fault-free days
    int runs = 0;
    int injected = 0;  // failures injected, over all runs
    int processes = 0; // demo host processes the runs took
    std::vector<SweepRun> failing;
    SweepRun slowest;
    std::vector<std::string> sitesMissed; // planned sites no injection reached
};

SweepFigures RunFaultSweep(const SweepOptions& options);
// The run's plan, where it hit, what broke and how to replay it.
std::string DescribeRun(const SweepRun& run, const std::wstring& demoHost);
