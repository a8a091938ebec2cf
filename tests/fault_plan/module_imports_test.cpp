// The Win32 calls of the real qvmodule.dll reach the fault injector and the handle ledger
// through its redirected imports; whatever the plan does not fail goes on to the system.
#include <gtest/gtest.h>

#include "host_simulation/fake_host.h"
#include "host_simulation/import_faults.h"
#include "host_simulation/module_handles.h"
#include "module/iserv_plugin.h"
#include "module/testing/qv_module_library.h"

namespace {

// The component name that both Create and Destroy are given.
constexpr const wchar_t* kMonitorName = L"FileScan.MalwareMonitor";

class ModuleImports : public ::testing::Test
{
protected:
    // If Create fails, the EXPECT records it and the cast of the still-null object is returned.
    IServPlugin* CreateMonitor()
    {
        void* object = nullptr;
        EXPECT_EQ(module.Create(kMonitorName, IServPlugin::kId, &object), 0u);
        return static_cast<IServPlugin*>(object);
    }
    // UnInit comes first, before the object is handed back to the module for destruction.
    void Destroy(IServPlugin* monitor)
    {
        monitor->UnInit();
        module.Destroy(kMonitorName, monitor);
    }

    QvModuleLibrary module;
    FakeHost host;
};

TEST_F(ModuleImports, APlannedFailureReachesTheDllAndOtherCallsGoThrough)
{
    ASSERT_TRUE(module.Loaded());
    // Only the second CreateEventW call the module makes is failed, in Error mode; the first goes
    // on to the system.
    HostFaults faults(FaultPlan{PlannedFault{HostCallId::CreateEventW, 2, FaultMode::Error, 0, 0}});
    ImportFaults imports(module.Handle(), faults);
    // With no import redirected, the planned fault could never reach the DLL, so the test stops
    // here.
    ASSERT_GT(imports.RedirectedCount(), 0);

    IServPlugin* first = CreateMonitor();
    EXPECT_EQ(first->Init(&host.host), 0u) << "the first stop event is made";
    IServPlugin* second = CreateMonitor();
    // The second monitor's Init makes the second CreateEventW call, the planned one, so it returns
    // the expected nonzero answer.
    EXPECT_EQ(second->Init(&host.host), 15010u) << "the second cannot be";
    Destroy(second);
    Destroy(first);

    // Both calls are counted, though only one was failed; the injection's site is the module name
    // followed by an offset.
    EXPECT_EQ(faults.Calls(HostCallId::CreateEventW), 2);
    ASSERT_EQ(faults.Injections().size(), 1u);
    EXPECT_EQ(faults.Injections()[0].site.rfind("qvmodule.dll+0x", 0), 0u) << faults.Injections()[0].site;
}

TEST_F(ModuleImports, TheLedgerHoldsWhatTheModuleOpenedUntilItClosesIt)
{
    ASSERT_TRUE(module.Loaded());
    // The ledger watches handles opened through the module's imports, keyed by the import's name.
    ModuleHandles handles(module.Handle());
    IServPlugin* monitor = CreateMonitor();
    ASSERT_EQ(monitor->Init(&host.host), 0u);
    EXPECT_EQ(handles.Open().count("CreateEventW"), 1u) << "the stop event";
    Destroy(monitor);
    EXPECT_EQ(handles.OpenCount(), 0);
}

} // namespace
