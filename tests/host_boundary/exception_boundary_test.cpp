// Failures that surface as C++ exceptions inside qvmodule.dll, reached through the real DLL by
// making one of its imported calls fail: every export and interface call answers a code and
// writes one Error line, and the host process goes on.
#include <windows.h>

#include <gtest/gtest.h>

#include <json/json.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host_simulation/fake_host.h"
#include "host_simulation/test_timeouts.h"
#include "logging/testing/log_recorder.h"
#include "malware_monitor/imalware_monitor.h"
#include "malware_monitor/monitor_listener.h"
#include "module/iserv_plugin.h"
#include "module/testing/injected_failures.h"
#include "module/testing/qv_module_library.h"
#include "trace_logging/isession_assistant.h"

namespace {

using qv::cvsdk::FileScan::MalwareMonitor::IMalwareMonitor;
using qv::Product::Support::ISessionAssistant;

// Object names as the module's Create export spells them; kNode is the settings node under which
// the WorkerThreadStart case seeds "/Enabled".
constexpr const wchar_t* kMonitor = L"FileScan.MalwareMonitor";
constexpr const wchar_t* kAssistant = L"HalvexArkLoggingAssistant";
constexpr const wchar_t* kNode = L"/FileScan.MalwareMonitor/";

// Accepts every status change and answers 0. It exists only so RegisterListener has a live
// listener pointer to take.
class NullListener final : public MalwareStatusListener
{
public:
    int OnStatusChanged(const MalwareStatus&) override { return 0; }
};

// The DLL with the fake host, and the objects a case needs, built before its failure is armed.
class BoundaryRig
{
public:
    // The product folder is set before any object exists, because Create hands this host to Init
    // straight away.
    BoundaryRig()
    {
        host.config.SetProductFolder(TestProgramFolder() + L"boundary_product");
    }

    // Disarms first, so UnInit and Destroy here cannot run into a failure still armed by an
    // aborted case. Then it tears down only the objects a case actually created.
    ~BoundaryRig()
    {
        failures.Disarm();
        for (const auto& [name, object] : {std::make_pair(kMonitor, monitor), std::make_pair(kAssistant, assistant)})
        {
            if (object == nullptr)
                continue;
            object->UnInit();
            module.Destroy(name, object);
        }
    }

    // Uses EXPECT rather than ASSERT, so a failed creation is reported and returns null instead of
    // leaving the caller. Init runs only on an object that exists.
    IServPlugin* Create(const wchar_t* name)
    {
        void* object = nullptr;
        EXPECT_EQ(module.Create(name, IServPlugin::kId, &object), 0u);
        auto* plugin = static_cast<IServPlugin*>(object);
        if (plugin != nullptr)
        {
            EXPECT_EQ(plugin->Init(&host.host), 0u);
        }
        return plugin;
    }

    // Builds the monitor on the first call and returns the same object afterwards. That lets
    // prepare create it before the failure is armed, so the armed call reaches the failing import
    // and not creation.
    IServPlugin* Monitor()
    {
        if (monitor == nullptr)
            monitor = Create(kMonitor);
        return monitor;
    }

    // Queries IMalwareMonitor afresh on each call; the object behind it is the one cached by
    // Monitor().
    IMalwareMonitor* MonitorInterface()
    {
        return static_cast<IMalwareMonitor*>(Monitor()->QueryInterface(IMalwareMonitor::kId));
    }

    IServPlugin* Assistant()
    {
        if (assistant == nullptr)
            assistant = Create(kAssistant);
        return assistant;
    }

