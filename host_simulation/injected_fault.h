#pragma once
// What a fake plug-in's slot is told to do by the fault plan for the call in progress. A delay
// has already been served when the slot learns of it, so the slot sees only the other modes.
#include <cstdint>

#include "host_simulation/fault_mode.h"

struct InjectedFault
{
    FaultMode mode = FaultMode::None;
    uint32_t code = 0; // the answer of mode Error

    bool Is(FaultMode wanted) const noexcept { return mode == wanted; }
    explicit operator bool() const noexcept { return mode != FaultMode::None; }
};
