/*
 * Scratch folders under the current directory and small file helpers for tests. The folder is
 * cleared before creation and removed on destruction, both through the Linux-side removal, so
 * links inside are never followed.
 */
#include "trace_logging/testing/test_folder.h"

#include <windows.h>

#include <cstring>

#include "sdk/unique_handle.h"
#include "trace_logging/testing/unix_side.h"

namespace {

std::wstring CurrentFolder()
{
    wchar_t buffer[MAX_PATH];
    const DWORD length = ::GetCurrentDirectoryW(MAX_PATH, buffer);
    // Keeps only the characters reported; a trailing backslash, as a drive root has, is dropped so
    // joins add exactly one.
    std::wstring folder(buffer, length);
    if (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    return folder;
}

} // namespace

TestFolder::TestFolder(const std::wstring& name) : path_(CurrentFolder() + L"\\" + name)
{
    RemoveTree(path_);
    ::CreateDirectoryW(path_.c_str(), nullptr);
}

TestFolder::~TestFolder()
{
    RemoveTree(path_);
}

bool PathExists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void WriteFile(const std::wstring& path, const char* content)
{
    // CREATE_ALWAYS truncates an existing file, and no sharing is allowed while it is open.
    UniqueKernelHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE)
    {
        file.Detach();
        return;
    }
    DWORD written = 0;
    ::WriteFile(file.Get(), content, static_cast<DWORD>(strlen(content)), &written, nullptr);
}

std::string ReadFile(const std::wstring& path)
{
    UniqueKernelHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE)
    {
        file.Detach();
        return std::string();
    }
    std::string content;
    char buffer[4096];
    DWORD read = 0;
    // Reads in 4096-byte pieces until a read fails or returns zero bytes at end of file; a failure
    // midway returns what was read so far.
    while (::ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr) && read > 0)
        content.append(buffer, read);
    return content;
}

void RemoveTree(const std::wstring& path)
{
    RemoveUnixTree(path);
}
