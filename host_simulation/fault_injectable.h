#pragma once
// Base of every fake plug-in: one check at the top of each slot asks the attached fault
// injector (none by default) how this call goes. Injected must be called from the slot itself:
// it is inlined there, so the call site it reports is the slot's caller in the module.
#include "host_simulation/host_faults.h"

class FaultInjectable
{
public:
    void AttachFaults(HostFaults* faults) noexcept { faults_ = faults; }
    HostFaults* AttachedFaults() const noexcept { return faults_; }

protected:
    [[gnu::always_inline]] inline InjectedFault Injected(HostCallId call)
    {
        return faults_ != nullptr ? faults_->At(call, __builtin_return_address(0)) : InjectedFault();
    }

private:
    HostFaults* faults_ = nullptr;
};
