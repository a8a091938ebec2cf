#pragma once
// A fault plan as data: which call of which host slot or Win32 import fails, and how. A scenario
// file carries it as an array "faults" of objects such as
//   {"plugin": "CVSettings", "slot": 3, "occurrence": 2, "mode": "false"}
//   {"plugin": "CVSettings", "interface": "ISettingsAccessor", "slot": 16, "occurrence": 1, "mode": "untouched"}
//   {"import": "RegSetValueExW", "occurrence": 4, "mode": "error", "code": 5}
//   {"plugin": "FileScan.OnDemand", "slot": 4, "occurrence": 1, "mode": "delay", "ms": 300}
// "interface" is needed only where a plug-in serves several interfaces; "occurrence" counts the
// calls of that slot or import from 1, over the whole run.
#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

#include "host_simulation/fault_mode.h"
#include "host_simulation/host_call.h"

struct PlannedFault
{
    HostCallId call = HostCallId::Count;
    int occurrence = 1;
    FaultMode mode = FaultMode::None;
    uint32_t code = 0;    // mode Error: the answer (0: the call's usual failure code)
    uint32_t delayMs = 0; // mode Delay
};

using FaultPlan = std::vector<PlannedFault>;

// Reads an array of planned faults; false with a reason naming the entry when one does not fit.
bool ParseFaultPlan(const Json::Value& faults, FaultPlan& plan, std::string& error);
// A call as a plan names it: {"import": ...} or {"plugin": ..., "interface": ..., "slot": ...}.
Json::Value HostCallJson(HostCallId call);
bool ParseHostCall(const Json::Value& entry, HostCallId& call, std::string& error);
Json::Value FaultJson(const PlannedFault& fault);
Json::Value FaultPlanJson(const FaultPlan& plan);
// "call 2 of CVSettings ICVSettings slot 3 (Commit): false".
std::string DescribeFault(const PlannedFault& fault);
