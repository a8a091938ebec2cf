/*
 * Plays a scenario against the module's two objects through a fake host and reports each step.
 * RunScenario builds a Runner whose members set up, in declaration order, the fake host, the
 * trace-session redirects, the worker and handle watches, the fault plan with its import hooks,
 * and the recorder. Run arms the watchdog for each step, dispatches the step's action by name and
 * hands what the step did to the recorder. Afterwards it gives every object back, runs the end
 * checks and packs a RunResult. RunBaseline replays the same scenario quietly without faults,
 * giving the outcome that faulted runs are compared with.
 */
#include "demo_run.h"

#include <windows.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "console_report.h"
#include "day_recorder.h"
#include "host_simulation/fake_host.h"
#include "host_simulation/import_faults.h"
#include "host_simulation/module_handles.h"
#include "host_simulation/process_counts.h"
#include "host_simulation/test_timeouts.h"
#include "malware_monitor/imalware_monitor.h"
#include "malware_monitor/task_ids.h"
#include "malware_monitor/testing/threat_builders.h"
#include "module/iserv_plugin.h"
#include "module/testing/qv_module_library.h"
#include "module/testing/task_builders.h"
#include "sdk/unique_handle.h"
#include "sdk/utf8.h"
#include "status_listener.h"
#include "step_watchdog.h"
#include "stored_read_back.h"
#include "worker_watch.h"
#include "trace_logging/isession_assistant.h"
#include "trace_logging/testing/simulated_trace_control.h"
#include "trace_logging/testing/trace_import_redirect.h"

namespace {

using qv::cvsdk::FileScan::MalwareMonitor::IMalwareMonitor;
using qv::Product::Support::ISessionAssistant;
using namespace testing_records;
using console_report::Narrow;

constexpr const wchar_t* kMonitorName = L"FileScan.MalwareMonitor";
constexpr const wchar_t* kAssistantName = L"HalvexArkLoggingAssistant";
constexpr const wchar_t* kMonitorNode = L"/FileScan.MalwareMonitor/";
constexpr const wchar_t* kAutologgerKey = L"SYSTEM\\CurrentControlSet\\Control\\WMI\\Autologger\\halvex";
constexpr const wchar_t* kSessionName = L"halvex";

// Widens UTF-8 text taken from the scenario.
std::wstring Wide(const std::string& text)
{
    return qv::FromUtf8(text.c_str()).c_str();
}

bool IsAbsolute(const std::wstring& path)
{
    // A drive-letter path such as "C:\x", or one starting with a backslash, counts as absolute;
    // ObjectPath places anything else under the files folder.
    return (path.size() > 1 && path[1] == L':') || (!path.empty() && path[0] == L'\\');
}

// A step that takes longer than this (beyond the delays the plan injects) hangs.
constexpr DWORD kStepBoundMs = 15000;

class Runner
{
public:
    // Members are built in declaration order, not in the order listed here: simulation_ exists
    // before redirect_ takes it, and faults_ exists before importFaults_ and recorder_ take it.
    Runner(const DemoFolders& folders, QvModuleLibrary& module, const Scenario& scenario, const RunOptions& options)
        : folders_(folders), module_(module), options_(options), host_(folders.settings),
          redirect_(module.Handle(), simulation_), worker_(module.Handle()), handles_(std::in_place, module.Handle()),
          faults_(scenario.faults), importFaults_(std::in_place, module.Handle(), faults_),
          recorder_(host_, faults_, options.log, folders.data, options.baseline)
    {
        // From here on the host reports its calls to the fault plan; the destructor detaches it.
        host_.AttachFaults(&faults_);
        host_.onDemand.AddTask(MakeConfiguredTaskRecord(FULLSCAN_TASK_ID));
        host_.config.SetProductFolder(folders.product);
        // Every planned delay is added to the bound, so a step that meets all of them still
        // finishes before the watchdog fires. Example: delays of 2000 and 3000 ms add 5000 ms to
        // each step's bound.
        for (const PlannedFault& fault : scenario.faults)
            stepBoundMs_ += fault.mode == FaultMode::Delay ? fault.delayMs : 0;
    }

    ~Runner()
    {
        // Covers a run that threw or stopped early; after a finished Run it finds nothing, since
        // the pointers were cleared.
        GiveEverythingBack();
        // Detached last, because the give-back calls above may still reach the host.
        host_.AttachFaults(nullptr);
    }

