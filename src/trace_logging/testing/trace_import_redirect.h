#pragma once
// Points a loaded module's imports of StartTraceW, EnableTrace and ControlTraceW at a
// SimulatedTraceControl for as long as the object lives, then restores them. This is how the
// real qvmodule.dll reaches the simulation in tests and in the demo host.
// One redirect at a time per process; the module must stay loaded while it exists.
#include <windows.h>

#include <optional>

#include "trace_logging/testing/import_redirect.h"
#include "trace_logging/testing/simulated_trace_control.h"

class TraceImportRedirect
{
public:
    TraceImportRedirect(HMODULE module, SimulatedTraceControl& simulation);
    ~TraceImportRedirect();
    TraceImportRedirect(const TraceImportRedirect&) = delete;
    TraceImportRedirect& operator=(const TraceImportRedirect&) = delete;

    // How many of the three imports were found and redirected.
    int RedirectedCount() const { return redirect_->RedirectedCount(); }

private:
    std::optional<ImportRedirect> redirect_;
};
