#pragma once
// What one fault-free product day showed of the module's host calls (from the demo host's run
// report), and the fault plans a sweep derives from it: one run per planned fault.
#include <string>
#include <vector>

#include <json/value.h>

#include "host_simulation/fault_plan.h"

struct CensusSite
{
    HostCallId call = HostCallId::Count;
    std::string site; // "qvmodule.dll+0x1a2b"
    int calls = 0;
    int firstOccurrence = 0;
};

struct SweepCensus
{
    std::vector<int> calls; // per HostCallId
    std::vector<CensusSite> sites;

    int TotalCalls() const;
};

bool ParseCensus(const Json::Value& report, SweepCensus& census, std::string& error);

enum class SweepExtent
{
    FirstModeAtEverySite, // each call site once, at its first call, in the call's first mode
    EveryCallEveryMode,   // every call of the day (each occurrence of each slot or import) in every mode
};

// Planned faults in a stable order; delays last delayMs.
std::vector<PlannedFault> SweepPlans(const SweepCensus& census, SweepExtent extent, uint32_t delayMs);
