#pragma once
// System calls and constants that mingw-w64's headers lack, or offer only for a newer
// _WIN32_WINNT than the module targets. Each is used only where the system has it.
#include <windows.h>

#include <winternl.h>

extern "C" {

// Deletes the key behind an open handle; the handle needs DELETE access.
NTSTATUS NTAPI NtDeleteKey(HANDLE key);

} // extern "C"

namespace native {

// FILE_INFO_BY_HANDLE_CLASS values from Windows 10 on.
constexpr FILE_INFO_BY_HANDLE_CLASS kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

// FILE_DISPOSITION_INFO_EX and its flags.
struct FileDispositionInfoEx
{
    DWORD Flags;
};
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;
constexpr DWORD kDispositionIgnoreReadOnly = 0x10;

constexpr DWORD kErrorReparsePointEncountered = 4395; // ERROR_REPARSE_POINT_ENCOUNTERED

} // namespace native
