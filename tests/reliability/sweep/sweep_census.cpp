/*
 * Turns a demo host census report into a SweepCensus and expands it into fault plans, either one
 * per call site or one per occurrence and mode of every host call.
 */
#include "sweep_census.h"

#include <numeric>

int SweepCensus::TotalCalls() const
{
    // This is the sum of the per-call counts, and 0 for an empty vector.
    return std::accumulate(calls.begin(), calls.end(), 0);
}

// The report is parsed into a local copy and moved into census only on success, so census is left
// unchanged when it returns false.
bool ParseCensus(const Json::Value& report, SweepCensus& census, std::string& error)
{
    if (!report.isObject() || !report["calls"].isArray() || !report["sites"].isArray())
    {
        error = "the report has no \"calls\" and \"sites\"";
        return false;
    }
    SweepCensus parsed;
    // Calls that the report does not list keep a count of 0. If a call appears twice, the later
    // entry's count wins.
    parsed.calls.assign(static_cast<size_t>(HostCallId::Count), 0);
    for (const Json::Value& entry : report["calls"])
    {
        HostCallId call = HostCallId::Count;
        if (!ParseHostCall(entry, call, error))
            return false;
        parsed.calls[static_cast<size_t>(call)] = entry["calls"].asInt();
    }
    for (const Json::Value& entry : report["sites"])
    {
        CensusSite site;
        if (!ParseHostCall(entry, site.call, error))
            return false;
        site.site = entry["site"].asString();
        site.calls = entry["calls"].asInt();
        site.firstOccurrence = entry["firstOccurrence"].asInt();
        parsed.sites.push_back(site);
    }
    census = std::move(parsed);
    return true;
}

std::vector<PlannedFault> SweepPlans(const SweepCensus& census, SweepExtent extent, uint32_t delayMs)
{
    std::vector<PlannedFault> plans;
    if (extent == SweepExtent::FirstModeAtEverySite)
    {
        for (const CensusSite& site : census.sites)
            plans.push_back(PlannedFault{site.call, site.firstOccurrence, InfoOf(site.call).modes.front(), 0, delayMs});
        return plans;
    }
    // Plans are ordered by call id, then occurrence from 1, then mode. For example, a call made 3
    // times that has 2 modes yields 6 plans.
    for (size_t call = 0; call < census.calls.size(); ++call)
    {
        const HostCallId id = static_cast<HostCallId>(call);
        for (int occurrence = 1; occurrence <= census.calls[call]; ++occurrence)
            for (FaultMode mode : InfoOf(id).modes)
                plans.push_back(PlannedFault{id, occurrence, mode, 0, delayMs});
    }
    return plans;
}
