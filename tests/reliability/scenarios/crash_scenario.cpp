/*
 * Runs reliability_child.exe against a settings file, counts its ACK lines over a pipe and then
 * kills it. It checks which acknowledged objects the killed child left in the file. It then loads
 * that file in a fresh in-process host, delivers one more detection and stops the host, to see
 * whether the objects survive a restart and a save. The child and this file use the same
 * CrashDetectionObject, so index i on both sides names the same path. RunCrashScenario deletes the
 * file before and after, so every run starts with an empty store.
 */
#include "crash_scenario.h"

#include <windows.h>

#include <chrono>
#include <set>

#include "crash_detections.h"
#include "host_simulation/fake_host.h"
#include "malware_monitor/testing/threat_builders.h"
#include "module/iserv_plugin.h"
#include "module/testing/qv_module_library.h"
#include "sdk/unique_handle.h"
#include "sdk/utf8.h"

namespace {

constexpr const wchar_t* kNode = L"/FileScan.MalwareMonitor/";
constexpr const wchar_t* kAfterRestart = L"C:\\crash\\after_restart.exe";
constexpr std::chrono::seconds kChildDeadline{60};

// Returns an empty set when Status is missing or not an object. formOk needs a bool malwarePresent
// and a numeric totalDetectionCount equal to the array size, for example 3 with three elements.
std::set<std::wstring> StoredObjects(const FakeSettingsStore& store, bool* formOk = nullptr)
{
    std::set<std::wstring> objects;
    const auto stored = store.Stored(kNode, L"/Status");
    if (!stored || !stored->isObject())
        return objects;
    const Json::Value& detections = (*stored)["detections"];
    for (const Json::Value& element : detections)
    {
        if (element.isObject() && element["object"].isString())
            objects.insert(qv::FromUtf8(element["object"].asCString()).c_str());
    }
    if (formOk != nullptr)
        *formOk = (*stored)["malwarePresent"].isBool() && (*stored)["totalDetectionCount"].isNumeric() &&
                  detections.isArray() && (*stored)["totalDetectionCount"].asUInt() == detections.size();
    return objects;
}

// Reads the child's lines until it acknowledged everything, failed, ended or ran out of time.
void ReadAcks(HANDLE pipe, HANDLE process, int detections, CrashFigures& figures)
{
    // Holds a line cut in two by a read until its newline arrives.
    std::string pending;
    const auto deadline = std::chrono::steady_clock::now() + kChildDeadline;
    while (figures.acknowledged < detections && std::chrono::steady_clock::now() < deadline)
    {
        DWORD available = 0;
        if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr))
            return; // the child is gone and the pipe drained
        if (available == 0)
        {
            // The 5 ms wait doubles as the poll delay. After the child has ended, the loop keeps
            // going so output still in the pipe is read; PeekNamedPipe then fails once the pipe is
            // empty.
            if (::WaitForSingleObject(process, 5) == WAIT_OBJECT_0)
                figures.childError = "child ended early";
            continue;
        }
        char buffer[4096];
        DWORD read = 0;
        if (!::ReadFile(pipe, buffer, sizeof(buffer), &read, nullptr))
            return;
        pending.append(buffer, read);
        // Acknowledgements are counted by line, not by the index they carry. A line starting with
        // FAIL is kept as the error.
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
        {
            const std::string line = pending.substr(0, end);
            figures.childRan = true;
            if (line.rfind("ACK ", 0) == 0)
                ++figures.acknowledged;
            else if (line.rfind("FAIL", 0) == 0)
                figures.childError = line;
        }
        // The first failure ends reading; later lines are not examined.
        if (!figures.childError.empty())
            return;
    }
}

void RunChild(const std::wstring& settingsFile, int detections, bool duringRecheck, CrashFigures& figures)
{
    // Both ends start inheritable; the read end is then made non-inheritable so the child holds
    // only the write end.
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return;
    UniqueKernelHandle reader(readEnd);
    UniqueKernelHandle writer(writeEnd);
    ::SetHandleInformation(reader.Get(), HANDLE_FLAG_INHERIT, 0);

    std::wstring command = L"\"" + TestProgramFolder() + L"reliability_child.exe\" \"" + settingsFile + L"\" " +
                           std::to_wstring(detections) + (duringRecheck ? L" recheck" : L" plain");
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writer.Get();
    startup.hStdError = writer.Get();
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info))
    {
        figures.childError = "cannot start reliability_child.exe";
        return;
    }
    UniqueKernelHandle process(info.hProcess);
    UniqueKernelHandle thread(info.hThread);
    // With this end closed, the pipe breaks when the child dies, so ReadAcks stops instead of
    // waiting out the 60 s deadline.
    writer.Reset(); // only the child writes now

    ReadAcks(reader.Get(), process.Get(), detections, figures);
    // No clean-up in the child: it dies right after its last acknowledgement.
    ::TerminateProcess(process.Get(), 9);
    ::WaitForSingleObject(process.Get(), 10000);
}

// A new host process: the monitor loads the list, takes one more detection and saves on Stop.
void Reload(const std::wstring& settingsFile, CrashFigures& figures, const std::set<std::wstring>& acknowledged)
{
    FakeHost host(settingsFile);
    QvModuleLibrary module;
    void* object = nullptr;
    if (!module.Loaded() || module.Create(L"FileScan.MalwareMonitor", IServPlugin::kId, &object) != 0)
        return;
    auto* plugin = static_cast<IServPlugin*>(object);
    if (plugin->Init(&host.host) == 0 && plugin->Start() == 0)
    {
        // The worker subscribes on its own; the detection goes straight to the monitor's sink once it did.
        for (int i = 0; i < 1000 && host.onAccess.Subscribers().Count() == 0; ++i)
            ::Sleep(10);
        host.onAccess.DeliverVirusFound(testing_records::MakeOnAccessThreat({kAfterRestart, kCrashThreatName}));
    }
    // Stop and UnInit run even when Init or Start failed, so the save on Stop and the teardown
    // always happen.
    plugin->Stop();
    plugin->UnInit();
    module.Destroy(L"FileScan.MalwareMonitor", object);

    const std::set<std::wstring> stored = StoredObjects(host.settings, &figures.reloadedFormOk);
    // Form is sound only if the new detection was saved exactly once as well.
    figures.reloadedFormOk = figures.reloadedFormOk && stored.count(kAfterRestart) == 1;
    for (const std::wstring& object : acknowledged)
    {
        if (stored.count(object) != 0)
            ++figures.foundAfterReload;
        else
            figures.missing.push_back(object);
    }
}

} // namespace

std::wstring CrashDetectionObject(int index)
{
    return L"C:\\crash\\detected_" + std::to_wstring(index) + L".exe";
}

CrashFigures RunCrashScenario(const std::wstring& settingsFile, int detections, bool duringRecheck)
{
    CrashFigures figures;
    ::DeleteFileW(settingsFile.c_str());
    RunChild(settingsFile, detections, duringRecheck, figures);

    std::set<std::wstring> acknowledged;
    // The child acknowledges in index order, so N acknowledgements mean objects 0 to N-1.
    for (int i = 0; i < figures.acknowledged; ++i)
        acknowledged.insert(CrashDetectionObject(i));
    {
        // Scoped so this reader is gone before Reload opens the same file.
        const FakeSettingsStore afterKill(settingsFile);
        const std::set<std::wstring> stored = StoredObjects(afterKill);
        for (const std::wstring& object : acknowledged)
            figures.foundInStore += static_cast<int>(stored.count(object));
    }
    Reload(settingsFile, figures, acknowledged);
    ::DeleteFileW(settingsFile.c_str());
    return figures;
}