    // Members are built in declaration order and destroyed in reverse. The recorder therefore
    // loads before qvmodule.dll, failures can take module.Handle(), and the objects are destroyed
    // in the destructor body while the module is still loaded.
    LogRecorder recorder;
    QvModuleLibrary module;
    InjectedFailures failures{module.Handle()};
    FakeHost host;
    NullListener listener;
    // Starts as its own address, a non-null value, so NothingWasCreated can tell that Create wrote
    // null into it.
    void* created = &created; // the out-pointer of a QvCreateObject case
    IServPlugin* monitor = nullptr;
    IServPlugin* assistant = nullptr;
};

// One row of the suite. prepare runs unarmed, arm makes a single import fail, and call makes the
// call under test and returns its code. scope is the scope the single Error line must carry.
struct BoundaryCase
{
    const char* name;
    const wchar_t* scope;
    // Checked twice: as the returned code and as the number inside "[result = N]" in the Error
    // line.
    uint32_t expected;
    std::function<void(BoundaryRig&)> prepare;
    std::function<void(InjectedFailures&)> arm;
    std::function<uint32_t(BoundaryRig&)> call;
    // What must hold afterwards: the failed call left everything usable.
    std::function<void(BoundaryRig&)> afterwards;
};

void PrepareNothing(BoundaryRig&) {}
void NothingMore(BoundaryRig&) {}

// After a failed QvCreateObject, the out-pointer must be null and every LogInit must have a
// matching LogDeinit. Creating the monitor afterwards shows that the module still builds objects.
void NothingWasCreated(BoundaryRig& rig)
{
    EXPECT_EQ(rig.created, nullptr) << "the out-pointer";
    // The failure line binds log.dll for itself; no object is left holding the binding.
    EXPECT_EQ(rig.recorder.InitCount(), rig.recorder.DeinitCount()) << "an object was left alive";
    rig.Monitor();
}

// A function-local static, so the rows are built once, when INSTANTIATE_TEST_SUITE_P first asks
// for them.
const std::vector<BoundaryCase>& Cases()
{
    static const std::vector<BoundaryCase> cases = {
        {"ObjectAllocation", L"QvCreateObject", ERROR_NOT_ENOUGH_MEMORY, PrepareNothing,
         [](InjectedFailures& f) { f.FailAllocation(); },
         [](BoundaryRig& rig) { return static_cast<uint32_t>(rig.module.Create(kMonitor, IServPlugin::kId, &rig.created)); },
         NothingWasCreated},
        {"SemaphoreCreation", L"QvCreateObject", ERROR_NO_SYSTEM_RESOURCES, PrepareNothing,
         [](InjectedFailures& f) { f.FailSemaphoreCreation(ERROR_NO_SYSTEM_RESOURCES); },
         [](BoundaryRig& rig) { return static_cast<uint32_t>(rig.module.Create(kMonitor, IServPlugin::kId, &rig.created)); },
         NothingWasCreated},
        {"WorkerThreadStart", L"MalwareMonitorAL::Start", ERROR_MAX_THRDS_REACHED,
         [](BoundaryRig& rig) {
             // With Enabled seeded, Start has to start the worker thread, and that is where the
             // armed thread-start failure strikes.
             rig.host.settings.Seed(kNode, L"/Enabled", Json::Value(true));
             rig.Monitor();
         },
         [](InjectedFailures& f) { f.FailThreadStart(); }, [](BoundaryRig& rig) { return rig.Monitor()->Start(); },
         [](BoundaryRig& rig) {
             // The worker subscribes asynchronously, so the check polls every 5 ms until one
             // onAccess subscriber appears or the deadline passes. The deadline is 5000 ms scaled
             // by TestTimeoutMs.
             rig.Monitor()->Stop();
             EXPECT_EQ(rig.Monitor()->Start(), 0u);
             const DWORD deadline = ::GetTickCount() + TestTimeoutMs(5000);
             while (rig.host.onAccess.Subscribers().Count() == 0 && ::GetTickCount() < deadline)
                 ::Sleep(5);
             EXPECT_EQ(rig.host.onAccess.Subscribers().Count(), 1u) << "the worker thread did not start later";
         }},
        // JsonCpp reports its own allocation failures with an exception of its own type: here
        // the copy of the telemetry record's first member name, "event_name".
        {"JsonAllocation", L"MalwareMonitorAL::Start", ERROR_FUNCTION_FAILED,
         [](BoundaryRig& rig) { rig.Monitor(); },
         [](InjectedFailures& f) { f.FailAllocation(std::strlen("event_name") + 1); },
         [](BoundaryRig& rig) { return rig.Monitor()->Start(); },
         [](BoundaryRig& rig) {
             // Exactly one telemetry notification in total, so the failed Start left none behind.
             EXPECT_EQ(rig.Monitor()->Start(), 0u);
             EXPECT_EQ(rig.host.telemetry.Notifications().size(), 1u);
         }},
        {"ListenerRegistration", L"MalwareMonitorAL::RegisterListener", ERROR_NOT_ENOUGH_MEMORY,
         [](BoundaryRig& rig) { rig.MonitorInterface(); },
         [](InjectedFailures& f) { f.FailAllocation(); },
         [](BoundaryRig& rig) { return rig.MonitorInterface()->RegisterListener(&rig.listener, 0, 0); },
         [](BoundaryRig& rig) {
             // Registering the same listener again must succeed, and so must unregistering it.
             // Together they show that the failed attempt left no partial entry behind.
             EXPECT_EQ(rig.MonitorInterface()->RegisterListener(&rig.listener, 0, 0), 0u) << "half registered";
             EXPECT_EQ(rig.MonitorInterface()->UnregisterListener(&rig.listener, 0, 0), 0u);
         }},
        {"SessionStart", L"HalvexArkLoggingAssistant::StartSession", ERROR_NOT_ENOUGH_MEMORY,
         [](BoundaryRig& rig) { rig.Assistant(); },
         [](InjectedFailures& f) { f.FailAllocation(); },
         [](BoundaryRig& rig) {
             // An empty settings value is enough; the armed allocation failure strikes inside
             // StartSession.
             Json::Value settings;
             return static_cast<ISessionAssistant*>(rig.Assistant()->QueryInterface(ISessionAssistant::kId))
                 ->StartSession(settings, 0);
         },
         NothingMore},
    };
    return cases;
}

class ExceptionBoundary : public ::testing::TestWithParam<BoundaryCase>
{
};

// Order of each case: prepare unarmed, clear the log, arm, call, disarm. Then check the code and
// the single Error line, and finally the case's own afterwards checks.
TEST_P(ExceptionBoundary, AnswersTheCodeWithOneErrorLineAndStaysUsable)
{
    const BoundaryCase& c = GetParam();
    BoundaryRig rig;
    ASSERT_TRUE(rig.recorder.Loaded()) << "the recording log.dll is missing beside the test program";
    ASSERT_TRUE(rig.module.Loaded()) << "qvmodule.dll is missing beside the test program";
    // All three import hooks must resolve. Otherwise arming does nothing and the Injected check
    // below cannot pass.
    ASSERT_TRUE(rig.failures.CanFailAllocations() && rig.failures.CanFailSemaphores() &&
                rig.failures.CanFailThreadStarts())
        << "the DLL's imports were not found";
    c.prepare(rig);
    // Clearing here keeps the lines written by prepare out of the Error count.
    rig.recorder.Clear();

    c.arm(rig.failures);
    const uint32_t result = c.call(rig);
    // Disarmed at once, so the checks and afterwards run with the imports behaving normally.
    rig.failures.Disarm();

    // A count of exactly 1 shows that the call reached the armed import, and reached it only once.
    EXPECT_EQ(rig.failures.Injected(), 1) << "the failure was not reached";
    EXPECT_EQ(result, c.expected);
    std::vector<LogLine> errors;
    // Only lines written from qvmodule.dll's handle are counted.
    for (const LogLine& line : rig.recorder.LinesFrom(rig.module.Handle()))
        if (line.level == LogLevel::Error)
            errors.push_back(line);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].scope, c.scope);
    // For example, ERROR_NOT_ENOUGH_MEMORY is 8, so the text must contain "[result = 8]".
    EXPECT_NE(errors[0].text.find(L"[result = " + std::to_wstring(c.expected) + L"]"), std::wstring::npos)
        << errors[0].text;
    c.afterwards(rig);
}

// Each instance is named after the case's name field, such as
// Failures/ExceptionBoundary.ObjectAllocation/0.
INSTANTIATE_TEST_SUITE_P(Failures, ExceptionBoundary, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<BoundaryCase>& info) { return info.param.name; });

} // namespace
