/*
 * Path helpers for the ETL folder. They build it from the product folder by joining Logs, ARK and
 * ETL in turn, tell whether a path is rooted in a drive or a share, and find the first reparse
 * point along that chain. Every link test strips trailing separators first, so the attributes read
 * are the entry's own.
 */
#include "trace_logging/etl_folder.h"

#include <windows.h>

#include "trace_logging/folder_tree.h"

namespace {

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

const std::vector<std::wstring>& EtlFolderParts()
{
    static const std::vector<std::wstring> parts = {L"Logs", L"ARK", L"ETL"};
    return parts;
}

std::wstring EtlFolderOf(const std::wstring& productFolder)
{
    std::wstring folder = productFolder;
    for (const std::wstring& part : EtlFolderParts())
        folder = JoinPath(folder, part.c_str());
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
    // The product folder is tested before any part. When it is a link, it is returned stripped of
    // trailing separators, while a joined part is returned as JoinPath built it.
    if (IsLink(path))
        return WithoutTrailingSeparators(path);
    for (const std::wstring& part : EtlFolderParts())
    {
        path = JoinPath(path, part.c_str());
        if (IsLink(path))
            return path;
    }
    return std::wstring();
}
