/*
 * Creates, inits, starts, stops and destroys the monitor and the assistant over and over from one
 * loaded module, each time with a fresh FakeHost, to show nothing piles up across lifecycles.
 * Process counts are read after the warm-up, at the midpoint and at the end.
 */
#include "lifecycle_cycles.h"

#include "host_simulation/fake_host.h"
#include "logging/testing/log_recorder.h"
#include "malware_monitor/imalware_monitor.h"
#include "module/iserv_plugin.h"
#include "module/testing/qv_module_library.h"

namespace {

using qv::cvsdk::FileScan::MalwareMonitor::IMalwareMonitor;

// Teardown runs even when a step failed. A cycle passes only if every call returned 0 and the host
// afterwards has nothing outstanding and no live settings accessors.
bool MonitorCycle(const QvModuleLibrary& module)
{
    FakeHost host;
    void* object = nullptr;
    if (module.Create(L"FileScan.MalwareMonitor", IServPlugin::kId, &object) != 0 || object == nullptr)
        return false;
    auto* plugin = static_cast<IServPlugin*>(object);
    auto* monitor = static_cast<IMalwareMonitor*>(plugin->QueryInterface(IMalwareMonitor::kId));
    bool ok = monitor != nullptr && plugin->Init(&host.host) == 0 && plugin->Start() == 0;
    // Enable starts the worker thread; Stop must end it and give everything back.
    ok = ok && monitor->Enable(true) == 0;
    plugin->Stop();
    plugin->UnInit();
    module.Destroy(L"FileScan.MalwareMonitor", object);
    return ok && host.manager.Outstanding() == 0 && host.settings.LiveAccessors() == 0;
}

bool AssistantCycle(const QvModuleLibrary& module)
{
    FakeHost host;
    void* object = nullptr;
    if (module.Create(L"HalvexArkLoggingAssistant", IServPlugin::kId, &object) != 0 || object == nullptr)
        return false;
    auto* plugin = static_cast<IServPlugin*>(object);
    const bool ok = plugin->Init(&host.host) == 0 && plugin->Start() == 0;
    plugin->Stop();
    plugin->UnInit();
    module.Destroy(L"HalvexArkLoggingAssistant", object);
    return ok && host.manager.Outstanding() == 0;
}

} // namespace

LifecycleFigures RunLifecycleCycles(int warmUp, int cycles)
{
    LifecycleFigures figures;
    // The recording log keeps every line; cleared each cycle so only the module's memory counts.
    LogRecorder recorder;
    QvModuleLibrary module;
    // If the module cannot load, every cycle counts as failed.
    if (!module.Loaded())
    {
        figures.failures = cycles;
        return figures;
    }
    // With warmUp 20 and cycles 1000, before is read at i 20 and middle at i 520. The loop runs
    // 1020 times and counts 1000 cycles.
    for (int i = 0; i < warmUp + cycles; ++i)
    {
        if (i == warmUp)
            figures.before = ReadProcessCounts();
        if (i == warmUp + cycles / 2)
            figures.middle = ReadProcessCounts();
        // If the monitor cycle fails, the assistant cycle is skipped, so each pass adds at most
        // one failure.
        if (!MonitorCycle(module) || !AssistantCycle(module))
            ++figures.failures;
        recorder.Clear();
        if (i >= warmUp)
            ++figures.cycles;
    }
    figures.after = ReadProcessCounts();
    return figures;
}
