#pragma once
#include <string>
#include <vector>

// File-system steps of the assistant's ETL folder.

// path + one backslash + part, without the backslash when path is empty or already ends in
// "\" or "/"; leading separators of part are dropped.
std::wstring JoinPath(const std::wstring& path, const wchar_t* part);

// Creates path and any missing parents; true when it exists afterwards as far as
// CreateDirectoryW can tell (created now or already there).
bool EnsureDirectory(const std::wstring& path);

// Deletes path with everything in it, read-only entries included. Works through handles only:
// each entry is opened through the handle of the folder holding it, without following a link,
// and deleted through its own handle, so a folder swapped for a link meanwhile leads nowhere.
// A link is removed as a link where the system opens it as one, else left. False when anything
// stays; GetLastError tells the last reason, e.g. ERROR_DIR_NOT_EMPTY when a file was in use.
bool DeleteFolder(const std::wstring& path);

// The same for the folder reached from base through parts, each opened through the one before:
// a part on the way that is a link is refused (ERROR_REPARSE_POINT_ENCOUNTERED), whenever it
// became one. Links in base itself are followed.
bool DeleteFolderBelow(const std::wstring& base, const std::vector<std::wstring>& parts);
