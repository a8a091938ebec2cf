// The real qvmodule.dll, its PathFileExistsW import answering from a simulated file system in
// which every probe takes 50 ms: while StartRecheck looks at 2000 listed files, detections on the
// scanner's thread still return at once, and the silent task gets the files that exist.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "host_simulation/fake_host.h"
#include "host_simulation/test_timeouts.h"
#include "malware_monitor/imalware_monitor.h"
#include "malware_monitor/task_ids.h"
#include "malware_monitor/testing/simulated_files.h"
#include "malware_monitor/testing/threat_builders.h"
#include "module/iserv_plugin.h"
#include "module/testing/qv_module_library.h"
#include "module/testing/task_builders.h"
#include "sdk/unique_handle.h"
#include "sdk/utf8.h"

namespace {

using qv::cvsdk::FileScan::MalwareMonitor::IMalwareMonitor;

// 2000 probes at 50 ms each come to about 100 s. A detection is given kQuickMs, scaled by
// TestTimeoutMs, to return, so it cannot be waiting on the probes.
constexpr size_t kListed = 2000;
constexpr DWORD kSlowProbeMs = 50;
constexpr DWORD kQuickMs = 100;

// Path of listed file n, counted from 0, so the listed files run from file_0 to file_1999.
std::wstring ListedPath(size_t n)
{
    return L"C:\\listed\\file_" + std::to_wstring(n) + L".exe";
}

// A stored status in the current form listing every file from ListedPath, all under one threat
// name.
Json::Value ListedDocument()
{
    Json::Value detections(Json::arrayValue);
    for (size_t i = 0; i < kListed; ++i)
    {
        Json::Value element(Json::objectValue);
        element["object"] = qv::ToUtf8String(ListedPath(i).c_str());
        element["threatname"] = "Trojan.Listed";
        detections.append(element);
    }
    Json::Value document(Json::objectValue);
    document["malwarePresent"] = true;
    document["detections"] = detections;
    return document;
}

// Runs the call on a thread of its own; answers whether it returned within the bound. A call that
// did not is let finish (the probes are made quick) before the answer.
bool ReturnsWithin(DWORD boundMs, SimulatedFiles& files, std::function<void()> call)
{
    // A manual-reset event, unsignaled at first, that the caller thread sets once the call has
    // returned.
    UniqueKernelHandle returned(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE signal = returned.Get();
    std::thread caller([call, signal] {
        call();
        ::SetEvent(signal);
    });
    // Waits at most boundMs; WAIT_OBJECT_0 means the call returned in time.
    const bool quick = ::WaitForSingleObject(signal, boundMs) == WAIT_OBJECT_0;
    // A call still blocked is waiting on the probes; cutting their delay to 0 lets the recheck
    // finish so the call can return.
    if (!quick)
        files.SetProbeDelay(0);
    // Joined in both cases, so the call's captured references stay valid until it is done.
    caller.join();
    return quick;
}

TEST(DllSlowProbes, DetectionsReturnWhileStartRecheckProbesTheListedFilesOfTheDll)
{
    FakeHost host;
    host.settings.Seed(L"/FileScan.MalwareMonitor/", L"/Enabled", Json::Value(true));
    host.settings.Seed(L"/FileScan.MalwareMonitor/", L"/Status", ListedDocument());
    host.onDemand.AddTask(testing_records::MakeConfiguredTaskRecord(FULLSCAN_TASK_ID));

    QvModuleLibrary module;
    ASSERT_TRUE(module.Loaded());
    SimulatedFiles files;
    // Adds files 0 to 1998; with i + 1 < kListed, file 1999 is never added.
    for (size_t i = 0; i + 1 < kListed; ++i)
        files.Add(ListedPath(i)); // the last listed file is gone
    // Points the module's PathFileExistsW import at the simulated files. At least one redirected
    // import is needed, or the probes would reach the real disk.
    FileProbeRedirect redirect(module.Handle(), files);
    ASSERT_GE(redirect.RedirectedCount(), 1);

    void* object = nullptr;
    ASSERT_EQ(module.Create(L"FileScan.MalwareMonitor", IServPlugin::kId, &object), 0u);
    auto* plugin = static_cast<IServPlugin*>(object);
    auto* monitor = static_cast<IMalwareMonitor*>(plugin->QueryInterface(IMalwareMonitor::kId));
    ASSERT_EQ(plugin->Init(&host.host), 0u);
    ASSERT_EQ(plugin->Start(), 0u);
    for (int i = 0; i < 500 && host.onAccess.Subscribers().Count() == 0; ++i)
        ::Sleep(10);
    ASSERT_EQ(host.onAccess.Subscribers().Count(), 1u);

    // Set by the first probe, so the detections below are delivered while StartRecheck is inside
    // its probing.
    UniqueKernelHandle probing(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE signal = probing.Get();
    files.OnProbe([signal](size_t) { ::SetEvent(signal); });
    files.SetProbeDelay(kSlowProbeMs);
    // Starts at ~0u so that a StartRecheck that never stored its result cannot pass the check for
    // 0.
    std::atomic<uint32_t> started{~0u};
    // StartRecheck runs on its own thread because, with 50 ms probes, it stays blocked for a long
    // time.
    std::thread decision([&] { started = monitor->StartRecheck(); });
    ASSERT_EQ(::WaitForSingleObject(signal, TestTimeoutMs(5000)), WAIT_OBJECT_0);

    // duplicate names file 7, which is already listed; fresh names a path that is not. Both must
    // return within the bound.
    const auto duplicate = testing_records::MakeOnAccessThreat({ListedPath(7).c_str(), L"Trojan.Listed"});
    const auto fresh = testing_records::MakeOnAccessThreat({L"C:\\fresh\\new.exe", L"Trojan.New"});
    EXPECT_TRUE(ReturnsWithin(TestTimeoutMs(kQuickMs), files, [&] { host.onAccess.DeliverVirusFound(duplicate); }))
        << "a duplicate waited for the probes";
    EXPECT_TRUE(ReturnsWithin(TestTimeoutMs(kQuickMs), files, [&] { host.onAccess.DeliverVirusFound(fresh); }))
        << "a new item waited for the probes";
    // With the delay at 0, the remaining probes answer at once and the decision thread can be
    // joined.
    files.SetProbeDelay(0);
    decision.join();
    // The callback holds a raw copy of the event handle, which closes when probing goes out of
    // scope, so the callback is cleared first.
    files.OnProbe(nullptr);

    EXPECT_EQ(started.load(), 0u);
    const auto creates = host.onDemand.Creates();
    ASSERT_EQ(creates.size(), 1u);
    // 1999 targets: every listed file but file_1999, which does not exist.
    EXPECT_EQ(creates[0].record.scanTargets.size(), kListed - 1);

    plugin->Stop();
    plugin->UnInit();
    module.Destroy(L"FileScan.MalwareMonitor", object);
}

} // namespace