    RunResult Run(const Scenario& scenario)
    {
        // The run goes on either way; the note only tells the reader that sessions then use the
        // stubs rather than simulation_.
        if (redirect_.RedirectedCount() != 3)
            console_report::Detail(
                "note: the module's trace-session imports were not all found; sessions use Wine's stubs");
        // Takes the store as found before step 1.
        recorder_.Begin();
        for (const ScenarioStep& step : scenario.steps)
        {
            ++number_;
            // Deeds are per step; the action fills in what it did.
            deeds_ = StepDeeds();
            Arm("step " + std::to_string(number_) + " (" + step.action + ")");
            // Marked after arming, so failures and log lines from this point count for this step.
            recorder_.StepStarts();
            const auto started = std::chrono::steady_clock::now();
            Execute(step);
            const auto took =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
            // With >=, a later step of equal length replaces an earlier one as the slowest.
            if (took.count() >= slowest_.second)
                slowest_ = {"step " + std::to_string(number_) + " (" + step.action + ")", took.count()};
            recorder_.StepEnds(number_, step.action, deeds_);
        }
        // The summary headings print before Ending, so their lines become the outcome's "ending"
        // step.
        ShowEnding();
        recorder_.Ending();
        // The clean-up gets its own bound, because a module call that never returns would
        // otherwise stall the run unseen.
        Arm("the clean-up after the last step");
        GiveEverythingBack();
        // Reported while handles_ still exists; it is reset just below.
        recorder_.End(handles_->Open());
        // What follows is the host's own check, not part of the run.
        importFaults_.reset();
        handles_.reset();
        // The read-back runs with neither the import hooks nor the handle tracking in place.
        CheckReadBack();
        // Disarmed only now, so a hang in the read-back is caught too.
        Disarm();

        RunResult result;
        result.asExpected = ok_;
        result.violations = recorder_.Violations();
        result.outcome = recorder_.Outcome();
        // One entry per HostCallId, in enum order up to Count.
        for (size_t call = 0; call < static_cast<size_t>(HostCallId::Count); ++call)
            result.calls.push_back(faults_.Calls(static_cast<HostCallId>(call)));
        result.sites = faults_.Sites();
        result.injections = faults_.Injections();
        result.slowestStep = slowest_.first;
        result.slowestStepMs = slowest_.second;
        return result;
    }

private:
    void Arm(const std::string& what)
    {
        // Without a watchdog no step is bounded. The bound is the base bound as TestTimeoutMs
        // gives it, plus every planned delay.
        if (options_.watchdog != nullptr)
            options_.watchdog->Arm(what, TestTimeoutMs(kStepBoundMs) + stepBoundMs_);
    }
    void Disarm()
    {
        if (options_.watchdog != nullptr)
            options_.watchdog->Disarm();
    }

    // A scenario that stops early still gives everything back.
    void GiveEverythingBack()
    {
        // The order is unregister the listener, Stop, UnInit, then destroy, whatever state the
        // scenario left the monitor in. The pointers are cleared so a second call does nothing.
        if (monitor_ != nullptr)
        {
            if (listening_)
                monitor_->UnregisterListener(&listener_, 0, 0);
            // Cleared even if the unregister failed, since the object is about to go.
            listening_ = false;
            monitorPlugin_->Stop();
            monitorPlugin_->UnInit();
            module_.Destroy(kMonitorName, monitorPlugin_);
            monitorPlugin_ = nullptr;
            monitor_ = nullptr;
        }
        if (assistantPlugin_ != nullptr)
        {
            // The assistant gets no Stop; it is uninitialised and destroyed, and session_ is
            // cleared with it.
            assistantPlugin_->UnInit();
            module_.Destroy(kAssistantName, assistantPlugin_);
            assistantPlugin_ = nullptr;
            session_ = nullptr;
        }
    }

    void CheckReadBack()
    {
        // The read-back needs a log that is being watched; without one it is skipped.
        if (options_.log == nullptr || !options_.log->Watching())
            return;
        const std::string problem = ReadBackProblem(module_, folders_.settings, *options_.log);
        if (!problem.empty())
            recorder_.Violation("the stored document as the run left it: " + problem);
    }

