#include "trace_logging/folder_tree.h"

#include <windows.h>

#include <shlwapi.h>

#include <vector>

#include "trace_logging/entry_deletion.h"
#include "trace_logging/held_entry.h"
#include "trace_logging/native_declarations.h"

namespace {

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

bool IsReparsePoint(DWORD attributes)
{
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool IsFolder(DWORD attributes)
{
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// How a listed entry is opened: a link only to be removed as one, never to be walked into.
EntryKind KindOf(DWORD listedAttributes)
{
    if (IsReparsePoint(listedAttributes))
        return EntryKind::Link;
    return IsFolder(listedAttributes) ? EntryKind::Folder : EntryKind::File;
}

// Relative opens know no path length limit, so only this bounds how deep the walk goes, and
// with it the stack it takes on the host's thread.
constexpr int kMaxDepth = 64;

// Empties the held folder through its handle and deletes it. Every entry is tried, whatever
// happened to the ones before it.
bool DeleteTree(const HeldEntry& folder, int depth)
{
    if (depth > kMaxDepth)
    {
        ::SetLastError(ERROR_DIR_NOT_EMPTY);
        return false;
    }
    std::vector<ListedEntry> entries;
    bool ok = ListEntries(folder, entries);
    for (const ListedEntry& listed : entries)
    {
        HeldEntry entry;
        if (!OpenEntry(folder, listed.name, KindOf(listed.attributes), entry))
        {
            ok = false;
            continue;
        }
        // What the handle shows decides, not the listing: the entry may have changed in between.
        const bool walkInto = IsFolder(entry.attributes) && !IsReparsePoint(entry.attributes);
        const bool removed = walkInto ? DeleteTree(entry, depth + 1) : DeleteHeldEntry(entry);
        ok = removed && ok;
    }
    // A folder that still holds something fails here with ERROR_DIR_NOT_EMPTY.
    return DeleteHeldEntry(folder) && ok;
}

// path without trailing separators, split at its last separator; false when there is no parent.
bool SplitParent(const std::wstring& path, std::wstring& parent, std::wstring& leaf)
{
    size_t end = path.size();
    while (end > 0 && IsSeparator(path[end - 1]))
        --end;
    size_t start = end;
    while (start > 0 && !IsSeparator(path[start - 1]))
        --start;
    if (start == 0 || start == end)
        return false;
    leaf = path.substr(start, end - start);
    parent = path.substr(0, start);
    // "C:\" keeps its separator; any other parent loses it.
    if (parent.size() > 1 && parent[parent.size() - 2] != L':')
        parent.pop_back();
    return true;
}

// Opens each part through the one before; a link on the way is refused, a missing part is a
// missing path (ERROR_PATH_NOT_FOUND) as in a path looked up whole.
bool OpenWay(HeldEntry& folder, const std::vector<std::wstring>& parts)
{
    for (const std::wstring& part : parts)
    {
        HeldEntry next;
        if (!OpenEntry(folder, part, EntryKind::Folder, next))
        {
            const DWORD error = ::GetLastError();
            ::SetLastError(error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error);
            return false;
        }
        if (IsReparsePoint(next.attributes))
        {
            ::SetLastError(native::kErrorReparsePointEncountered);
            return false;
        }
        folder = std::move(next);
    }
    return true;
}

} // namespace

std::wstring JoinPath(const std::wstring& path, const wchar_t* part)
{
    while (*part != L'\0' && IsSeparator(*part))
        ++part;
    std::wstring joined = path;
    if (!joined.empty() && !IsSeparator(joined.back()))
        joined += L'\\';
    joined += part;
    return joined;
}

bool EnsureDirectory(const std::wstring& path)
{
    if (::PathFileExistsW(path.c_str()))
        return true;
    std::vector<wchar_t> parent(path.c_str(), path.c_str() + path.size() + 1);
    ::PathRemoveBackslashW(parent.data());
    if (::PathRemoveFileSpecW(parent.data()))
        EnsureDirectory(parent.data());
    return ::CreateDirectoryW(path.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS;
}

bool DeleteFolder(const std::wstring& path)
{
    std::wstring parentPath;
    std::wstring leaf;
    if (!SplitParent(path, parentPath, leaf))
    {
        ::SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    return DeleteFolderBelow(parentPath, {leaf});
}

bool DeleteFolderBelow(const std::wstring& base, const std::vector<std::wstring>& parts)
{
    if (parts.empty())
    {
        ::SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    HeldEntry parent;
    if (!OpenFolderByPath(base, parent) || !OpenWay(parent, {parts.begin(), parts.end() - 1}))
        return false;
    HeldEntry folder;
    if (!OpenEntry(parent, parts.back(), EntryKind::Folder, folder))
        return false;
    // The folder itself a link: only the link goes.
    if (IsReparsePoint(folder.attributes))
        return DeleteHeldEntry(folder);
    return DeleteTree(folder, 0);
}
