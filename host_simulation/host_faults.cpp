/*
 * Counts every hooked call both per call id and per call site, resolves each site's module and
 * offset once, and checks the running occurrence number against the plan to choose the fault. One
 * mutex guards the counters, the site and location maps, and the injection list. A planned delay
 * is slept after that lock is released, so calls on other threads keep being counted meanwhile.
 */
#include "host_simulation/host_faults.h"

#include <windows.h>

#include <cstdio>

// calls_ holds one counter per HostCallId, indexed by the enum's value, so Count sizes it exactly.
HostFaults::HostFaults(FaultPlan plan) : plan_(std::move(plan)), calls_(static_cast<size_t>(HostCallId::Count), 0) {}

std::string HostFaults::Site::Text() const
{
    char offsetText[32];
    std::snprintf(offsetText, sizeof offsetText, "+0x%llx", static_cast<unsigned long long>(offset));
    return module + offsetText;
}

// The module holding the address and the address's offset in it; the module's name stays empty
// for an address outside any module.
std::pair<std::string, uintptr_t> HostFaults::Locate(const void* caller)
{
    const auto known = locations_.find(caller);
    if (known != locations_.end())
        return known->second;
    HMODULE module = nullptr;
    std::pair<std::string, uintptr_t> location{std::string(), reinterpret_cast<uintptr_t>(caller)};
    if (::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             static_cast<LPCWSTR>(caller), &module))
    {
        char path[MAX_PATH];
        const DWORD length = ::GetModuleFileNameA(module, path, MAX_PATH);
        // An answer of MAX_PATH means the path was cut short, so the name is left empty rather
        // than taken from a truncated path.
        const std::string file(path, length < MAX_PATH ? length : 0);
        // With no separator, find_last_of gives npos and npos + 1 wraps to 0, so the whole string
        // is kept.
        location.first = file.substr(file.find_last_of("\\/") + 1);
        location.second -= reinterpret_cast<uintptr_t>(module);
    }
    locations_.emplace(caller, location);
    return location;
}

InjectedFault HostFaults::At(HostCallId call, const void* caller)
{
    PlannedFault planned;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Occurrences number from 1 per call id across all sites: the third RegOpenKeyExW call
        // from anywhere is occurrence 3, and that is what plan entries match.
        const int occurrence = ++calls_[static_cast<size_t>(call)];
        Site& site = sites_[std::make_pair(call, caller)];
        if (site.calls++ == 0)
        {
            const auto location = Locate(caller);
            site.call = call;
            site.module = location.first;
            site.offset = location.second;
            site.firstOccurrence = occurrence;
        }
        for (const PlannedFault& fault : plan_)
        {
            // Only the first plan entry for this call and occurrence applies; later duplicates are
            // ignored.
            if (fault.call == call && fault.occurrence == occurrence)
            {
                planned = fault;
                injections_.push_back(Injection{fault, site.Text(), std::chrono::steady_clock::now()});
                break;
            }
        }
    }
    // The delay is served with the mutex released; the caller then goes on as if no fault had been
    // planned.
    if (planned.mode == FaultMode::Delay)
    {
        ::Sleep(planned.delayMs);
        return InjectedFault();
    }
    // A plan code of 0 falls back to the call's default from InfoOf; with no planned fault the
    // mode stays None, so the code is never used.
    return InjectedFault{planned.mode, planned.code != 0 ? planned.code : InfoOf(call).code};
}

int HostFaults::Calls(HostCallId call) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_[static_cast<size_t>(call)];
}

std::vector<HostFaults::Site> HostFaults::Sites() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Site> sites;
    for (const auto& site : sites_)
        sites.push_back(site.second);
    return sites;
}

std::vector<HostFaults::Injection> HostFaults::Injections() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return injections_;
}