    void Check(const std::string& what, uint32_t result, uint32_t expected = 0)
    {
        console_report::Step(number_, what, result, expected);
        // ok_ only ever goes from true to false, so one unexpected result marks the whole run.
        ok_ = ok_ && result == expected;
    }
    void Fail(const std::string& what)
    {
        console_report::Note(number_, what + "  (FAILED)");
        ok_ = false;
    }
    // An event the module did not return from in time.
    void Hung(const std::string& what)
    {
        // A hang both fails the step and is a violation, so it appears in RunResult.violations
        // even when every result code was as expected.
        Fail(what);
        recorder_.Violation("step " + std::to_string(number_) + ": " + what);
    }
    void Refreshes(const std::vector<Threat>& threats)
    {
        // Called before the task event, so the results are known even if the delivery hangs.
        deeds_.refresh = true;
        for (const Threat& threat : threats)
            deeds_.results.insert(recorder_.Item(threat.object.c_str(), threat.threatName.c_str()));
    }
    // A scan whose results were answered empty found nothing, as far as the module can tell.
    void ResultsAsAnswered(size_t injectionsBefore)
    {
        const std::vector<HostFaults::Injection> injections = faults_.Injections();
        // Only injections made since the finish started count. A Null fault on the results call
        // means the module got no results, so the deeds say the scan found nothing. Example: 4
        // injections before and a fifth that is such a fault clear the results.
        for (size_t i = injectionsBefore; i < injections.size(); ++i)
            if (injections[i].fault.call == HostCallId::OnDemandGetTaskResults &&
                injections[i].fault.mode == FaultMode::Null)
                deeds_.results.clear();
    }
    bool NeedMonitor()
    {
        // A step that needs an object it lacks fails instead of calling through a null pointer,
        // and the caller returns at once.
        if (monitor_ == nullptr)
            Fail("the monitor has not been created");
        return monitor_ != nullptr;
    }
    bool NeedAssistant()
    {
        if (session_ == nullptr)
            Fail("the assistant has not been created");
        return session_ != nullptr;
    }

    std::wstring ObjectPath(const std::string& object) const
    {
        const std::wstring wide = Wide(object);
        // Example: "a.exe" becomes folders_.files + "\a.exe", while "C:\x\a.exe" stays as written.
        return IsAbsolute(wide) ? wide : folders_.files + L"\\" + wide;
    }

    std::vector<Threat> Threats(const Json::Value& list) const
    {
        // Each element gives an object, placed by ObjectPath, and a threat name; a missing member
        // reads as an empty string.
        std::vector<Threat> threats;
        for (const Json::Value& element : list)
        {
            const std::wstring object = ObjectPath(element["object"].asString());
            const std::wstring threat = Wide(element["threat"].asString());
            threats.push_back(MakeThreat(object.c_str(), threat.c_str()));
        }
        return threats;
    }

    std::vector<std::wstring> StoredList() const
    {
        std::vector<std::wstring> objects;
        const auto stored = host_.settings.Stored(kMonitorNode, L"/Status");
        // Reads the raw stored JSON for display, keeping case and full paths; unlike the recorder
        // it does not check that the module can parse it.
        if (!stored || !stored->isObject())
            return objects;
        for (const Json::Value& element : (*stored)["detections"])
        {
            if (element.isObject() && element["object"].isString() && element["threatname"].isString())
                objects.push_back(Wide(element["object"].asString()) + L"  [" + Wide(element["threatname"].asString()) +
                                  L"]");
        }
        return objects;
    }

    size_t StatusesSoFar() const { return listener_.Received().size(); }
    void ShowNewStatuses(size_t before)
    {
        // Only when listening; a step without a listener prints nothing about statuses.
        if (listening_ && StatusesSoFar() == before)
            console_report::Detail("listener: no new status");
    }

