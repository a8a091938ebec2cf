#include "trace_logging/testing/trace_import_redirect.h"

namespace {

SimulatedTraceControl* g_simulation = nullptr;

ULONG WINAPI SimulatedStartTraceW(PTRACEHANDLE handle, LPCWSTR name, PEVENT_TRACE_PROPERTIES properties)
{
    return g_simulation->StartSession(handle, name, properties);
}

ULONG WINAPI SimulatedEnableTrace(ULONG enable, ULONG flags, ULONG level, LPCGUID provider, TRACEHANDLE handle)
{
    return g_simulation->EnableProvider(enable, flags, level, provider, handle);
}

ULONG WINAPI SimulatedControlTraceW(TRACEHANDLE handle, LPCWSTR name, PEVENT_TRACE_PROPERTIES properties,
                                    ULONG code)
{
    return g_simulation->ControlSession(handle, name, properties, code);
}

} // namespace

TraceImportRedirect::SimulationBinding::SimulationBinding(SimulatedTraceControl& simulation)
{
    g_simulation = &simulation;
}

TraceImportRedirect::SimulationBinding::~SimulationBinding()
{
    g_simulation = nullptr;
}

TraceImportRedirect::TraceImportRedirect(HMODULE module, SimulatedTraceControl& simulation)
    : binding_(simulation),
      startTrace_(module, "StartTraceW", reinterpret_cast<void*>(&SimulatedStartTraceW)),
      enableTrace_(module, "EnableTrace", reinterpret_cast<void*>(&SimulatedEnableTrace)),
      controlTrace_(module, "ControlTraceW", reinterpret_cast<void*>(&SimulatedControlTraceW))
{
}

TraceImportRedirect::~TraceImportRedirect() = default;

int TraceImportRedirect::RedirectedCount() const
{
    return startTrace_.RedirectedCount() + enableTrace_.RedirectedCount() + controlTrace_.RedirectedCount();
}
