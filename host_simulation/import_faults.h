#pragma once
// Points the Win32 imports of a loaded module that host_call.h lists at hooks that report each
// call to a fault injector and fail it as planned; every other call reaches the function the
// module imported before (which may itself be a simulation, such as the trace sessions').
// One instance per process at a time; it must go before the module unloads, and before any
// redirect installed ahead of it.
#include <windows.h>

#include <optional>

#include "host_simulation/host_faults.h"
#include "trace_logging/testing/import_redirect.h"

class ImportFaults
{
public:
    ImportFaults(HMODULE module, HostFaults& faults);
    ~ImportFaults();
    ImportFaults(const ImportFaults&) = delete;
    ImportFaults& operator=(const ImportFaults&) = delete;

    // How many import slots now reach a hook.
    int RedirectedCount() const { return redirect_->RedirectedCount(); }

private:
    std::optional<ImportRedirect> redirect_;
};