    void Execute(const ScenarioStep& step)
    {
        // Built once, on first use. An action name not in the map makes at() throw
        // std::out_of_range, which leaves Run.
        static const std::map<std::string, void (Runner::*)(const Json::Value&)> actions{
            {"create_files", &Runner::CreateFiles},
            {"delete_file", &Runner::DeleteOneFile},
            {"create_monitor", &Runner::CreateMonitor},
            {"init_monitor", &Runner::InitMonitor},
            {"start_monitor", &Runner::StartMonitor},
            {"enable_monitor", &Runner::EnableMonitor},
            {"show_saved_list", &Runner::ShowSavedList},
            {"register_listener", &Runner::RegisterListener},
            {"on_access", &Runner::OnAccess},
            {"full_scan", &Runner::FullScan},
            {"start_recheck", &Runner::StartRecheck},
            {"recheck_running", &Runner::RecheckRunning},
            {"finish_recheck", &Runner::FinishRecheck},
            {"unregister_listener", &Runner::UnregisterListener},
            {"stop_monitor", &Runner::StopMonitor},
            {"uninit_monitor", &Runner::UnInitMonitor},
            {"destroy_monitor", &Runner::DestroyMonitor},
            {"create_assistant", &Runner::CreateAssistant},
            {"init_assistant", &Runner::InitAssistant},
            {"start_session", &Runner::StartSession},
            {"show_autologger", &Runner::ShowAutologger},
            {"end_session", &Runner::EndSession},
            {"cleanup_etl", &Runner::CleanUpEtl},
            {"uninit_assistant", &Runner::UnInitAssistant},
            {"destroy_assistant", &Runner::DestroyAssistant},
            {"check_plugins", &Runner::CheckPlugins},
        };
        (this->*actions.at(step.action))(step.args);
    }

    void CreateFiles(const Json::Value& args)
    {
        // Every listed file gets the same one-line content; a file counts only if the stream is
        // still good after the write.
        int made = 0;
        for (const Json::Value& name : args["files"])
        {
            std::ofstream file(ObjectPath(name.asString()).c_str());
            file << "demo file\n";
            made += file.good() ? 1 : 0;
        }
        // Example: three names, one of which could not be opened, give made 2 and fail the step.
        if (made == static_cast<int>(args["files"].size()))
            console_report::Note(number_, "created " + std::to_string(made) + " files in " + Narrow(folders_.files));
        else
            Fail("could not create the files in " + Narrow(folders_.files));
    }

    void DeleteOneFile(const Json::Value& args)
    {
        const std::wstring path = ObjectPath(args["file"].asString());
        const BOOL deleted = ::DeleteFileW(path.c_str());
        // The result is 0 on success, otherwise the system's error code, and is checked against 0.
        Check("delete the listed file " + Narrow(path), deleted ? 0u : static_cast<uint32_t>(::GetLastError()));
    }

    void CreateMonitor(const Json::Value&)
    {
        void* object = nullptr;
        const uint32_t result = module_.Create(kMonitorName, IServPlugin::kId, &object);
        Check("QvCreateObject(\"FileScan.MalwareMonitor\")", result);
        // Nothing is kept when the create fails or yields no object.
        if (result != 0 || object == nullptr)
            return;
        monitorPlugin_ = static_cast<IServPlugin*>(object);
        // monitorPlugin_ stays set even without the interface; the monitor steps then fail through
        // NeedMonitor.
        monitor_ = static_cast<IMalwareMonitor*>(monitorPlugin_->QueryInterface(IMalwareMonitor::kId));
        if (monitor_ == nullptr)
            Fail("the monitor does not offer IMalwareMonitor");
    }

    void InitMonitor(const Json::Value&)
    {
        if (NeedMonitor())
            Check("monitor Init (takes settings, on-demand, on-access, update, telemetry)",
                  monitorPlugin_->Init(&host_.host));
    }

    void ShowSavedList(const Json::Value&)
    {
        const auto list = StoredList();
        console_report::Note(number_, "list loaded from the settings store: " + std::to_string(list.size()) +
                                          " detections");
        console_report::DetailList("loaded", list);
    }

    // Makes a call that may start the worker thread and, when it did, waits until the worker is
    // done starting up (subscriptions, exclusions) and waits for its first recheck decision.
    template <typename Call>
    uint32_t StartingTheWorker(Call call)
    {
        // The snapshots taken before the call show whether this call started the worker and which
        // idle wait comes after it.
        const int threads = worker_.ThreadsStarted();
        const long idleWaits = worker_.IdleWaits();
        const uint32_t result = call();
        // Waits only when a thread started, for at most half the step bound; a timeout is only
        // noted and does not fail the step.
        if (worker_.ThreadsStarted() != threads &&
            !worker_.WaitForIdleWorker(idleWaits, TestTimeoutMs(kStepBoundMs / 2)))
            console_report::Detail("the worker thread did not finish starting up");
        return result;
    }

    void StartMonitor(const Json::Value&)
    {
        if (NeedMonitor())
            Check("monitor Start", StartingTheWorker([&] { return monitorPlugin_->Start(); }));
    }

