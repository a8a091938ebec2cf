// How CleanUp in the built qvmodule.dll asks the system to delete an entry: first as the newer
// systems allow (immediately, and read-only entries as they are), the older way only where the
// system does not know the newer one. Seen by redirecting the DLL's import of the call.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host_simulation/fake_host.h"
#include "logging/testing/log_recorder.h"
#include "module/testing/qv_module_library.h"
#include "trace_logging/native_declarations.h"
#include "trace_logging/testing/hosted_assistant.h"
#include "trace_logging/testing/import_redirect.h"
#include "trace_logging/testing/test_folder.h"

namespace {

struct Request
{
    FILE_INFO_BY_HANDLE_CLASS kind;
    DWORD flags; // of the extended disposition
};

// Requests by the name of the last part of the entry's path; an entry named here has its
// extended disposition answered with that error instead of by the system.
std::map<std::wstring, std::vector<Request>> g_requests;
std::map<std::wstring, DWORD> g_refusals;

std::wstring LastPartOf(HANDLE handle)
{
    std::vector<uint8_t> buffer(sizeof(FILE_NAME_INFO) + 32768 * sizeof(wchar_t));
    if (!::GetFileInformationByHandleEx(handle, FileNameInfo, buffer.data(), static_cast<DWORD>(buffer.size())))
        return std::wstring();
    const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buffer.data());
    const std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
    return name.substr(name.find_last_of(L'\\') + 1);
}

BOOL WINAPI RecordingSetFileInformationByHandle(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info,
                                                DWORD size)
{
    const std::wstring name = LastPartOf(handle);
    const bool extended = kind == native::kFileDispositionInfoEx;
    g_requests[name].push_back({kind, extended ? static_cast<const native::FileDispositionInfoEx*>(info)->Flags : 0});
    if (extended && g_refusals.count(name) != 0)
    {
        ::SetLastError(g_refusals[name]);
        return FALSE;
    }
    return ::SetFileInformationByHandle(handle, kind, info, size);
}

class DeletionRequestTest : public ::testing::Test
{
protected:
    LogRecorder recorder;
    QvModuleLibrary module;
    TestFolder product{L"deletion_request"};
    const std::wstring etl = product / L"Logs\\ARK\\ETL";
    FakeHost host;
    std::optional<HostedAssistant> assistant;

    void SetUp() override
    {
        ASSERT_TRUE(module.Loaded()) << "qvmodule.dll is missing beside the test program";
        for (const wchar_t* folder : {L"\\Logs", L"\\Logs\\ARK", L"\\Logs\\ARK\\ETL"})
            ASSERT_TRUE(::CreateDirectoryW((product.Path() + folder).c_str(), nullptr));
        WriteFile(etl + L"\\plain.etl");
        WriteFile(etl + L"\\readonly.etl");
        ASSERT_TRUE(::SetFileAttributesW((etl + L"\\readonly.etl").c_str(), FILE_ATTRIBUTE_READONLY));
        host.config.SetProductFolder(product.Path());
        assistant.emplace(module, host);
        ASSERT_TRUE(assistant->Ready());
        g_requests.clear();
        g_refusals.clear();
    }

    uint32_t CleanUp()
    {
        ImportRedirect redirect(module.Handle(), {{"SetFileInformationByHandle",
                                                   reinterpret_cast<void*>(&RecordingSetFileInformationByHandle)}});
        EXPECT_EQ(redirect.RedirectedCount(), 1);
        return (*assistant)->CleanUp(0, 0, true);
    }
};

TEST_F(DeletionRequestTest, EveryEntryIsFirstAskedToGoAtOnceReadOnlyOrNot)
{
    EXPECT_EQ(CleanUp(), 0u);
    EXPECT_FALSE(PathExists(etl));
    for (const wchar_t* name : {L"plain.etl", L"readonly.etl", L"ETL"})
    {
        SCOPED_TRACE(std::string(name, name + wcslen(name)));
        ASSERT_FALSE(g_requests[name].empty());
        EXPECT_EQ(g_requests[name][0].kind, native::kFileDispositionInfoEx);
        EXPECT_EQ(g_requests[name][0].flags, 0x13u) << "delete, POSIX semantics, ignore read-only";
    }
}

// Only "the system does not know it" leads to the older way; any other refusal stands.
TEST_F(DeletionRequestTest, ARefusalOfTheNewerWayIsNotWorkedAround)
{
    g_refusals[L"readonly.etl"] = ERROR_ACCESS_DENIED;
    CleanUp();
    ASSERT_EQ(g_requests[L"readonly.etl"].size(), 1u) << "no attribute change, no second way";
    EXPECT_EQ(::GetFileAttributesW((etl + L"\\readonly.etl").c_str()) & FILE_ATTRIBUTE_READONLY,
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(PathExists(etl + L"\\plain.etl"));
}

} // namespace
