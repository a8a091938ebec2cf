#include "trace_logging/etl_folder.h"

#include <windows.h>

#include "trace_logging/folder_tree.h"

namespace {

constexpr const wchar_t* kEtlParts[] = {L"Logs", L"ARK", L"ETL"};

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

bool IsDriveLetter(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// A trailing separator would make the system look through a link at the end of the path.
std::wstring WithoutTrailingSeparators(std::wstring path)
{
    while (path.size() > 1 && IsSeparator(path.back()) && path[path.size() - 2] != L':')
        path.pop_back();
    return path;
}

bool IsLink(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(WithoutTrailingSeparators(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

} // namespace

std::wstring EtlFolderOf(const std::wstring& productFolder)
{
    std::wstring folder = productFolder;
    for (const wchar_t* part : kEtlParts)
        folder = JoinPath(folder, part);
    return folder;
}

bool IsAbsolutePath(const std::wstring& path)
{
    const bool driveRooted = path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == L':' && IsSeparator(path[2]);
    const bool share = path.size() >= 3 && IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2]);
    return driveRooted || share;
}

std::wstring FirstLinkOnTheWay(const std::wstring& productFolder)
{
    std::wstring path = productFolder;
    if (IsLink(path))
        return WithoutTrailingSeparators(path);
    for (const wchar_t* part : kEtlParts)
    {
        path = JoinPath(path, part);
        if (IsLink(path))
            return path;
    }
    return std::wstring();
}
