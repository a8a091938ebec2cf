/*
 * Checks whether a new monitor reads back what a run left in the settings store. It counts the
 * items in the stored status document, then creates a monitor on a FakeHost over the same settings
 * file and calls Init. It then scans the log lines written since Init began for an error or the
 * loaded list size, and compares that size with the stored count. The monitor is uninitialised and
 * destroyed whatever the result.
 */
#include "stored_read_back.h"

#include <cwchar>

#include "host_simulation/fake_host.h"
#include "malware_monitor/status_document.h"
#include "module/iserv_plugin.h"
#include "module/testing/qv_module_library.h"
#include "sdk/utf8.h"
#include "sdk/value_json.h"

namespace {

constexpr const wchar_t* kMonitorName = L"FileScan.MalwareMonitor";
constexpr const wchar_t* kLoadScope = L"MalwareMonitorAL::LoadSettings";
constexpr uint32_t kErrorLevel = 4;

// Items in the stored list as the module's own reader counts them.
size_t StoredCount(const FakeSettingsStore& store)
{
    const auto stored = store.Stored(L"/FileScan.MalwareMonitor/", L"/Status");
    OwnedMalwareStatus status;
    // A missing or unreadable status document counts as zero stored items.
    if (!stored || !status_document::ToStatus(qv::Value::FromJson(*stored), status))
        return 0;
    return status.Get().detections->count;
}

} // namespace

std::string ReadBackProblem(QvModuleLibrary& module, const std::wstring& settingsFile, const LogWatch& log)
{
    FakeHost host(settingsFile);
    const size_t storedCount = StoredCount(host.settings);
    void* object = nullptr;
    if (module.Create(kMonitorName, IServPlugin::kId, &object) != 0 || object == nullptr)
        return "a new monitor could not be created";
    auto* monitor = static_cast<IServPlugin*>(object);
    const auto started = std::chrono::steady_clock::now();
    const uint32_t initialised = monitor->Init(&host.host);
    std::string problem = initialised != 0 ? "Init of a new monitor answered " + std::to_string(initialised) : "";
    long loaded = -1;
    for (const WatchedLine& line : log.Lines())
    {
        // Lines from before this Init, or from other scopes, are ignored.
        if (line.at < started || line.scope != kLoadScope)
            continue;
        // A later error replaces any earlier problem, including Init's answer.
        if (line.level == kErrorLevel)
            problem = "a new monitor logged: " + qv::ToUtf8String(line.text.c_str());
        unsigned long size = 0;
        // The %*d skips the status value. Only a line that yields the list size counts, and the
        // last such line wins.
        if (std::swscanf(line.text.c_str(), L"Initial settings [status = %*d] [listSize = %lu]", &size) == 1)
            loaded = static_cast<long>(size);
    }
    if (problem.empty() && loaded < 0)
        problem = "a new monitor did not say how many items it loaded";
    else if (problem.empty() && loaded != static_cast<long>(storedCount))
        problem = "a new monitor loaded " + std::to_string(loaded) + " items of the " + std::to_string(storedCount) +
                  " stored";
    monitor->UnInit();
    module.Destroy(kMonitorName, monitor);
    return problem;
}
