#pragma once
// A folder or file held open by handle. The clean-up reaches every entry through the handle of
// the folder holding it and acts only on handles, so nothing it does goes by a path that could
// be looked up again after someone swapped a folder for a link.
#include <windows.h>

#include <string>
#include <vector>

#include "sdk/unique_handle.h"

struct HeldEntry
{
    UniqueKernelHandle handle;
    DWORD attributes = 0; // as the handle shows them: a link's own, never its target's
    std::wstring name;    // the system's name of what the handle holds, without the drive
};

// One entry of a folder listing.
struct ListedEntry
{
    std::wstring name;
    DWORD attributes = 0;
};

enum class EntryKind
{
    Folder,
    File,
    Link, // either; opened only to be deleted as a link
};

// Opens the folder at path as the start of a walk. Links on the way there are followed: the
// caller decides about them. False with the last error set (ERROR_PATH_NOT_FOUND when missing).
bool OpenFolderByPath(const std::wstring& path, HeldEntry& folder);

// Opens folder's entry name through folder's handle, without following a link, and confirms that
// what opened is that entry: a system that follows the link anyway shows another name. False
// with the last error set otherwise (ERROR_DIRECTORY when a folder was asked for and a file found).
bool OpenEntry(const HeldEntry& folder, const std::wstring& name, EntryKind kind, HeldEntry& entry);

// Lists the folder through its handle, without "." and "..". False with the last error set when
// the listing broke off; entries read so far are kept.
bool ListEntries(const HeldEntry& folder, std::vector<ListedEntry>& entries);
