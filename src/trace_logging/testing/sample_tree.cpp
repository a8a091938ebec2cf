/*
 * Builds a fixed tree of folders and files from the two null-terminated tables. It also records
 * any tree as a map from relative path to attributes and content, so two snapshots can be compared
 * entry by entry. Collect walks the tree recursively, reading each file's bytes but never
 * descending into a folder that is a reparse point.
 */
#include "trace_logging/testing/sample_tree.h"

#include "sdk/unique_handle.h"
#include "trace_logging/testing/test_folder.h"

// Relative paths start with a backslash so they append directly to the top folder; the empty first
// entry makes top itself.
const wchar_t* const kSampleTreeFolders[] = {L"", L"\\sub", L"\\sub\\inner", L"\\stay", L"\\stay\\inner", nullptr};
const wchar_t* const kSampleTreeFiles[] = {L"\\a.etl",         L"\\sub\\own.txt",      L"\\sub\\precious.txt",
                                           L"\\sub\\inner\\deep.txt", L"\\stay\\s.etl", L"\\stay\\inner\\deep.txt",
                                           nullptr};

namespace {

constexpr const wchar_t* kReadOnlyFile = L"\\sub\\precious.txt";

void Collect(const std::wstring& root, const std::wstring& relative, TreeSnapshot& snapshot)
{
    WIN32_FIND_DATAW entry{};
    UniqueFindHandle find(::FindFirstFileW((root + relative + L"\\*").c_str(), &entry));
    if (!find)
        return;
    do
    {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::wstring child = relative + L"\\" + name;
        const bool folder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool link = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        // Folders are recorded with empty content; files, links to files included, with whatever
        // ReadFile returns for them.
        snapshot[child] = {entry.dwFileAttributes, folder ? std::string() : ReadFile(root + child)};
        if (folder && !link)
            Collect(root, child, snapshot);
    } while (::FindNextFileW(find.Get(), &entry));
}

} // namespace

bool BuildSampleTree(const std::wstring& top)
{
    // Stops at the first folder that cannot be created, an existing top folder included, so a
    // second build in the same place returns false.
    for (const wchar_t* const* folder = kSampleTreeFolders; *folder != nullptr; ++folder)
        if (!::CreateDirectoryW((top + *folder).c_str(), nullptr))
            return false;
    for (const wchar_t* const* file = kSampleTreeFiles; *file != nullptr; ++file)
        WriteFile(top + *file, "precious");
    // The result covers folder creation and this one attribute change; WriteFile gives nothing
    // back to check.
    return ::SetFileAttributesW((top + kReadOnlyFile).c_str(), FILE_ATTRIBUTE_READONLY) != FALSE;
}

TreeSnapshot TakeSnapshot(const std::wstring& root)
{
    TreeSnapshot snapshot;
    Collect(root, L"", snapshot);
    return snapshot;
}

int CountDifferences(const TreeSnapshot& before, const TreeSnapshot& after)
{
    int differences = 0;
    for (const auto& [path, state] : before)
    {
        const auto found = after.find(path);
        // A path counts once whether it vanished or its attributes or content changed; the second
        // loop adds paths present only after, so one changed file plus one new file gives 2.
        differences += found == after.end() || found->second != state ? 1 : 0;
    }
    for (const auto& entry : after)
        differences += before.count(entry.first) == 0 ? 1 : 0;
    return differences;
}
