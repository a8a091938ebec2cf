#pragma once
// Where a run keeps its things: the data folder with the settings store's file, the module's
// log, the scanned files and the product folder.
#include <string>

#include <json/value.h>

struct DemoFolders
{
    std::wstring data;     // settings, log, files and the product folder live here
    std::wstring files;    // where relative object paths point
    std::wstring product;  // the product folder the configuration plug-in names
    std::wstring settings; // the settings store's file
    std::wstring log;      // the module's log
};

DemoFolders FoldersIn(const std::wstring& data);
std::wstring FullPath(const std::wstring& path);
// The folders must exist or be creatable, and the data folder must take a file.
bool PrepareDataFolder(const DemoFolders& folders, std::string& error);
// The settings store starts with these values ({ "<node>": { "<path>": value } }); null: as found.
bool SeedSettings(const Json::Value& settings, const DemoFolders& folders, std::string& error);
// Keeps the reason and answers false, so each check stays one line.
bool Refuse(std::string& error, const std::string& reason);
