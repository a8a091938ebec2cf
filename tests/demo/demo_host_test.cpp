// The demo host as a person runs it: a child process with its own data folder, judged by its
// exit code, its console report, the settings file and the log it leaves behind.
#include <windows.h>

#include <gtest/gtest.h>

#include <json/json.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "module/testing/child_process.h"
#include "module/testing/qv_module_library.h"
#include "sdk/unique_handle.h"
#include "sdk/utf8.h"

namespace {

const std::wstring kDemoFolder = L"..\\demo\\";

// Plain Win32 removal that clears each entry's attributes first so read-only files can be deleted,
// recurses into every entry flagged as a folder, and removes the folder last.
void RemoveTree(const std::wstring& path)
{
    WIN32_FIND_DATAW entry;
    UniqueFindHandle find(::FindFirstFileW((path + L"\\*").c_str(), &entry));
    if (find)
    {
        do
        {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring child = path + L"\\" + name;
            ::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(child);
            else
                ::DeleteFileW(child.c_str());
        } while (::FindNextFileW(find.Get(), &entry));
    }
    ::RemoveDirectoryW(path.c_str());
}

class ScratchFolder
{
public:
    // The process id in the name keeps concurrent test processes apart; a leftover from an earlier
    // run under the same name is removed first.
    explicit ScratchFolder(const std::wstring& name)
        : path_(TestProgramFolder() + L"demo_test_" + name + L"_" + std::to_wstring(::GetCurrentProcessId()))
    {
        RemoveTree(path_);
        ::CreateDirectoryW(path_.c_str(), nullptr);
    }
    ~ScratchFolder() { RemoveTree(path_); }
    std::wstring operator/(const std::wstring& child) const { return path_ + L"\\" + child; }
    const std::wstring& Path() const { return path_; }

private:
    std::wstring path_;
};

std::string ReadText(const std::wstring& path)
{
    // Binary mode keeps the host's output bytes as written; a file that cannot be opened gives an
    // empty string.
    std::ifstream file(path.c_str(), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteText(const std::wstring& path, const std::string& text)
{
    // A temporary stream: the file is written and closed within this one statement.
    std::ofstream(path.c_str(), std::ios::binary) << text;
}

struct RunResult
{
    DWORD exitCode = 0xFFFFFFFF;
    std::string output; // stdout and stderr together
    bool Shows(const std::string& text) const { return output.find(text) != std::string::npos; }
};

// Runs exe with arguments, its output going to a file in outputFolder.
RunResult RunHost(const std::wstring& exe, const std::wstring& arguments, const std::wstring& outputFolder)
{
    // The console output goes into outputFolder, so the scratch folder removes it with everything
    // else.
    const std::wstring outputFile = outputFolder + L"\\console.txt";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // The callback reports whether the 120-second deadline still lies ahead.
    const ChildRun child =
        RunChild(exe, arguments, outputFile, [&] { return std::chrono::steady_clock::now() < deadline; });
    RunResult run;
    // A host that could not be started reads as 0xFFFFFFFF, so it cannot pass as any of the
    // specific exit codes the tests expect.
    run.exitCode = child.started ? child.exitCode : 0xFFFFFFFF;
    run.output = ReadText(outputFile);
    return run;
}

std::wstring DemoExe()
{
    return TestProgramFolder() + kDemoFolder + L"demo_host.exe";
}

// Returns each stored detection's object in stored order; unparsable text gives an empty list, and
// so does a missing key path, since the lookups then yield null values with no elements.
std::vector<std::string> PersistedObjects(const std::wstring& settingsFile)
{
    std::vector<std::string> objects;
    Json::Value root;
    std::istringstream text(ReadText(settingsFile));
    Json::CharReaderBuilder reader;
    std::string errors;
    if (!Json::parseFromStream(reader, text, &root, &errors))
        return objects;
    for (const Json::Value& element : root["/FileScan.MalwareMonitor/"]["/Status"]["detections"])
        objects.push_back(element["object"].asString());
    return objects;
}

std::vector<std::string> ExpectedList(const ScratchFolder& data)
{
    // Objects are the UTF-8 path of the files folder followed by a name; an archive member is
    // written as archive=>member.
    const std::string files = qv::ToUtf8String((data / L"files\\").c_str());
    return {files + "invoice.exe", files + "archive.zip=>inner\\dropper.exe", files + "late.exe"};
}

TEST(DemoHost, BuiltInDayThenASecondRunLoadsTheListBack)
{
    ScratchFolder data(L"day");
    // The scratch folder serves as both the data folder and the folder for the console output.
    const RunResult first = RunHost(DemoExe(), L"--data \"" + data.Path() + L"\"", data.Path());
    ASSERT_EQ(first.exitCode, 0u) << first.output;

    // A fresh data folder starts with an empty list.
    EXPECT_TRUE(first.Shows("list loaded from the settings store: 0 detections")) << first.output;
    // Full scan, recheck with the cached detection, recheck after the deletion.
    for (const char* status : {"malware present = yes, count = 3", "malware present = yes, count = 4"})
        EXPECT_TRUE(first.Shows(status)) << status << "\n" << first.output;
    EXPECT_TRUE(first.Shows("statuses received by the listener: 3")) << first.output;
    EXPECT_FALSE(first.Shows("UNEXPECTED")) << first.output;
    EXPECT_FALSE(first.Shows("FAILED")) << first.output;
    EXPECT_TRUE(first.Shows("trace session \"halvex\" running = yes")) << first.output;
    EXPECT_TRUE(first.Shows("m_setting_changed: FileScan/MalwareMonitor/Enabled")) << first.output;
    EXPECT_TRUE(first.Shows("every plug-in given back")) << first.output;

    // The second recheck no longer targets the deleted file.
    const size_t secondRecheck = first.output.rfind("silent task targets");
    ASSERT_NE(secondRecheck, std::string::npos) << first.output;
    // If no "[" follows, find returns npos and substr takes the rest of the output.
    const std::string lastTargets = first.output.substr(secondRecheck, first.output.find("[", secondRecheck) - secondRecheck);
    EXPECT_EQ(lastTargets.find("setup.exe"), std::string::npos) << lastTargets;
    EXPECT_NE(lastTargets.find("late.exe"), std::string::npos) << lastTargets;

    // setup.exe must be absent from the persisted list as well; the three remaining objects appear
    // in ExpectedList's order.
    EXPECT_EQ(PersistedObjects(data / L"settings.json"), ExpectedList(data));
    const std::string log = ReadText(data / L"demo.log");
    EXPECT_NE(log.find("MalwareMonitorAL::StartRecheck"), std::string::npos) << "log file missing or empty";
    EXPECT_NE(log.find("DEBUG"), std::string::npos) << "level names in the log lines";

    // A second run on the same data folder must load those three and print each as a list line:
    // two spaces, the object, two spaces and a bracket.
    const RunResult second = RunHost(DemoExe(), L"--data \"" + data.Path() + L"\"", data.Path());
    ASSERT_EQ(second.exitCode, 0u) << second.output;
    EXPECT_TRUE(second.Shows("list loaded from the settings store: 3 detections")) << second.output;
    for (const std::string& object : ExpectedList(data))
        EXPECT_TRUE(second.Shows("  " + object + "  [")) << object << "\n" << second.output;
    EXPECT_EQ(PersistedObjects(data / L"settings.json"), ExpectedList(data));
}

struct BadScenarioCase
{
    const char* name;
    const char* content; // nullptr: the file does not exist
    const char* message;
};

class BadScenario : public ::testing::TestWithParam<BadScenarioCase>
{
};

// Each case hands the host a broken scenario. The exit code must be non-zero and the message
// shown, and the output must not mention QvCreateObject, so the refusal came before anything ran.
TEST_P(BadScenario, IsRefusedWithAMessageAndNothingRuns)
{
    ScratchFolder folder(L"bad");
    const std::wstring scenario = folder / L"scenario.json";
    // For Missing no file is written, so the host is given a path that does not exist.
    if (GetParam().content != nullptr)
        WriteText(scenario, GetParam().content);
    // The data folder is a child that does not exist yet, left for the host to create.
    const RunResult run = RunHost(DemoExe(), L"--data \"" + (folder / L"data") + L"\" --scenario \"" + scenario + L"\"",
                                  folder.Path());
    EXPECT_NE(run.exitCode, 0u);
    EXPECT_TRUE(run.Shows(GetParam().message)) << run.output;
    EXPECT_FALSE(run.Shows("QvCreateObject")) << run.output;
}

// Each message is matched as a substring, so only its telling part is given; Sleep is not among
// the imports a fault can be injected into.
INSTANTIATE_TEST_SUITE_P(
    DemoHost, BadScenario,
    ::testing::Values(
        BadScenarioCase{"Missing", nullptr, "cannot read the scenario file"},
        BadScenarioCase{"NotJson", "{ steps: [", "does not fit: not valid JSON"},
        BadScenarioCase{"NoSteps", "{\"steps\": []}", "non-empty array \"steps\""},
        BadScenarioCase{"UnknownAction", "{\"steps\": [{\"do\": \"fly\"}]}", "step 1: unknown action \"fly\""},
        BadScenarioCase{"MissingArgument",
                        "{\"steps\": [{\"do\": \"create_monitor\"}, {\"do\": \"on_access\", \"object\": \"a\"}]}",
                        "step 2 (on_access): missing \"threat\""},
        BadScenarioCase{"WrongType", "{\"steps\": [{\"do\": \"full_scan\", \"threats\": [\"a\"]}]}",
                        "\"threats\" must be an array of"},
        BadScenarioCase{"FaultOfAnImportNotHooked", "{\"faults\": [{\"import\": \"Sleep\", \"mode\": \"error\"}]}",
                        "fault 1: no fault can be injected into the import \"Sleep\""},
        BadScenarioCase{"SettingsNotAnObject", "{\"settings\": 3}", "\"settings\" must be an object"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DemoHost, ScenarioFileDrivesTheRunAndAFailingStepGivesNonZero)
{
    ScratchFolder folder(L"custom");
    const std::wstring scenario = folder / L"scenario.json";
    // StartRecheck of a monitor never enabled is refused: the host reports it and exits non-zero, yet gives all back.
    WriteText(scenario, R"({"title": "short run", "steps": [
        {"do": "create_monitor"}, {"do": "init_monitor"}, {"do": "start_recheck"},
        {"do": "uninit_monitor"}, {"do": "destroy_monitor"}, {"do": "check_plugins"}]})");
    const RunResult run = RunHost(DemoExe(), L"--data \"" + (folder / L"data") + L"\" --scenario \"" + scenario + L"\"",
                                  folder.Path());
    // Exit code 1 goes with a step that returned something other than wanted, here 21 from
    // StartRecheck; the remaining steps, check_plugins included, still run.
    EXPECT_EQ(run.exitCode, 1u) << run.output;
    EXPECT_TRUE(run.Shows("running the short run")) << run.output;
    EXPECT_TRUE(run.Shows("StartRecheck -> 21  (UNEXPECTED, wanted 0)")) << run.output;
    EXPECT_TRUE(run.Shows("every plug-in given back")) << run.output;
}

TEST(DemoHost, AFaultPlanIsPlayedAfterTheSameDayWithoutIt)
{
    ScratchFolder folder(L"faults");
    const std::wstring scenario = folder / L"scenario.json";
    const std::wstring report = folder / L"report.json";
    // No steps: the built-in day.
    WriteText(scenario, R"({"title": "slow telemetry", "faults": [
        {"plugin": "Product.Matrix", "slot": 1, "occurrence": 1, "mode": "delay", "ms": 10}]})");
    const RunResult run =
        RunHost(DemoExe(),
                L"--data \"" + (folder / L"data") + L"\" --scenario \"" + scenario + L"\" --report \"" + report + L"\"",
                folder.Path());
    // A delay changes nothing the invariants check, so the run still exits with 0.
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_TRUE(
        run.Shows("fault plan: call 1 of Product.Matrix ITelemetry slot 1 (SendFilteredNotification): delay 10 ms"))
        << run.output;
    EXPECT_TRUE(run.Shows("baseline: the same run without faults")) << run.output;
    EXPECT_TRUE(run.Shows("running the slow telemetry")) << run.output;
    EXPECT_TRUE(run.Shows("invariants: all hold")) << run.output;

    Json::Value json;
    std::istringstream text(ReadText(report));
    Json::CharReaderBuilder reader;
    std::string errors;
    ASSERT_TRUE(Json::parseFromStream(reader, text, &json, &errors)) << errors;
    // The report must list the one injection, with its site given as an offset into qvmodule.dll,
    // a non-empty list of sites and no violations.
    ASSERT_EQ(json["injected"].size(), 1u);
    EXPECT_EQ(json["injected"][0]["site"].asString().rfind("qvmodule.dll+0x", 0), 0u);
    EXPECT_GT(json["sites"].size(), 0u);
    EXPECT_TRUE(json["violations"].empty());
}

// Empty scan results are what a scan that found nothing answers: the day changes, yet no log line
// could name the call, and the rest still holds.
TEST(DemoHost, AnAnswerThatPassesForAValidOneNeedsNoLogLine)
{
    ScratchFolder folder(L"unnoticeable");
    const std::wstring scenario = folder / L"scenario.json";
    // Mode null on the first call to slot 18; the host must still exit with 0 and report that
    // every invariant holds.
    WriteText(scenario, R"({"title": "empty scan results", "faults": [
        {"plugin": "FileScan.OnDemand", "slot": 18, "occurrence": 1, "mode": "null"}]})");
    const RunResult run =
        RunHost(DemoExe(), L"--data \"" + (folder / L"data") + L"\" --scenario \"" + scenario + L"\"", folder.Path());
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_TRUE(run.Shows("invariants: all hold")) << run.output;
}