    void EnableMonitor(const Json::Value& args)
    {
        if (!NeedMonitor())
            return;
        // enable defaults to true when the step gives no argument.
        const bool enable = args.get("enable", true).asBool();
        Check(std::string("monitor Enable(") + (enable ? "true" : "false") + ")",
              StartingTheWorker([&] { return monitor_->Enable(enable); }));
        bool enabled = false;
        // enabled starts false, so a call that does not set it shows "no".
        monitor_->IsEnabled(&enabled);
        console_report::Detail(std::string("enabled = ") + (enabled ? "yes" : "no") +
                               ", subscribed to the on-access scanner = " +
                               (host_.onAccess.Subscribers().Count() > 0 ? "yes" : "no"));
    }

    void RegisterListener(const Json::Value&)
    {
        if (!NeedMonitor())
            return;
        const uint32_t result = monitor_->RegisterListener(&listener_, 0, 0);
        // Set only on success, so the clean-up unregisters only a listener that was registered.
        listening_ = result == 0;
        Check("RegisterListener", result);
    }

    void UnregisterListener(const Json::Value&)
    {
        if (!NeedMonitor())
            return;
        const uint32_t result = monitor_->UnregisterListener(&listener_, 0, 0);
        // Still listening only if it was and the unregister failed.
        listening_ = listening_ && result != 0;
        Check("UnregisterListener", result);
    }

    void OnAccess(const Json::Value& args)
    {
        const std::wstring object = ObjectPath(args["object"].asString());
        const std::wstring threat = Wide(args["threat"].asString());
        OnAccessSpec spec;
        spec.object = object.c_str();
        spec.threatName = threat.c_str();
        spec.filterBypass = args.get("filterBypass", false).asBool();
        // The list is read before and after delivery to show how it changed.
        const auto before = StoredList();
        std::string what = "on-access detection on the scanner's thread: " + Narrow(object) + " [" + Narrow(threat) + "]";
        if (args.isMember("note"))
            what += " (" + args["note"].asString() + ")";
        console_report::Note(number_, what);
        // Recorded before delivery, so a hung delivery still tells the invariants what was
        // detected.
        deeds_.detected = recorder_.Item(object, threat);
        // Taken before delivery; reachedModule needs both a subscriber and a delivery that
        // returned in time.
        const bool subscribed = host_.onAccess.Subscribers().Count() != 0;
        if (!host_.onAccess.DeliverVirusFound(MakeOnAccessThreat(spec)))
            return Hung("the detection was not delivered in time");
        deeds_.reachedModule = subscribed;
        const auto after = StoredList();
        console_report::Detail("persisted list: " + std::to_string(before.size()) + " -> " +
                               std::to_string(after.size()) + " detections");
    }

    void FullScan(const Json::Value& args)
    {
        const TaskReference task = MakeTaskReference(FULLSCAN_TASK_ID);
        const size_t before = StatusesSoFar();
        FakeOnDemand::TaskEnd end;
        end.threats = Threats(args["threats"]);
        // The results are set before the task ends, so the module's query for them gets this list.
        host_.onDemand.SetResults(task, end.threats);
        console_report::Note(number_, "the full scan finishes with " + std::to_string(end.threats.size()) + " threats");
        Refreshes(end.threats);
        // The injection count from before the finish lets ResultsAsAnswered look only at this
        // finish's faults.
        const size_t injections = faults_.Injections().size();
        if (!host_.onDemand.FinishTask(task, end))
            return Hung("the task event was not delivered in time");
        ResultsAsAnswered(injections);
        ShowNewStatuses(before);
        console_report::DetailList("persisted list", StoredList());
    }

    void StartRecheck(const Json::Value&)
    {
        if (!NeedMonitor())
            return;
        // A new entry in the create list shows that StartRecheck made a silent task; the newest
        // entry is last.
        const size_t creates = host_.onDemand.Creates().size();
        Check("StartRecheck", monitor_->StartRecheck());
        const auto created = host_.onDemand.Creates();
        if (created.size() == creates)
        {
            console_report::Detail("no silent task was created");
            return;
        }
        std::vector<std::wstring> targets;
        for (const qv::WString& target : created.back().record.scanTargets)
            targets.push_back(target.c_str());
        const qv::WString* priority = created.back().record.properties.Find(qv::WString(L"priority"));
        // A priority property of "normal" is taken to mean the task has the full scan's settings.
        console_report::Detail(std::string("silent task has the full scan's settings: ") +
                               (priority != nullptr && *priority == qv::WString(L"normal") ? "yes" : "no"));
        // The count covers every start so far, not only this one.
        console_report::Detail("silent task created and started (" + std::to_string(host_.onDemand.Starts().size()) +
                               " task starts so far)");
        console_report::DetailList("silent task targets", targets);
    }

