#pragma once
#include <string>
#include <vector>

// Where the assistant keeps its .etl files: the product folder's Logs\ARK\ETL.

// The folders from the product folder down to the ETL folder, in order.
const std::vector<std::wstring>& EtlFolderParts();

std::wstring EtlFolderOf(const std::wstring& productFolder);

// Rooted in a drive ("C:\") or a share ("\\server\share"); anything else depends on the
// process's current folder or drive.
bool IsAbsolutePath(const std::wstring& path);

// The first of the product folder, Logs, ARK and ETL that is a link (any reparse point); empty
// when none is. Parts that do not exist yet are no links.
std::wstring FirstLinkOnTheWay(const std::wstring& productFolder);
