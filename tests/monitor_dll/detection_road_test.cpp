// One detection's road through the real qvmodule.dll and the fake host: on-access detection,
// silent recheck over the listed file, a detection cached while it runs, the refresh, the
// status reaching every listener, and the list kept in the settings.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "host_simulation/fake_host.h"
#include "malware_monitor/imalware_monitor.h"
#include "malware_monitor/monitor_listener.h"
#include "malware_monitor/task_ids.h"
#include "malware_monitor/testing/threat_builders.h"
#include "module/iserv_plugin.h"
#include "module/testing/qv_module_library.h"
#include "module/testing/task_builders.h"
#include "sdk/utf8.h"

namespace {

using qv::cvsdk::FileScan::MalwareMonitor::IMalwareMonitor;
using namespace testing_records;

// An owned copy of one notification. Each object path is held as its own wstring, so nothing
// points into the module's array once OnStatusChanged returns.
struct ReceivedStatus
{
    bool present;
    uint32_t total;
    std::vector<std::wstring> objects;
};

// Copies what it receives, as a listener in another module must.
class RecordingListener final : public MalwareStatusListener
{
public:
    // Builds the copy outside the lock and takes the lock only to append. A null detections array
    // yields an entry with an empty object list rather than a crash, since the loop condition
    // checks it before each read.
    int OnStatusChanged(const MalwareStatus& status) override
    {
        ReceivedStatus copy{status.malwarePresent, status.totalDetectionCount, {}};
        for (uint32_t i = 0; status.detections != nullptr && i < status.detections->count; ++i)
            copy.objects.push_back(status.detections->data[i].object.c_str());
        std::lock_guard<std::mutex> guard(lock);
        received.push_back(copy);
        return 0;
    }
    // Returns a copy taken under the lock, so the test reads a stable snapshot even if another
    // notification is being appended.
    std::vector<ReceivedStatus> Received()
    {
        std::lock_guard<std::mutex> guard(lock);
        return received;
    }

private:
    std::mutex lock;
    std::vector<ReceivedStatus> received;
};

// A folder under the temp path named after the process id, so parallel runs of the test program do
// not share it. The files are real because the recheck targets only listed files that exist.
class TempFolder
{
public:
    TempFolder()
    {
        wchar_t base[MAX_PATH];
        ::GetTempPathW(MAX_PATH, base);
        path = std::wstring(base) + L"qv_road_" + std::to_wstring(::GetCurrentProcessId());
        ::CreateDirectoryW(path.c_str(), nullptr);
    }
    // Deletes only the files made through MakeFile, then the folder; RemoveDirectoryW succeeds
    // only once the folder is empty.
    ~TempFolder()
    {
        for (const std::wstring& file : files)
            ::DeleteFileW(file.c_str());
        ::RemoveDirectoryW(path.c_str());
    }
    std::wstring MakeFile(const wchar_t* name)
    {
        std::wstring file = path + L"\\" + name;
        // The temporary stream is destroyed at the end of this statement, so the one-byte file is
        // written and closed before its path is handed out.
        std::ofstream(file.c_str()) << "x";
        files.push_back(file);
        return file;
    }
    std::wstring path;
    std::vector<std::wstring> files;
};

// Reads the Status document the fake settings hold and lists each detection's object, converted
// from UTF-8. It returns an empty list when nothing has been stored.
std::vector<std::wstring> StoredObjects(const FakeHost& host)
{
    std::vector<std::wstring> objects;
    const auto stored = host.settings.Stored(L"/FileScan.MalwareMonitor/", L"/Status");
    if (!stored)
        return objects;
    for (const Json::Value& element : (*stored)["detections"])
        objects.push_back(qv::FromUtf8(element["object"].asCString()).c_str());
    return objects;
}

TEST(DetectionRoad, DetectionRecheckCacheRefreshPublishAndPersist)
{
    TempFolder folder;
    const std::wstring infected = folder.MakeFile(L"infected.exe");
    const std::wstring later = folder.MakeFile(L"later.exe");

    FakeHost host;
    // The configured full scan is what the silent recheck task is copied from; without it there is
    // no task to copy.
    host.onDemand.AddTask(MakeConfiguredTaskRecord(FULLSCAN_TASK_ID));
    // Enabled is seeded so Start brings the worker thread up.
    host.settings.Seed(L"/FileScan.MalwareMonitor/", L"/Enabled", Json::Value(true));

    QvModuleLibrary module;
    ASSERT_TRUE(module.Loaded());
    void* object = nullptr;
    ASSERT_EQ(module.Create(L"FileScan.MalwareMonitor", IServPlugin::kId, &object), 0u);
    auto* plugin = static_cast<IServPlugin*>(object);
    auto* monitor = static_cast<IMalwareMonitor*>(plugin->QueryInterface(IMalwareMonitor::kId));
    ASSERT_NE(monitor, nullptr);

    ASSERT_EQ(plugin->Init(&host.host), 0u);
    ASSERT_EQ(plugin->Start(), 0u);
    // Two listeners show that the status is delivered to each registered one, not just the first.
    RecordingListener first, second;
    ASSERT_EQ(monitor->RegisterListener(&first, 0, 0), 0u);
    ASSERT_EQ(monitor->RegisterListener(&second, 0, 0), 0u);

    // The worker thread subscribes on its own; wait until the scanners see it.
    for (int i = 0; i < 500 && host.onAccess.Subscribers().Count() == 0; ++i)
        ::Sleep(10);
    // The loop gives up after 500 tries of 10 ms, about 5 s, and this assert then reports the
    // missing subscription.
    ASSERT_EQ(host.onAccess.Subscribers().Count(), 1u);

    // 1. On-access detection: listed and saved.
    ASSERT_TRUE(host.onAccess.DeliverVirusFound(MakeOnAccessThreat({infected.c_str(), L"Trojan.A"})));
    // The detection is saved at once, with no task involved.
    EXPECT_EQ(StoredObjects(host), std::vector<std::wstring>{infected});

    // 2. Recheck: the silent task copies the full scan with the listed file as its target.
    ASSERT_EQ(monitor->StartRecheck(), 0u);
    // Creates records every task creation the host saw; exactly one, the silent task, is expected.
    const auto creates = host.onDemand.Creates();
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0].record.id, SILENT_TASK_ID);
    ASSERT_EQ(creates[0].record.scanTargets.size(), 1u);
    EXPECT_STREQ(creates[0].record.scanTargets[0].c_str(), infected.c_str());
    ASSERT_EQ(host.onDemand.Starts().size(), 1u);

    // 3. While it runs, a new detection is cached (and already kept in the settings).
    const TaskReference silentTask = MakeTaskReference(SILENT_TASK_ID);
    // Reporting the silent task as running is what makes the next detection go to the cache
    // instead of straight into the list.
    ASSERT_TRUE(host.onDemand.ReportTaskRunning(silentTask));
    ASSERT_TRUE(host.onAccess.DeliverVirusFound(MakeOnAccessThreat({later.c_str(), L"Worm.B"})));
    EXPECT_EQ(StoredObjects(host), (std::vector<std::wstring>{infected, later}));
    // No listener has been told anything yet, neither of the first detection nor of the cached
    // one. The single notification comes when the task ends.
    EXPECT_TRUE(first.Received().empty());

    // 4. The silent task ends and still finds the first file: list = findings + cache.
    FakeOnDemand::TaskEnd end;
    end.threats.push_back(MakeThreat(infected.c_str(), L"Trojan.A"));
    // SetResults gives the findings the monitor reads back for this task. FinishTask then delivers
    // the end, which triggers the refresh.
    host.onDemand.SetResults(silentTask, end.threats);
    ASSERT_TRUE(host.onDemand.FinishTask(silentTask, end));

    for (RecordingListener* listener : {&first, &second})
    {
        const auto received = listener->Received();
        ASSERT_EQ(received.size(), 1u);
        EXPECT_TRUE(received[0].present);
        // 2 = infected from the task's findings + later from the cache; infected, found both ways,
        // counts once.
        EXPECT_EQ(received[0].total, 2u);
        EXPECT_EQ(received[0].objects, (std::vector<std::wstring>{infected, later}));
    }
    EXPECT_EQ(StoredObjects(host), (std::vector<std::wstring>{infected, later}));

    // The teardown order is unregister, Stop, UnInit, then Destroy. Outstanding counts plug-ins
    // the module took from the host's manager and has not given back.
    EXPECT_EQ(monitor->UnregisterListener(&first, 0, 0), 0u);
    EXPECT_EQ(monitor->UnregisterListener(&second, 0, 0), 0u);
    plugin->Stop();
    EXPECT_EQ(host.onAccess.Subscribers().Count(), 0u) << "Stop returns after the thread unsubscribed";
    plugin->UnInit();
    module.Destroy(L"FileScan.MalwareMonitor", object);
    EXPECT_EQ(host.manager.Outstanding(), 0) << "every plug-in taken is given back";
}

} // namespace
