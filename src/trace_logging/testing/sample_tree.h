#pragma once
// A small tree of folders and files, some read-only, for clean-up tests; built twice (inside the
// ETL folder and outside it) its equal names make any path looked up again after a folder was
// swapped for a link lead to a file outside. And a snapshot that tells whether a tree changed.
#include <windows.h>

#include <map>
#include <string>
#include <utility>

// Relative paths of the tree's folders and files, parents first.
extern const wchar_t* const kSampleTreeFolders[];
extern const wchar_t* const kSampleTreeFiles[];

// Builds the tree below top, top included; false when any part could not be made.
bool BuildSampleTree(const std::wstring& top);

// Every file and folder below root, by relative path: attributes and content. Links are listed
// with what the listing shows of them, never walked into.
using TreeSnapshot = std::map<std::wstring, std::pair<DWORD, std::string>>;
TreeSnapshot TakeSnapshot(const std::wstring& root);

// Entries that differ between two snapshots: changed, gone or added.
int CountDifferences(const TreeSnapshot& before, const TreeSnapshot& after);
