// The quick part of the fault sweep, through the real DLL and the demo host: every host call site
// of the product day fails once, at its first call, in the first mode its kind can show, and no
// run may break an invariant. A failing run is listed with its plan and the scenario file that
// replays it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "fault_sweep.h"
#include "module/testing/qv_module_library.h"
#include "trace_logging/testing/test_folder.h"

namespace {

TEST(FaultSweep, EveryCallSiteFailingOnceBreaksNoInvariant)
{
    SweepOptions options;
    options.extent = SweepExtent::FirstModeAtEverySite;
    options.demoHost = TestProgramFolder() + L"..\\demo\\demo_host.exe";
    options.workFolder = TestProgramFolder() + L"fault_sweep_quick_" + std::to_wstring(::GetCurrentProcessId());

    const SweepFigures f = RunFaultSweep(options);
    ASSERT_EQ(f.error, "");
    // Every site of both days was swept, each run failed exactly its one call, and at the planned
    // site.
    EXPECT_GT(f.callSites, 0);
    EXPECT_GE(f.runs, f.callSites);
    EXPECT_EQ(f.injected, f.runs);
    std::string missed;
    for (const std::string& site : f.sitesMissed)
        missed += site + "\n";
    EXPECT_TRUE(f.sitesMissed.empty()) << missed;
    std::string failing;
    for (const SweepRun& run : f.failing)
        failing += DescribeRun(run, options.demoHost) + "\n";
    EXPECT_TRUE(f.failing.empty()) << failing;
    std::printf(
        "[ figures  ] call sites %d, runs %d, failures injected %d, invariant violations %d, slowest run %lld ms\n",
        f.callSites, f.runs, f.injected, static_cast<int>(f.failing.size()), f.slowest.ms);
    if (f.failing.empty())
        RemoveTree(options.workFolder);
}

} // namespace
