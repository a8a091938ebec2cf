/*
 * Gives the monitor tests their shared tools: a polling wait, a call run on a thread of its own,
 * helpers that write and read the status document kept in the fake settings, a listener that
 * copies what it receives, a temporary folder, and the MonitorTest fixture. The fixture owns the
 * log recorder, fake host, monitor and recording listener. Tests seed settings first, then call
 * InitAndStart, then drive scanner events through EndTask or FinishFullScan. TearDown runs UnInit
 * and checks that every plug-in taken was given back. StatusDocument and StoredObjects share one
 * "detections"/"object" layout, so a seeded list reads back the same way.
 */
#include "monitor_harness.h"

#include <algorithm>
#include <fstream>

#include <json/reader.h>

#include "malware_monitor/task_ids.h"
#include "malware_monitor/testing/threat_builders.h"
#include "module/testing/task_builders.h"
#include "sdk/utf8.h"

namespace monitor_testing {

// Polls every 2 ms. The unsigned tick difference stays right across a GetTickCount wrap. Once the
// bound has passed, the condition is asked one last time, so a condition met at the very end still
// counts as success.
bool WaitFor(const std::function<bool()>& condition, DWORD boundMs)
{
    const DWORD start = ::GetTickCount();
    while (!condition())
    {
        if (::GetTickCount() - start > boundMs)
            return condition();
        ::Sleep(2);
    }
    return true;
}

// The event is manual-reset and starts unsignaled. Once the call returns it stays set, so
// ReturnedWithin keeps answering true on every later ask.
CallOnThread::CallOnThread(std::function<void()> call) : returned_(::CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    thread_ = std::thread([this, call] {
        call();
        ::SetEvent(returned_.Get());
    });
}

// Blocks until the call has returned. A call that never returns therefore holds up the test at
// destruction.
CallOnThread::~CallOnThread()
{
    thread_.join();
}

// True only if the call returned within ms milliseconds; 0 asks without waiting.
bool CallOnThread::ReturnedWithin(DWORD ms)
{
    return ::WaitForSingleObject(returned_.Get(), ms) == WAIT_OBJECT_0;
}

// For example, two items give malwarePresent true, totalDetectionCount 2 and a two-element
// detections array. An empty list gives false, 0 and an empty array.
Json::Value StatusDocument(const std::vector<ItemSpec>& items)
{
    Json::Value document(Json::objectValue);
    document["malwarePresent"] = !items.empty();
    document["totalDetectionCount"] = static_cast<Json::UInt>(items.size());
    Json::Value detections(Json::arrayValue);
    for (const ItemSpec& item : items)
    {
        Json::Value element(Json::objectValue);
        element["object"] = qv::ToUtf8String(item.first.c_str());
        element["threatname"] = qv::ToUtf8String(item.second.c_str());
        detections.append(element);
    }
    document["detections"] = detections;
    return document;
}

// Empty when nothing is stored under /Status. Otherwise the objects come back in stored order,
// converted from UTF-8.
std::vector<std::wstring> StoredObjects(const FakeHost& host)
{
    std::vector<std::wstring> objects;
    const auto stored = host.settings.Stored(kNode, L"/Status");
    if (!stored)
        return objects;
    for (const Json::Value& element : (*stored)["detections"])
        objects.push_back(qv::FromUtf8(element["object"].asCString()).c_str());
    return objects;
}

// Exact, case-sensitive string match against the stored objects.
bool IsStored(const FakeHost& host, const std::wstring& object)
{
    const std::vector<std::wstring> stored = StoredObjects(host);
    return std::find(stored.begin(), stored.end(), object) != stored.end();
}

// A parse failure fails the current test and prints the text, but the possibly partial value is
// still returned.
Json::Value ParseJson(const char* text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const std::string input(text);
    EXPECT_TRUE(reader->parse(input.data(), input.data() + input.size(), &value, &errors)) << text;
    return value;
}

// Statuses can arrive on scanner threads while the test calls Received. The copy is built outside
// the lock, and only the append is guarded. A null detections pointer gives an empty item list.
int RecordingListener::OnStatusChanged(const MalwareStatus& status)
{
    ReceivedStatus copy;
    copy.present = status.malwarePresent;
    copy.total = status.totalDetectionCount;
    for (uint32_t i = 0; status.detections != nullptr && i < status.detections->count; ++i)
        copy.items.emplace_back(status.detections->data[i].object.c_str(), status.detections->data[i].threatName.c_str());
    std::lock_guard<std::mutex> guard(lock_);
    received_.push_back(std::move(copy));
    return 0;
}

// Returns a copy, so the caller reads it without holding the lock.
std::vector<ReceivedStatus> RecordingListener::Received() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return received_;
}

