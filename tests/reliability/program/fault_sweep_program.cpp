// The whole fault sweep, with its figures printed:
//   fault_sweep.exe [full | quick] [work folder = fault_sweep beside the program]
// full: every call of a product day in every mode its kind can show; quick: every call site
// once, at its first call, in its first mode (what the quick test command runs).
// Exit code 0 when no run broke an invariant, 1 otherwise.
#include <windows.h>

#include <cstdio>
#include <string>

#include "fault_sweep.h"
#include "module/testing/qv_module_library.h"
#include "sdk/utf8.h"

int wmain(int argc, wchar_t** argv)
{
    const std::wstring extent = argc > 1 ? argv[1] : L"full";
    if (extent != L"full" && extent != L"quick")
    {
        std::fprintf(stderr, "usage: fault_sweep.exe [full | quick] [work folder]\n");
        return 2;
    }
    SweepOptions options;
    options.extent = extent == L"full" ? SweepExtent::EveryCallEveryMode : SweepExtent::FirstModeAtEverySite;
    options.demoHost = TestProgramFolder() + L"..\\demo\\demo_host.exe";
    options.workFolder = argc > 2 ? argv[2] : TestProgramFolder() + L"fault_sweep";

    const SweepFigures f = RunFaultSweep(options);
    if (!f.error.empty())
    {
        std::printf("fault sweep could not run: %s\n", f.error.c_str());
        return 1;
    }
    std::printf("fault sweep (%s) through the demo host's product day, on a fresh store and on the list it left\n",
                qv::ToUtf8String(extent.c_str()).c_str());
    std::printf("  call sites %d (host calls in the two fault-free days %d)\n", f.callSites, f.hostCalls);
    std::printf("  runs %d in %d processes, failures injected %d\n", f.runs, f.processes, f.injected);
    std::printf("  invariant violations %d\n", static_cast<int>(f.failing.size()));
    std::printf("  slowest run %lld ms: %s run %d, %s (slowest step: %s)\n", f.slowest.ms, f.slowest.day.c_str(),
                f.slowest.index, DescribeFault(f.slowest.fault).c_str(), f.slowest.slowestStep.c_str());
    for (const std::string& missed : f.sitesMissed)
        std::printf("  site not reached by its planned failure: %s\n", missed.c_str());
    for (const SweepRun& run : f.failing)
        std::printf("%s\n", DescribeRun(run, options.demoHost).c_str());
    std::printf("  work folder: %s\n", qv::ToUtf8String(options.workFolder.c_str()).c_str());
    return f.failing.empty() ? 0 : 1;
}
