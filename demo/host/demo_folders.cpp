/*
 * Lays out and prepares a run's data folder. FoldersIn derives every path from the data folder,
 * PrepareDataFolder makes the folders and proves a file can be written there, and SeedSettings
 * writes the starting settings file. Each failure fills the error text through Refuse and answers
 * false.
 */
#include "demo_folders.h"

#include <windows.h>

#include "console_report.h"
#include "run_report.h"
#include "sdk/unique_handle.h"

namespace {

// 0 when the folder exists or was made, else the system's error code.
DWORD EnsureFolder(const std::wstring& path)
{
    if (::CreateDirectoryW(path.c_str(), nullptr))
        return 0;
    // The error is saved before GetFileAttributesW, which could replace it. An existing folder
    // gives 0, while an existing file of that name gives the creation error.
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) ? 0 : error;
}

} // namespace

bool Refuse(std::string& error, const std::string& reason)
{
    error = reason;
    return false;
}

DemoFolders FoldersIn(const std::wstring& data)
{
    DemoFolders folders;
    folders.data = data;
    folders.files = data + L"\\files";
    folders.product = data + L"\\product";
    folders.settings = data + L"\\settings.json";
    folders.log = data + L"\\demo.log";
    return folders;
}

std::wstring FullPath(const std::wstring& path)
{
    wchar_t buffer[MAX_PATH * 4];
    const DWORD length = ::GetFullPathNameW(path.c_str(), MAX_PATH * 4, buffer, nullptr);
    // Zero means the call failed, and a length at or above the buffer size means the path did not
    // fit; both give the input back unchanged.
    return (length > 0 && length < MAX_PATH * 4) ? std::wstring(buffer, length) : path;
}

bool PrepareDataFolder(const DemoFolders& folders, std::string& error)
{
    // The data folder comes first because the other two live inside it.
    for (const std::wstring* folder : {&folders.data, &folders.files, &folders.product})
        if (const DWORD code = EnsureFolder(*folder); code != 0)
            return Refuse(error, "cannot create the folder " + console_report::Narrow(*folder) + " (error " +
                                     std::to_string(code) + ")");
    const std::wstring probe = folders.data + L"\\.write_probe";
    // Because of delete-on-close, the probe file vanishes when UniqueKernelHandle closes it at the
    // end of the function.
    const HANDLE raw = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    // Read at once, before anything else can change the last error.
    const DWORD code = ::GetLastError();
    UniqueKernelHandle file(raw == INVALID_HANDLE_VALUE ? nullptr : raw);
    if (!file)
        return Refuse(error, "cannot write in the data folder " + console_report::Narrow(folders.data) + " (error " +
                                 std::to_string(code) + ")");
    return true;
}

bool SeedSettings(const Json::Value& settings, const DemoFolders& folders, std::string& error)
{
    // Null settings leave an existing settings file as it was.
    if (settings.isNull() || WriteJsonFile(folders.settings, settings))
        return true;
    return Refuse(error, "cannot write the settings store " + console_report::Narrow(folders.settings));
}
