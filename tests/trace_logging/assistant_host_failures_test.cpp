// The logging assistant through the built qvmodule.dll, with one of its registry or file-system
// calls failing: the operation reports the failure in its result, and a Warning names the call
// that failed.
#include <windows.h>

#include <gtest/gtest.h>

#include <json/json.h>

#include <string>

#include "host_simulation/fake_host.h"
#include "host_simulation/import_faults.h"
#include "logging/testing/log_recorder.h"
#include "module/testing/qv_module_library.h"
#include "registry_probe.h"
#include "trace_logging/testing/hosted_assistant.h"
#include "trace_logging/testing/simulated_trace_control.h"
#include "trace_logging/testing/test_folder.h"
#include "sdk/utf8.h"
#include "trace_logging/testing/trace_import_redirect.h"

namespace {

// Session key the assistant works on. It is deleted before and after each case so leftovers cannot
// change which registry calls a case makes.
const std::wstring kSessionKey = registry_probe::kAutologgerRoot + L"\\halvex";

// Each operation needs the state the one before it leaves: EndSession needs a started session and
// CleanUp an ended one, see Prepare.
enum class Operation
{
    StartSession,
    EndSession,
    CleanUp,
};

struct FailureCase
{
    const char* name;
    Operation operation;
    // The host import that fails; occurrence picks which of its calls, since one operation may
    // make several.
    HostCallId call;
    int occurrence; // counted from the operation on
    // What the operation must return despite the failure. A 0 here means the operation still
    // succeeds and the failure only shows as a Warning.
    uint32_t result;
    const wchar_t* warning; // what a Warning line holds
};

class AssistantHostFailure : public ::testing::TestWithParam<FailureCase>
{
protected:
    // The recording log and the module must both be loaded, or no result would mean anything. The
    // product folder points at a fresh test folder.
    void SetUp() override
    {
        ASSERT_TRUE(recorder.Loaded());
        ASSERT_TRUE(module.Loaded());
        registry_probe::DeleteTree(kSessionKey);
        host.config.SetProductFolder(product.Path());
    }
    // Stops every session the simulation still runs, so a case that failed half-way does not leave
    // a session for the next case.
    void TearDown() override
    {
        simulation.StopAll();
        registry_probe::DeleteTree(kSessionKey);
    }

    // Substring match over Warning lines only; the same text at another level does not count.
    bool Warned(const std::wstring& text) const
    {
        for (const LogLine& line : recorder.Lines())
            if (line.level == LogLevel::Warning && line.text.find(text) != std::wstring::npos)
                return true;
        return false;
    }

    // The state the operation starts from, made without faults.
    void Prepare(HostedAssistant& assistant, Operation operation)
    {
        // Empty settings for every step.
        Json::Value settings;
        if (operation == Operation::StartSession)
            return;
        // EndSession needs a running session, so one is started here, without faults.
        ASSERT_EQ(assistant->StartSession(settings, 0), 0u);
        if (operation == Operation::EndSession)
            return;
        // CleanUp is prepared by ending the session and then planting a folder with one .etl file,
        // so CleanUp has entries to open, read and delete.
        ASSERT_EQ(assistant->EndSession(settings, 0), 0u);
        ::CreateDirectoryW((product / L"Logs\\ARK\\ETL\\older").c_str(), nullptr);
        WriteFile(product / L"Logs\\ARK\\ETL\\older\\a.etl");
    }

    // Runs the operation under test with the same arguments Prepare used; CleanUp's arguments are
    // the same in every case.
    uint32_t Run(HostedAssistant& assistant, Operation operation)
    {
        Json::Value settings;
        switch (operation)
        {
        case Operation::StartSession: return assistant->StartSession(settings, 0);
        case Operation::EndSession: return assistant->EndSession(settings, 0);
        case Operation::CleanUp: return assistant->CleanUp(0, 0, true);
        }
        return 0;
    }

