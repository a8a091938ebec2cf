#pragma once
// The fake host's fault injector. Every hooked call (a fake plug-in's slot, a redirected Win32
// import) reports itself here with the address it was called from; the injector counts the calls
// per slot or import and per call site, and answers the fault that the plan sets for this
// occurrence. Delays are served here, before the call goes on. Thread-safe.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host_simulation/fault_plan.h"
#include "host_simulation/injected_fault.h"

class HostFaults
{
public:
    // One place in a module that calls a slot or import; offset is relative to the module's base.
    struct Site
    {
        HostCallId call = HostCallId::Count;
        std::string module; // file name, e.g. "qvmodule.dll"
        uintptr_t offset = 0;
        int calls = 0;
        int firstOccurrence = 0; // the call's occurrence number (over all its sites) when first made here

        std::string Text() const; // "qvmodule.dll+0x1a2b"
    };
    struct Injection
    {
        PlannedFault fault;
        std::string site;
        std::chrono::steady_clock::time_point at;
    };

    explicit HostFaults(FaultPlan plan = FaultPlan());
    HostFaults(const HostFaults&) = delete;
    HostFaults& operator=(const HostFaults&) = delete;

    // Counts the call made from caller (a return address) and answers its planned fault.
    InjectedFault At(HostCallId call, const void* caller);

    const FaultPlan& Plan() const noexcept { return plan_; }
    int Calls(HostCallId call) const;
    std::vector<Site> Sites() const;
    std::vector<Injection> Injections() const;

private:
    std::pair<std::string, uintptr_t> Locate(const void* caller);

    const FaultPlan plan_;
    mutable std::mutex mutex_;
    std::vector<int> calls_;
    std::map<std::pair<HostCallId, const void*>, Site> sites_;
    std::map<const void*, std::pair<std::string, uintptr_t>> locations_;
    std::vector<Injection> injections_;
};
