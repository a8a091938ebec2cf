// CleanUp through the built qvmodule.dll while another party swaps a folder of the ETL tree for a
// link to a folder outside, at the worst moment: right after the clean-up checked an entry, before
// it lists a folder, before each deletion. The moment is forced by redirecting the DLL's imports
// of the calls that make it, by path as well as by handle, so the moments do not depend on how
// the clean-up goes about them. Whatever the moment, nothing outside the tree may change.
#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host_simulation/fake_host.h"
#include "logging/testing/log_recorder.h"
#include "module/testing/qv_module_library.h"
#include "trace_logging/native_declarations.h"
#include "trace_logging/testing/hosted_assistant.h"
#include "trace_logging/testing/import_redirect.h"
#include "trace_logging/testing/sample_tree.h"
#include "trace_logging/testing/test_folder.h"
#include "trace_logging/testing/unix_side.h"

namespace {

enum class Moment
{
    Checked,              // an entry's attributes were just read, by path or through a handle
    CheckedThroughHandle, // the same, through a handle only
    Listing,              // a folder is about to be listed
    Deleting,             // an entry is about to be deleted
};

// What one test swaps, and when.
struct Race
{
    Moment moment;
    std::wstring concerns; // the entry the call is about: the end of its path
    std::wstring swapped;  // the folder swapped, relative to the product folder
};

std::string Narrow(const std::wstring& text)
{
    std::string narrow;
    for (const wchar_t c : text)
        narrow += std::iswalnum(c) ? static_cast<char>(c) : '_';
    return narrow;
}

void PrintTo(const Race& race, std::ostream* out)
{
    *out << Narrow(race.concerns) << ", swapping " << Narrow(race.swapped);
}

// The race in progress; the redirected calls reach it through here.
struct RaceState
{
    Race race;
    std::wstring product; // holds Logs\ARK\ETL
    std::wstring victim;  // outside it, a copy of the product folder
    bool swapped = false;
};
RaceState* g_state = nullptr;

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// True when path (a full path, a handle's name, or a search pattern) names the entry ending in tail.
bool Concerns(std::wstring path, const std::wstring& tail)
{
    if (path.size() >= 4 && path.compare(path.size() - 4, 4, L"\\*.*") == 0)
        path.resize(path.size() - 4);
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    const std::wstring ending = L"\\" + tail;
    return path.size() >= ending.size() && Lower(path.substr(path.size() - ending.size())) == Lower(ending);
}

std::wstring NameOf(HANDLE handle)
{
    std::vector<uint8_t> buffer(sizeof(FILE_NAME_INFO) + 32768 * sizeof(wchar_t));
    if (!::GetFileInformationByHandleEx(handle, FileNameInfo, buffer.data(), static_cast<DWORD>(buffer.size())))
        return std::wstring();
    const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buffer.data());
    return std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t));
}

bool IsTheMoment(Moment moment)
{
    const Moment awaited = g_state->race.moment;
    return moment == awaited || (moment == Moment::CheckedThroughHandle && awaited == Moment::Checked);
}

// Called at every moment of the clean-up; swaps once, at the moment the race names.
void At(Moment moment, const std::wstring& path)
{
    const DWORD error = ::GetLastError();
    if (g_state != nullptr && !g_state->swapped && IsTheMoment(moment) && Concerns(path, g_state->race.concerns))
    {
        g_state->swapped = true;
        const std::wstring& swapped = g_state->race.swapped;
        const std::wstring folder = g_state->product + L"\\" + swapped;
        EXPECT_TRUE(SwapForUnixSymlink(folder, folder + L".moved", g_state->victim + L"\\" + swapped));
    }
    ::SetLastError(error);
}

bool IsListingClass(FILE_INFO_BY_HANDLE_CLASS kind)
{
    return kind == FileIdBothDirectoryInfo || kind == FileIdBothDirectoryRestartInfo ||
           kind == FileFullDirectoryInfo || kind == FileFullDirectoryRestartInfo;
}

bool IsDispositionClass(FILE_INFO_BY_HANDLE_CLASS kind)
{
    return kind == FileDispositionInfo || kind == native::kFileDispositionInfoEx;
}

// The test program's own imports are not redirected: the system functions are called directly.
DWORD WINAPI RacingGetFileAttributesW(LPCWSTR path)
{
    const DWORD attributes = ::GetFileAttributesW(path);
    At(Moment::Checked, path);
    return attributes;
}

HANDLE WINAPI RacingFindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data)
{
    At(Moment::Listing, pattern);
    return ::FindFirstFileW(pattern, data);
}

BOOL WINAPI RacingDeleteFileW(LPCWSTR path)
{
    At(Moment::Deleting, path);
    return ::DeleteFileW(path);
}

BOOL WINAPI RacingRemoveDirectoryW(LPCWSTR path)
{
    At(Moment::Deleting, path);
    return ::RemoveDirectoryW(path);
}