    void RecheckRunning(const Json::Value&)
    {
        // A false return means the running event was not delivered in time.
        if (host_.onDemand.ReportTaskRunning(MakeTaskReference(SILENT_TASK_ID)))
            console_report::Note(number_, "the silent task reports that it runs");
        else
            Hung("silent task running: not delivered in time");
    }

    void FinishRecheck(const Json::Value& args)
    {
        const TaskReference task = MakeTaskReference(SILENT_TASK_ID);
        const size_t before = StatusesSoFar();
        FakeOnDemand::TaskEnd end;
        end.threats = Threats(args["threats"]);
        // removeTask defaults to false; when it is true, the task also leaves the task store.
        end.removeTask = args.get("removeTask", false).asBool();
        host_.onDemand.SetResults(task, end.threats);
        console_report::Note(number_, "the silent task finishes, having found " + std::to_string(end.threats.size()) +
                                          " threats" + (end.removeTask ? " (and leaves the task store)" : ""));
        Refreshes(end.threats);
        const size_t injections = faults_.Injections().size();
        if (!host_.onDemand.FinishTask(task, end))
            return Hung("the task event was not delivered in time");
        ResultsAsAnswered(injections);
        ShowNewStatuses(before);
        console_report::DetailList("persisted list", StoredList());
    }

    void StopMonitor(const Json::Value&)
    {
        if (!NeedMonitor())
            return;
        // The step then shows whether the monitor is still subscribed to the on-access scanner.
        monitorPlugin_->Stop();
        console_report::Note(number_, "monitor Stop; subscribed to the on-access scanner = " +
                                          std::string(host_.onAccess.Subscribers().Count() > 0 ? "yes" : "no"));
    }

    void UnInitMonitor(const Json::Value&)
    {
        if (!NeedMonitor())
            return;
        monitorPlugin_->UnInit();
        console_report::Note(number_, "monitor UnInit");
    }

    void DestroyMonitor(const Json::Value&)
    {
        if (!NeedMonitor())
            return;
        // Destroy runs without Stop or UnInit, which remain the scenario's own steps; only the
        // listener is unregistered first.
        if (listening_)
            monitor_->UnregisterListener(&listener_, 0, 0);
        listening_ = false;
        module_.Destroy(kMonitorName, monitorPlugin_);
        // Clearing both pointers keeps GiveEverythingBack from destroying the object again.
        monitorPlugin_ = nullptr;
        monitor_ = nullptr;
        console_report::Note(number_, "QvDestroyObject(\"FileScan.MalwareMonitor\")");
    }

    void CreateAssistant(const Json::Value&)
    {
        void* object = nullptr;
        const uint32_t result = module_.Create(kAssistantName, IServPlugin::kId, &object);
        Check("QvCreateObject(\"HalvexArkLoggingAssistant\")", result);
        if (result != 0 || object == nullptr)
            return;
        assistantPlugin_ = static_cast<IServPlugin*>(object);
        // As with the monitor, assistantPlugin_ stays set even without the interface, and
        // NeedAssistant then fails.
        session_ = static_cast<ISessionAssistant*>(assistantPlugin_->QueryInterface(ISessionAssistant::kId));
        if (session_ == nullptr)
            Fail("the assistant does not offer ISessionAssistant");
    }

    void InitAssistant(const Json::Value&)
    {
        if (NeedAssistant())
            Check("assistant Init (takes the product configuration)", assistantPlugin_->Init(&host_.host));
    }

    void StartSession(const Json::Value&)
    {
        if (!NeedAssistant())
            return;
        // The session is started with an empty JSON value as its settings.
        Json::Value settings;
        Check("StartSession", session_->StartSession(settings, 0));
        // The running state comes from simulation_, not from the system.
        console_report::Detail(std::string("trace session \"halvex\" running = ") +
                               (simulation_.IsRunning(kSessionName) ? "yes" : "no") +
                               " (simulated: Wine only stubs the trace-session calls)");
    }

