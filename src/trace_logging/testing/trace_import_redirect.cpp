/*
 * Routes three tracing imports of a module to the one SimulatedTraceControl held in a file-level
 * pointer, through plain functions with the system signatures that forward each call. The pointer
 * is set before the slots are patched and cleared only after they are restored. No redirected call
 * therefore finds it null while the redirect lives.
 */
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

TraceImportRedirect::TraceImportRedirect(HMODULE module, SimulatedTraceControl& simulation)
{
    g_simulation = &simulation;
    redirect_.emplace(module, std::vector<ImportRedirect::Replacement>{
                                  {"StartTraceW", reinterpret_cast<void*>(&SimulatedStartTraceW)},
                                  {"EnableTrace", reinterpret_cast<void*>(&SimulatedEnableTrace)},
                                  {"ControlTraceW", reinterpret_cast<void*>(&SimulatedControlTraceW)}});
}

TraceImportRedirect::~TraceImportRedirect()
{
    redirect_.reset();
    g_simulation = nullptr;
}
