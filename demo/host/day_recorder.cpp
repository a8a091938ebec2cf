/*
 * Turns what the fake host holds after each step into StepFacts for the invariants and a
 * StepOutcome for comparison: the stored list read the way the module reads it, whether a store
 * call failed or an Error line was written since the step began, and the normalised console lines.
 * The expected order is Begin, then StepStarts and StepEnds for each step, then Ending and End;
 * StepStarts sets the time from which failures and log lines count. Paths under the data folder
 * become "<data>" and items are lower-cased, so runs in different folders compare equal.
 */
#include "day_recorder.h"

#include <cwctype>

#include "console_report.h"
#include "host_simulation/fault_injectable.h"
#include "malware_monitor/status_document.h"
#include "sdk/utf8.h"
#include "sdk/value_json.h"

namespace {

constexpr const wchar_t* kMonitorNode = L"/FileScan.MalwareMonitor/";
constexpr uint32_t kErrorLevel = 4;
constexpr uint32_t kWarningLevel = 8;

// Only settings-store and accessor calls count towards StepFacts.storeFailed.
bool IsStoreCall(HostCallId call)
{
    switch (call)
    {
    case HostCallId::SettingsOpenForReading:
    case HostCallId::SettingsCreateWriter:
    case HostCallId::SettingsCommit:
    case HostCallId::AccessorRelease:
    case HostCallId::AccessorErrorCount:
    case HostCallId::AccessorReadJson:
    case HostCallId::AccessorReadBool:
    case HostCallId::AccessorWriteJson:
    case HostCallId::AccessorWriteBool: return true;
    default: return false;
    }
}

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// Whether the line names the call: it holds one of the call's names, in any letter case.
bool Names(const WatchedLine& line, HostCallId call)
{
    // A name may match anywhere in the line, even inside a longer word; any one of the call's
    // names is enough.
    const std::wstring text = Lower(line.text);
    for (const char* name : InfoOf(call).namedBy)
        if (text.find(Lower(qv::FromUtf8(name).c_str())) != std::wstring::npos)
            return true;
    return false;
}

} // namespace

DayRecorder::DayRecorder(const FakeHost& host, const HostFaults& faults, const LogWatch* log, std::wstring dataFolder,
                         const DayOutcome* baseline)
    : host_(host), faults_(faults), log_(log), dataFolder_(std::move(dataFolder)), baseline_(baseline),
      invariants_(baseline)
{
}

std::string DayRecorder::Normal(const std::wstring& text) const
{
    std::wstring normal = text;
    // The search resumes at the replacement's position. The empty check keeps an empty folder,
    // which find would match at 0 forever, out of the loop. Example: with folder "C:\run",
    // "C:\run\files\a.exe" becomes "<data>\files\a.exe".
    for (size_t at = normal.find(dataFolder_); !dataFolder_.empty() && at != std::wstring::npos;
         at = normal.find(dataFolder_, at))
        normal.replace(at, dataFolder_.size(), L"<data>");
    return qv::ToUtf8String(normal.c_str());
}

std::string DayRecorder::Item(const std::wstring& object, const std::wstring& threat) const
{
    // The match ignores case and replaces only a leading folder. Example: folder "C:\Run", object
    // "C:\Run\files\A.exe" and threat "Trojan.X" give "<data>\files\a.exe [trojan.x]".
    std::wstring item = Lower(object + L" [" + threat + L"]");
    const std::wstring folder = Lower(dataFolder_);
    if (!folder.empty() && item.compare(0, folder.size(), folder) == 0)
        item.replace(0, folder.size(), L"<data>");
    return qv::ToUtf8String(item.c_str());
}

// The stored list as the module reads it; where it cannot, as the document spells it.
std::set<std::string> DayRecorder::Stored(std::string& unreadable) const
{
    std::set<std::string> items;
    const auto stored = host_.settings.Stored(kMonitorNode, L"/Status");
    // No stored value gives an empty set and leaves unreadable untouched, so it counts as
    // readable.
    if (!stored)
        return items;
    OwnedMalwareStatus status;
    // Parsing with the module's own status_document makes the set exactly what the module would
    // load.
    if (status_document::ToStatus(qv::Value::FromJson(*stored), status))
    {
        const DetectionArray& detections = *status.Get().detections;
        for (uint32_t i = 0; i < detections.count; ++i)
            items.insert(Item(detections.data[i].object.c_str(), detections.data[i].threatName.c_str()));
        return items;
    }
    unreadable = "it does not parse as a status";
    // Fallback: a document that does not parse still yields each detections entry that has a
    // string object and threatname; a non-object gives nothing to iterate.
    const Json::Value& detections = stored->isObject() ? (*stored)["detections"] : Json::Value::nullSingleton();
    for (const Json::Value& element : detections)
    {
        if (element.isObject() && element["object"].isString() && element["threatname"].isString())
            items.insert(Item(qv::FromUtf8(element["object"].asCString()).c_str(),
                              qv::FromUtf8(element["threatname"].asCString()).c_str()));
    }
    return items;
}

