/*
 * Maps FaultMode values to their plan names and back through one table. A mode missing from the
 * table is named "?", and ParseFaultMode never yields None, so "none" is rejected in a plan and
 * mode is left unchanged.
 */
#include "host_simulation/fault_mode.h"

namespace {

struct NamedMode
{
    FaultMode mode;
    const char* name;
};

constexpr NamedMode kNames[] = {
    {FaultMode::None, "none"},           {FaultMode::Error, "error"}, {FaultMode::Null, "null"},
    {FaultMode::Untouched, "untouched"}, {FaultMode::False, "false"}, {FaultMode::Delay, "delay"},
};

} // namespace

const char* FaultModeName(FaultMode mode)
{
    for (const NamedMode& named : kNames)
        if (named.mode == mode)
            return named.name;
    return "?";
}

bool ParseFaultMode(const std::string& text, FaultMode& mode)
{
    for (const NamedMode& named : kNames)
    {
        if (text == named.name && named.mode != FaultMode::None)
        {
            mode = named.mode;
            return true;
        }
    }
    return false;
}
