#pragma once
// How one host call fails when a fault plan names it. Which modes a call can show depends on its
// kind (host_call.h lists them per call).
#include <string>

enum class FaultMode
{
    None,      // the call behaves normally
    Error,     // answers an error code (a Win32 call: its failure value, the code as last error)
    Null,      // answers null, or success with an empty or null result
    Untouched, // answers success but leaves its out-value as it was
    False,     // a boolean call answers false
    Delay,     // takes the planned time, then behaves normally
};

// The mode's name in a fault plan ("error", "null", "untouched", "false", "delay").
const char* FaultModeName(FaultMode mode);
// False when the text names no mode.
bool ParseFaultMode(const std::string& text, FaultMode& mode);