    void ShowAutologger(const Json::Value&)
    {
        HKEY raw = nullptr;
        // The key must exist; an open error fails the step and shows its code.
        const LONG opened = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAutologgerKey, 0, KEY_READ, &raw);
        UniqueRegKey key(raw);
        if (opened != ERROR_SUCCESS)
            return Fail("autologger key HKLM\\" + Narrow(kAutologgerKey) + " cannot be read back: " +
                        std::to_string(opened));
        console_report::Note(number_, "autologger key read back from HKLM\\" + Narrow(kAutologgerKey) + ":");
        for (DWORD index = 0;; ++index)
        {
            wchar_t name[256];
            // Reset on every round, because RegEnumValueW overwrites both sizes with what it
            // wrote.
            DWORD nameLength = 256;
            BYTE data[1024];
            // Two bytes are held back so the string can be terminated below: dataSize is at most
            // 1022, which leaves data[1022] and data[1023] free.
            DWORD dataSize = sizeof data - sizeof(wchar_t);
            DWORD type = 0;
            if (::RegEnumValueW(key.Get(), index, name, &nameLength, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
                break;
            std::string value;
            // Numbers are shown only when the size matches the type; any other value is shown by
            // its size.
            if (type == REG_DWORD && dataSize == 4)
                value = std::to_string(*reinterpret_cast<const uint32_t*>(data));
            else if (type == REG_QWORD && dataSize == 8)
                value = std::to_string(*reinterpret_cast<const uint64_t*>(data));
            else if (type == REG_SZ || type == REG_EXPAND_SZ)
            {
                // Registry strings need not end in a terminator, so one wide zero is written after
                // the data before it is read as text.
                data[dataSize] = 0;
                data[dataSize + 1] = 0;
                value = "\"" + Narrow(reinterpret_cast<const wchar_t*>(data)) + "\"";
            }
            else
                value = "(" + std::to_string(dataSize) + " bytes)";
            console_report::Detail(Narrow(name) + " = " + value);
        }
    }

    void EndSession(const Json::Value&)
    {
        if (!NeedAssistant())
            return;
        Json::Value settings;
        Check("EndSession", session_->EndSession(settings, 0));
        HKEY raw = nullptr;
        // Checks whether the key is still there after EndSession; UniqueRegKey closes the handle
        // if it opened.
        const bool keyLeft = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAutologgerKey, 0, KEY_READ, &raw) == ERROR_SUCCESS;
        UniqueRegKey key(raw);
        console_report::Detail(std::string("trace session running = ") +
                               (simulation_.IsRunning(kSessionName) ? "yes" : "no") +
                               ", autologger key present = " + (keyLeft ? "yes" : "no"));
    }

    void CleanUpEtl(const Json::Value&)
    {
        if (!NeedAssistant())
            return;
        const std::wstring etl = folders_.product + L"\\Logs\\ARK\\ETL";
        // Presence is checked before and after, so the step shows whether CleanUp removed the
        // folder.
        const bool before = ::GetFileAttributesW(etl.c_str()) != INVALID_FILE_ATTRIBUTES;
        Check("CleanUp of the ETL folder", session_->CleanUp(0, 0, true));
        const bool after = ::GetFileAttributesW(etl.c_str()) != INVALID_FILE_ATTRIBUTES;
        console_report::Detail(Narrow(etl) + ": " + (before ? "present" : "absent") + " -> " +
                               (after ? "present" : "removed"));
    }

    void UnInitAssistant(const Json::Value&)
    {
        if (!NeedAssistant())
            return;
        assistantPlugin_->UnInit();
        console_report::Note(number_, "assistant UnInit");
    }

    void DestroyAssistant(const Json::Value&)
    {
        if (!NeedAssistant())
            return;
        module_.Destroy(kAssistantName, assistantPlugin_);
        assistantPlugin_ = nullptr;
        session_ = nullptr;
        console_report::Note(number_, "QvDestroyObject(\"HalvexArkLoggingAssistant\")");
    }

    void CheckPlugins(const Json::Value&)
    {
        using namespace fake_plugin_names;
        console_report::Note(number_, "plug-ins taken and given back:");
        // One line per fake plug-in, with how often it was taken and how often given back.
        for (const wchar_t* name : {kSettings, kOnDemand, kOnAccess, kUpdate, kTelemetry, kExclusions, kConfig})
            console_report::Detail(Narrow(name) + ": taken " + std::to_string(host_.manager.Grants(name)) +
                                   ", given back " + std::to_string(host_.manager.Releases(name)));
        // Any plug-in taken and not given back fails the step; End checks the same count again.
        const int outstanding = host_.manager.Outstanding();
        if (outstanding == 0)
            console_report::Detail("every plug-in given back (" + std::to_string(host_.manager.TotalGrants()) +
                                   " taken)");
        else
            Fail(std::to_string(outstanding) + " plug-ins were not given back");
    }