    // Members are built in this order. The redirect uses the module's handle and the simulation,
    // so it must come after both.
    LogRecorder recorder;
    QvModuleLibrary module;
    SimulatedTraceControl simulation;
    TraceImportRedirect redirect{module.Handle(), simulation};
    TestFolder product{L"assistant_failures"};
    FakeHost host;
};

// Builds the state without faults first, then fails exactly one planned call during the operation
// alone.
TEST_P(AssistantHostFailure, IsReportedAndNamed)
{
    const FailureCase& failure = GetParam();
    HostedAssistant assistant(module, host);
    ASSERT_TRUE(assistant.Ready());
    Prepare(assistant, failure.operation);
    // Warnings written while preparing must not satisfy the check.
    recorder.Clear();

    // The fault plan is made after Prepare, so the occurrence counts the call's uses from the
    // start of the operation on.
    HostFaults faults(FaultPlan{PlannedFault{failure.call, failure.occurrence, FaultMode::Error, 0, 0}});
    // Routes the module's imports through the fault plan until the end of the test.
    ImportFaults imports(module.Handle(), faults);
    EXPECT_EQ(Run(assistant, failure.operation), failure.result);
    // One injection proves the planned call was reached. A result that matched without it would
    // test nothing.
    ASSERT_EQ(faults.Injections().size(), 1u) << "the planned call was not made";
    EXPECT_TRUE(Warned(failure.warning)) << "no Warning holds: " << qv::ToUtf8String(failure.warning);
}

// Cases are named by their name field. Opening and creating the session key both give the same
// Warning text. Counting subkeys fails at the second RegQueryInfoKeyW call of EndSession, and the
// second RegOpenKeyExW call is the one whose Warning names the full session key path. A failed
// value deletion still returns 0. CleanUp failures return ERROR_ACCESS_DENIED, registry failures
// ERROR_FUNCTION_FAILED.
INSTANTIATE_TEST_SUITE_P(
    Calls, AssistantHostFailure,
    ::testing::Values(FailureCase{"OpeningTheSessionKey", Operation::StartSession, HostCallId::RegOpenKeyExW, 1,
                                  ERROR_FUNCTION_FAILED, L"Creating/opening the key returned: 5"},
                      FailureCase{"CreatingTheSessionKey", Operation::StartSession, HostCallId::RegCreateKeyExW, 1,
                                  ERROR_FUNCTION_FAILED, L"Creating/opening the key returned: 5"},
                      FailureCase{"CreatingTheEtlFolder", Operation::StartSession, HostCallId::CreateDirectoryW, 1,
                                  ERROR_FUNCTION_FAILED, L"CreateDirectoryW failed"},
                      FailureCase{"CountingSubkeys", Operation::EndSession, HostCallId::RegQueryInfoKeyW, 2,
                                  ERROR_FUNCTION_FAILED, L"RegQueryInfoKeyW failed"},
                      FailureCase{"ListingSubkeys", Operation::EndSession, HostCallId::RegEnumKeyExW, 1,
                                  ERROR_FUNCTION_FAILED, L"RegEnumKeyExW failed"},
                      FailureCase{"DeletingAValue", Operation::EndSession, HostCallId::RegDeleteValueW, 1, 0,
                                  L"RegDeleteValueW failed"},
                      FailureCase{"OpeningTheKeyToDelete", Operation::EndSession, HostCallId::RegOpenKeyExW, 2,
                                  ERROR_FUNCTION_FAILED,
                                  L"RegOpenKeyExW failed for SYSTEM\\CurrentControlSet\\Control\\WMI\\Autologger"
                                  L"\\halvex [err = 5]"},
                      FailureCase{"OpeningTheProductFolder", Operation::CleanUp, HostCallId::CreateFileW, 1,
                                  ERROR_ACCESS_DENIED, L"CreateFileW failed"},
                      FailureCase{"OpeningAPartOfTheWay", Operation::CleanUp, HostCallId::NtCreateFile, 1,
                                  ERROR_ACCESS_DENIED, L"NtCreateFile failed"},
                      FailureCase{"ReadingAnEntry", Operation::CleanUp, HostCallId::GetFileInformationByHandleEx, 1,
                                  ERROR_ACCESS_DENIED, L"GetFileInformationByHandleEx failed"},
                      FailureCase{"DeletingAFile", Operation::CleanUp, HostCallId::SetFileInformationByHandle, 1,
                                  ERROR_ACCESS_DENIED, L"SetFileInformationByHandle failed"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