bool DayRecorder::StoreFailedSince(std::chrono::steady_clock::time_point since) const
{
    for (const HostFaults::Injection& injection : faults_.Injections())
        if (injection.at >= since && injection.fault.mode != FaultMode::Delay && IsStoreCall(injection.fault.call))
            return true;
    return false;
}

bool DayRecorder::ErrorLoggedSince(std::chrono::steady_clock::time_point since) const
{
    if (log_ == nullptr)
        return false;
    for (const WatchedLine& line : log_->Lines())
        if (line.at >= since && line.level == kErrorLevel)
            return true;
    return false;
}

int DayRecorder::SuccessfulCommits() const
{
    int committed = 0;
    // Counts every successful commit of the run so far, not only those of the current step.
    for (const FakeSettingsStore::CommitCall& commit : host_.settings.Commits())
        committed += commit.succeeded ? 1 : 0;
    return committed;
}

std::vector<std::string> DayRecorder::TakeLines() const
{
    std::vector<std::string> lines;
    for (const std::string& line : console_report::TakeTranscript())
        lines.push_back(Normal(qv::FromUtf8(line.c_str()).c_str()));
    return lines;
}

void DayRecorder::Begin()
{
    // Drops the lines printed before the first step, such as the run's heading, so step 1's
    // outcome holds only its own lines.
    console_report::TakeTranscript();
    std::string unreadable;
    // The store as found is the starting point that the first step is compared with.
    invariants_.Begin(Stored(unreadable));
    if (!unreadable.empty())
        invariants_.Violation("before the first step: the stored document is not one the module reads back: " +
                              unreadable);
}

void DayRecorder::StepStarts()
{
    stepStart_ = std::chrono::steady_clock::now();
}

void DayRecorder::StepEnds(int number, const std::string& action, const StepDeeds& deeds)
{
    StepFacts facts;
    facts.number = number;
    facts.action = action;
    // Stored also fills facts.unreadable when the document does not parse.
    facts.stored = Stored(facts.unreadable);
    facts.detected = deeds.detected;
    facts.reachedModule = deeds.reachedModule;
    facts.refresh = deeds.refresh;
    facts.results = deeds.results;
    // Failures and log lines count from the time StepStarts set, so a step carries only what
    // happened during it.
    facts.storeFailed = StoreFailedSince(stepStart_);
    facts.errorLogged = ErrorLoggedSince(stepStart_);
    facts.committed = SuccessfulCommits();
    invariants_.AfterStep(facts);
    // TakeLines also empties the transcript, so the next step starts with no lines.
    outcome_.steps.push_back(StepOutcome{action, TakeLines(), facts.stored});
}

void DayRecorder::Ending()
{
    std::string unreadable;
    // The lines printed after the last step become one more step named "ending"; its unreadable
    // reason is not used.
    outcome_.steps.push_back(StepOutcome{"ending", TakeLines(), Stored(unreadable)});
}

void DayRecorder::End(const std::map<std::string, int>& openHandles)
{
    // Each entry pairs a call name with the count of handles opened through it that stayed open.
    for (const auto& open : openHandles)
        Violation(std::to_string(open.second) + " handles opened with " + open.first + " were not closed");
    const int outstanding = host_.manager.Outstanding();
    if (outstanding != 0)
        Violation(std::to_string(outstanding) + " plug-ins taken were not given back");
    if (host_.settings.LiveAccessors() != 0)
        Violation(std::to_string(host_.settings.LiveAccessors()) + " settings accessors were not released");
    // Runs after the give-back checks and only adds violations.
    CheckFailuresWereLogged();
}

void DayRecorder::CheckFailuresWereLogged()
{
    // Without a baseline nothing shows whether the outcome changed.
    if (baseline_ == nullptr)
        return;
    const int changedAt = FirstDifference(outcome_, *baseline_);
    if (changedAt < 0)
        return;
    // changedAt equals the step count only when this run has fewer steps than the baseline, the
    // case reported as "the run ended early".
    const std::string where = static_cast<size_t>(changedAt) < outcome_.steps.size()
                                  ? outcome_.steps[static_cast<size_t>(changedAt)].action
                                  : "the run ended early";
    const std::vector<WatchedLine> lines = log_ != nullptr ? log_->Lines() : std::vector<WatchedLine>();
    for (const HostFaults::Injection& injection : faults_.Injections())
    {
        // Faults of a call and mode that Unnoticeable reports are skipped, since nothing is
        // required to log them.
        if (Unnoticeable(injection.fault.call, injection.fault.mode))
            continue;
        bool named = false;
        for (const WatchedLine& line : lines)
            named = named || (line.at >= injection.at && (line.level == kErrorLevel || line.level == kWarningLevel) &&
                              Names(line, injection.fault.call));
        if (!named)
            Violation("the outcome changed (first at step " + std::to_string(changedAt + 1) + ", " + where +
                      ") after " + DescribeFault(injection.fault) + ", but no Warning or Error line names the call");
    }
}
