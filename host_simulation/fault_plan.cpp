/*
 * Turns the JSON array of a fault plan into PlannedFault values and back. An entry's call is
 * resolved against the host-call catalogue, either by import name or by plug-in, slot and optional
 * interface. Its mode must be one the call allows, and occurrence, code and delay are then read
 * with their defaults. Parsing stops at the first bad entry and leaves the caller's plan as it
 * was. FaultJson and DescribeFault write only the fields that the mode uses.
 */
#include "host_simulation/fault_plan.h"

#include <algorithm>

namespace {

// The delay used when a plan gives no "ms".
constexpr uint32_t kDefaultDelayMs = 200;

bool Refuse(std::string& error, const std::string& where, const std::string& reason)
{
    error = where + ": " + reason;
    return false;
}

bool Reject(std::string& reason, std::string text)
{
    reason = std::move(text);
    return false;
}

// Accepts whole numbers from 0 that JSON stores as signed or unsigned; -1 is refused.
bool IsCount(const Json::Value& value)
{
    return value.isUInt() || (value.isInt() && value.asInt() >= 0);
}

} // namespace

// The call the entry names: an import by name, or a plug-in's slot (with its interface where the
// plug-in serves several).
bool ParseHostCall(const Json::Value& entry, HostCallId& call, std::string& reason)
{
    // When "import" is present it decides the call, and any "plugin" or "slot" keys are not
    // examined.
    if (entry.isMember("import"))
    {
        if (!entry["import"].isString())
            return Reject(reason, "\"import\" must be a string");
        for (const HostCallInfo& info : AllHostCalls())
        {
            // Only entries with a negative slot are imports, so a slot name such as "Subscribe"
            // never matches here.
            if (info.slot < 0 && entry["import"].asString() == info.name)
            {
                call = info.id;
                return true;
            }
        }
        return Reject(reason, "no fault can be injected into the import \"" + entry["import"].asString() + "\"");
    }
    if (!entry["plugin"].isString() || !entry["slot"].isInt())
        return Reject(reason, "expected \"import\", or \"plugin\" and \"slot\"");
    if (entry.isMember("interface") && !entry["interface"].isString())
        return Reject(reason, "\"interface\" must be a string");
    const std::string plugin = entry["plugin"].asString();
    const std::string interfaceName = entry.get("interface", "").asString();
    const int slot = entry["slot"].asInt();
    std::vector<HostCallId> matches;
    for (const HostCallInfo& info : AllHostCalls())
    {
        // An empty interface matches any; for example, "host" slot 1 matches both IPluginHost
        // GetComponentManager and IComponentManager ReleasePlugin, so that entry needs
        // "interface".
        if (info.slot == slot && slot >= 0 && plugin == info.plugin &&
            (interfaceName.empty() || interfaceName == info.interfaceName))
            matches.push_back(info.id);
    }
    if (matches.empty())
        return Reject(reason, "the module calls no slot " + std::to_string(slot) + " of \"" + plugin + "\"" +
                                  (interfaceName.empty() ? "" : " " + interfaceName));
    if (matches.size() > 1)
        return Reject(reason, "\"" + plugin + "\" serves slot " + std::to_string(slot) +
                                  " on several interfaces: add \"interface\"");
    call = matches.front();
    return true;
}

namespace {

bool ParseEntry(const Json::Value& entry, PlannedFault& fault, std::string& reason)
{
    if (!entry.isObject())
        return Reject(reason, "expected an object");
    if (!ParseHostCall(entry, fault.call, reason))
        return false;
    const HostCallInfo& info = InfoOf(fault.call);
    if (!entry["mode"].isString() || !ParseFaultMode(entry["mode"].asString(), fault.mode))
        return Reject(reason, "\"mode\" must be one of error, null, untouched, false, delay");
    if (std::find(info.modes.begin(), info.modes.end(), fault.mode) == info.modes.end())
        return Reject(reason, std::string(info.name) + " cannot show mode " + FaultModeName(fault.mode));
    // A missing occurrence means the first call.
    const Json::Value occurrence = entry.get("occurrence", 1);
    if (!occurrence.isInt() || occurrence.asInt() < 1)
        return Reject(reason, "\"occurrence\" must be a whole number from 1");
    fault.occurrence = occurrence.asInt();
    if (entry.isMember("code") && !IsCount(entry["code"]))
        return Reject(reason, "\"code\" must be a whole number");
    fault.code = entry.isMember("code") ? entry["code"].asUInt() : 0;
    if (entry.isMember("ms") && !IsCount(entry["ms"]))
        return Reject(reason, "\"ms\" must be a whole number");
    // A missing "ms" gives 200 even for modes other than Delay, where it is not used.
    fault.delayMs = entry.isMember("ms") ? entry["ms"].asUInt() : kDefaultDelayMs;
    return true;
}

} // namespace

bool ParseFaultPlan(const Json::Value& faults, FaultPlan& plan, std::string& error)
{
    if (!faults.isArray())
        return Refuse(error, "faults", "expected an array");
    // Entries are collected in a local plan so that a failure part-way leaves plan untouched.
    FaultPlan parsed;
    for (Json::ArrayIndex i = 0; i < faults.size(); ++i)
    {
        PlannedFault fault;
        std::string reason;
        if (!ParseEntry(faults[i], fault, reason))
            return Refuse(error, "fault " + std::to_string(i + 1), reason);
        parsed.push_back(fault);
    }
    plan = std::move(parsed);
    return true;
}

Json::Value HostCallJson(HostCallId call)
{
    const HostCallInfo& info = InfoOf(call);
    Json::Value entry(Json::objectValue);
    if (IsImport(call))
    {
        entry["import"] = info.name;
    }
    else
    {
        entry["plugin"] = info.plugin;
        // The interface is always written, so the entry parses back to the same call even where
        // the plug-in serves several interfaces.
        entry["interface"] = info.interfaceName;
        entry["slot"] = info.slot;
    }
    return entry;
}

Json::Value FaultJson(const PlannedFault& fault)
{
    Json::Value entry = HostCallJson(fault.call);
    entry["occurrence"] = fault.occurrence;
    entry["mode"] = FaultModeName(fault.mode);
    // A code of 0 is left out and reads back as 0, which is the same plan.
    if (fault.mode == FaultMode::Error && fault.code != 0)
        entry["code"] = fault.code;
    if (fault.mode == FaultMode::Delay)
        entry["ms"] = fault.delayMs;
    return entry;
}

Json::Value FaultPlanJson(const FaultPlan& plan)
{
    Json::Value faults(Json::arrayValue);
    for (const PlannedFault& fault : plan)
        faults.append(FaultJson(fault));
    return faults;
}

std::string DescribeFault(const PlannedFault& fault)
{
    // For example "call 1 of RegSetValueExW (advapi32): error 5", or "... : delay 300 ms" for a
    // delay.
    std::string text = "call " + std::to_string(fault.occurrence) + " of " + HostCallText(fault.call) + ": " +
                       FaultModeName(fault.mode);
    if (fault.mode == FaultMode::Error && fault.code != 0)
        text += " " + std::to_string(fault.code);
    if (fault.mode == FaultMode::Delay)
        text += " " + std::to_string(fault.delayMs) + " ms";
    return text;
}