// The process id keeps concurrent test processes apart. The atomically incremented counter keeps
// folders within one process apart.
TempFolder::TempFolder()
{
    static LONG counter = 0;
    wchar_t base[MAX_PATH];
    ::GetTempPathW(MAX_PATH, base);
    path_ = std::wstring(base) + L"qv_monitor_" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
            std::to_wstring(::InterlockedIncrement(&counter));
    ::CreateDirectoryW(path_.c_str(), nullptr);
}

// Deletes the plain files directly inside, skipping directory entries, then removes the folder
// itself.
TempFolder::~TempFolder()
{
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((path_ + L"\\*").c_str(), &data);
    UniqueFindHandle owner(find);
    if (owner)
    {
        do
        {
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                ::DeleteFileW(Path(data.cFileName).c_str());
        } while (::FindNextFileW(owner.Get(), &data));
    }
    ::RemoveDirectoryW(path_.c_str());
}

// Writes one byte. The temporary stream closes at the end of the statement, so the file is
// complete before its path is returned.
std::wstring TempFolder::MakeFile(const std::wstring& name)
{
    const std::wstring file = Path(name);
    std::ofstream(file.c_str()) << "x";
    return file;
}

void MonitorTest::SetUp()
{
    // Stops the test early, since the log assertions depend on the recorder.
    ASSERT_TRUE(recorder.Loaded()) << "the recording log.dll is missing beside the test program";
}

void MonitorTest::TearDown()
{
    if (monitor)
    {
        // UnInit before destruction, so plug-ins are given back and the Outstanding check below
        // can pass.
        monitor->UnInit();
        monitor.reset();
    }
    EXPECT_EQ(host.manager.Outstanding(), 0) << "every plug-in taken is given back";
}

void MonitorTest::SeedList(const std::vector<ItemSpec>& items)
{
    host.settings.Seed(kNode, L"/Status", StatusDocument(items));
}

void MonitorTest::SeedEnabled(bool enabled)
{
    host.settings.Seed(kNode, L"/Enabled", Json::Value(enabled));
}

bool MonitorTest::WorkerSubscribed()
{
    // Each of the three fakes holds exactly one subscriber, the worker's.
    return host.onAccess.Subscribers().Count() == 1 && host.onDemand.Subscribers().Count() == 1 &&
           host.updater.Subscribers().Count() == 1;
}

bool MonitorTest::WorkerUnsubscribedEverywhere()
{
    return host.onAccess.Subscribers().Count() == 0 && host.onDemand.Subscribers().Count() == 0 &&
           host.updater.Subscribers().Count() == 0;
}

void MonitorTest::InitAndStart(DWORD pollMs)
{
    monitor = std::make_unique<MalwareMonitorAL>(pollMs);
    ASSERT_EQ(monitor->Init(&host.host), 0u);
    ASSERT_EQ(monitor->Start(), 0u);
    ASSERT_EQ(monitor->RegisterListener(&listener, 0, 0), 0u);
    bool enabled = false;
    monitor->IsEnabled(&enabled);
    // Only an enabled monitor runs a worker, so only then is there a subscription to wait for.
    if (enabled)
    {
        ASSERT_TRUE(WaitFor([this] { return WorkerSubscribed(); }));
    }
}

bool MonitorTest::EndTask(const qv::cvsdk::FileScan::IOnDemand::TaskReference& task,
                          const std::vector<ItemSpec>& threats, int32_t runStatus, bool withCompletion,
                          const std::wstring& scanLog)
{
    FakeOnDemand::TaskEnd end;
    for (const ItemSpec& threat : threats)
        end.threats.push_back(testing_records::MakeThreat(threat.first.c_str(), threat.second.c_str()));
    end.runStatus = runStatus;
    end.withCompletion = withCompletion;
    end.scanLogPath = scanLog;
    // Results are set before the task finishes, so the findings the monitor looks up match the
    // threats delivered.
    host.onDemand.SetResults(task, end.threats);
    return host.onDemand.FinishTask(task, end);
}

bool MonitorTest::FinishFullScan(const std::vector<ItemSpec>& threats)
{
    // Default run status 0, with completion and no scan log.
    return EndTask(testing_records::MakeTaskReference(FULLSCAN_TASK_ID), threats);
}

} // namespace monitor_testing