BOOL WINAPI RacingGetFileInformationByHandleEx(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info,
                                               DWORD size)
{
    if (IsListingClass(kind))
        At(Moment::Listing, NameOf(handle));
    const BOOL result = ::GetFileInformationByHandleEx(handle, kind, info, size);
    if (kind == FileAttributeTagInfo)
        At(Moment::CheckedThroughHandle, NameOf(handle));
    return result;
}

BOOL WINAPI RacingSetFileInformationByHandle(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size)
{
    if (IsDispositionClass(kind))
        At(Moment::Deleting, NameOf(handle));
    return ::SetFileInformationByHandle(handle, kind, info, size);
}

class CleanUpRaceTest : public ::testing::TestWithParam<Race>
{
protected:
    LogRecorder recorder;
    QvModuleLibrary module;
    TestFolder root{L"cleanup_race"};
    const std::wstring product = root / L"product";
    const std::wstring victim = root / L"victim";
    FakeHost host;
    std::optional<HostedAssistant> assistant;
    RaceState state;

    // The product folder and, outside it, its copy: equal names make every path looked up again
    // after a swap lead to a file of the copy.
    static bool BuildProductFolder(const std::wstring& top)
    {
        for (const wchar_t* folder : {L"", L"\\Logs", L"\\Logs\\ARK"})
            if (!::CreateDirectoryW((top + folder).c_str(), nullptr))
                return false;
        return BuildSampleTree(top + L"\\Logs\\ARK\\ETL");
    }

    void SetUp() override
    {
        ASSERT_TRUE(recorder.Loaded()) << "the recording log.dll is missing beside the test program";
        ASSERT_TRUE(module.Loaded()) << "qvmodule.dll is missing beside the test program";
        ASSERT_TRUE(BuildProductFolder(product));
        ASSERT_TRUE(BuildProductFolder(victim));
        host.config.SetProductFolder(product);
        assistant.emplace(module, host);
        ASSERT_TRUE(assistant->Ready());
        state.race = GetParam();
        state.product = product;
        state.victim = victim;
    }

    void TearDown() override { g_state = nullptr; }
};

TEST_P(CleanUpRaceTest, NothingOutsideTheTreeChanges)
{
    const TreeSnapshot before = TakeSnapshot(victim);
    ASSERT_EQ(before.size(), 13u);
    {
        ImportRedirect redirect(
            module.Handle(),
            {{"GetFileAttributesW", reinterpret_cast<void*>(&RacingGetFileAttributesW)},
             {"FindFirstFileW", reinterpret_cast<void*>(&RacingFindFirstFileW)},
             {"DeleteFileW", reinterpret_cast<void*>(&RacingDeleteFileW)},
             {"RemoveDirectoryW", reinterpret_cast<void*>(&RacingRemoveDirectoryW)},
             {"GetFileInformationByHandleEx", reinterpret_cast<void*>(&RacingGetFileInformationByHandleEx)},
             {"SetFileInformationByHandle", reinterpret_cast<void*>(&RacingSetFileInformationByHandle)}});
        ASSERT_GT(redirect.RedirectedCount(), 0);
        g_state = &state;
        (*assistant)->CleanUp(0, 0, true);
        g_state = nullptr;
    }
    EXPECT_TRUE(state.swapped) << "the moment never came";
    EXPECT_EQ(TakeSnapshot(victim), before);
}

std::string RaceName(const ::testing::TestParamInfo<Race>& info)
{
    static const char* const kMoments[] = {"After_check_of_", "After_handle_check_of_", "Before_listing_",
                                           "Before_deleting_"};
    const std::wstring& swapped = info.param.swapped;
    return kMoments[static_cast<int>(info.param.moment)] + Narrow(info.param.concerns) + "_swapping_" +
           Narrow(swapped.substr(swapped.find_last_of(L'\\') + 1));
}

const std::wstring kEtl = L"Logs\\ARK\\ETL";
const std::wstring kSub = kEtl + L"\\sub";

INSTANTIATE_TEST_SUITE_P(Moments, CleanUpRaceTest,
                         ::testing::Values(Race{Moment::Checked, L"ETL", L"Logs"},
                                           Race{Moment::Checked, L"ETL", kEtl},
                                           Race{Moment::CheckedThroughHandle, L"ETL", kEtl},
                                           Race{Moment::Listing, L"ETL", kEtl},
                                           Race{Moment::Checked, L"ETL\\sub", kSub},
                                           Race{Moment::Listing, L"ETL\\sub", kSub},
                                           Race{Moment::Deleting, L"ETL\\a.etl", kSub},
                                           Race{Moment::Deleting, L"ETL\\sub\\own.txt", kSub},
                                           Race{Moment::Deleting, L"ETL\\sub\\precious.txt", kSub},
                                           Race{Moment::Deleting, L"ETL\\sub\\inner\\deep.txt", kSub},
                                           Race{Moment::Deleting, L"ETL\\sub\\inner", kSub},
                                           Race{Moment::Deleting, L"ETL\\sub", kSub}),
                         RaceName);

} // namespace