    void ShowEnding()
    {
        console_report::Heading("telemetry events sent");
        // Each event prints its name, its feature path and its old and new value; missing fields
        // print as empty.
        const auto notifications = host_.telemetry.Notifications();
        if (notifications.empty())
            console_report::Detail("none");
        for (const auto& event : notifications)
            console_report::Detail(event.filterKey["event_name"].asString() + ": " +
                                   event.filterKey["feature"].asString() + "/" +
                                   event.filterKey["subfeature"].asString() + "/" +
                                   event.filterKey["setting_name"].asString() + " " +
                                   event.extraData["old_value"].asString() + " -> " +
                                   event.filterValue["new_value"].asString());
        console_report::Heading("list as persisted in " + Narrow(folders_.settings));
        console_report::DetailList("detections", StoredList());
        // Only the number of statuses is printed here.
        const auto received = listener_.Received();
        console_report::Heading("statuses received by the listener: " + std::to_string(received.size()));
    }

    const DemoFolders& folders_;
    QvModuleLibrary& module_;
    const RunOptions& options_;
    FakeHost host_;
    SimulatedTraceControl simulation_;
    TraceImportRedirect redirect_;
    WorkerWatch worker_;
    // Optional so that Run can drop them before the read-back check while the Runner lives on.
    std::optional<ModuleHandles> handles_;
    HostFaults faults_;
    std::optional<ImportFaults> importFaults_; // after the other redirects: it hooks what they redirected
    DayRecorder recorder_;
    StepDeeds deeds_;
    // The sum of the planned delays, added to every step's bound.
    DWORD stepBoundMs_ = 0;
    // Description and milliseconds of the slowest step so far.
    std::pair<std::string, long long> slowest_{std::string(), 0};
    ReportingListener listener_;
    bool listening_ = false;
    IServPlugin* monitorPlugin_ = nullptr;
    IMalwareMonitor* monitor_ = nullptr;
    IServPlugin* assistantPlugin_ = nullptr;
    ISessionAssistant* session_ = nullptr;
    // Raised before each step, so the first step is 1; Check, Note and Fail prefix their lines
    // with it.
    int number_ = 0;
    bool ok_ = true;
};

} // namespace

RunResult RunScenario(const Scenario& scenario, const DemoFolders& folders, QvModuleLibrary& module,
                      const RunOptions& options)
{
    console_report::Heading("running the " + scenario.title);
    // A session key an earlier run left behind would change how this one goes.
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kAutologgerKey);
    // Counted around the whole run: the fake host's threads have ended by the second count.
    const ProcessCounts before = ReadProcessCounts();
    // The Runner is a temporary, destroyed at the end of this statement, so its destructor has run
    // before the second count.
    RunResult result = Runner(folders, module, scenario, options).Run(scenario);
    const ProcessCounts after = ReadProcessCounts();
    // Any change in the process's thread count is a violation, whether a thread was left running
    // or one that was there before has ended.
    if (after.threads != before.threads)
        result.violations.push_back("threads: " + std::to_string(before.threads) + " before the run, " +
                                    std::to_string(after.threads) + " after it");
    return result;
}

DayOutcome RunBaseline(const Scenario& scenario, const std::wstring& data, QvModuleLibrary& module, LogWatch& log,
                       StepWatchdog& watchdog, std::string& error)
{
    // A copy with the faults removed; the caller's scenario is unchanged.
    Scenario withoutFaults = scenario;
    withoutFaults.faults.clear();
    const DemoFolders folders = FoldersIn(data);
    // On a preparation failure, error is filled in and an empty outcome is returned.
    if (!PrepareDataFolder(folders, error) || !SeedSettings(withoutFaults.settings, folders, error))
        return DayOutcome();
    // The baseline prints nothing, and the earlier quiet state is restored afterwards.
    const bool wasQuiet = console_report::SetQuiet(true);
    // Its lines still go to the transcript, which the recorder takes for the outcome.
    DayOutcome outcome = RunScenario(withoutFaults, folders, module, RunOptions{nullptr, &log, &watchdog}).outcome;
    console_report::SetQuiet(wasQuiet);
    // Cleared so the faulted run's log checks see none of the baseline's lines.
    log.Clear();
    return outcome;
}