TEST(DemoHost, AStoredDocumentTheModuleCannotReadIsAViolation)
{
    ScratchFolder folder(L"unreadable");
    const std::wstring scenario = folder / L"scenario.json";
    // The stored Status is a number rather than a status document, so the check fails before any
    // step runs.
    WriteText(scenario, R"({"settings": {"/FileScan.MalwareMonitor/": {"/Status": 42, "/Enabled": true}}, "steps": [
        {"do": "create_monitor"}, {"do": "init_monitor"}, {"do": "uninit_monitor"}, {"do": "destroy_monitor"}]})");
    const RunResult run =
        RunHost(DemoExe(), L"--data \"" + (folder / L"data") + L"\" --scenario \"" + scenario + L"\"", folder.Path());
    // Exit code 6 goes with the violated invariants shown below, apart from 1 for a failing step
    // and 4 for a data folder that cannot be created.
    EXPECT_EQ(run.exitCode, 6u) << run.output;
    EXPECT_TRUE(run.Shows("invariants: VIOLATED")) << run.output;
    EXPECT_TRUE(run.Shows("before the first step: the stored document is not one the module reads back")) << run.output;
}

TEST(DemoHost, DataFolderThatCannotBeCreatedIsReported)
{
    ScratchFolder folder(L"nodata");
    // A plain file in the path means nothing below it can become a folder, so creating the data
    // folder must fail.
    WriteText(folder / L"plain_file", "x");
    const RunResult run = RunHost(DemoExe(), L"--data \"" + (folder / L"plain_file\\data") + L"\"", folder.Path());
    EXPECT_EQ(run.exitCode, 4u) << run.output;
    EXPECT_TRUE(run.Shows("cannot create the folder")) << run.output;
}

TEST(DemoHost, WithoutLogDllTheDayStillRuns)
{
    ScratchFolder folder(L"nolog");
    // Only the host and the module are copied, leaving log.dll behind; the host must say so and
    // still run the day.
    for (const wchar_t* name : {L"demo_host.exe", L"qvmodule.dll"})
        ASSERT_TRUE(::CopyFileW((TestProgramFolder() + kDemoFolder + name).c_str(), (folder / name).c_str(), FALSE));
    const RunResult run = RunHost(folder / L"demo_host.exe", L"--data \"" + (folder / L"data") + L"\"", folder.Path());
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_TRUE(run.Shows("log.dll not found beside the module: the module runs without its log library"))
        << run.output;
    EXPECT_TRUE(run.Shows("every plug-in given back")) << run.output;
    // Without the log library no demo.log is written into the data folder.
    EXPECT_EQ(::GetFileAttributesW((folder / L"data\\demo.log").c_str()), INVALID_FILE_ATTRIBUTES);
}

} // namespace
