#include "trace_logging/entry_deletion.h"

#include "trace_logging/native_declarations.h"

namespace {

// What FileBasicInfo may set; 0 there means "leave as is", FILE_ATTRIBUTE_NORMAL "none".
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Answers of a system (or file system) that does not know the extended disposition or a flag of it.
bool IsUnknownRequest(DWORD error)
{
    return error == ERROR_INVALID_PARAMETER || error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED;
}

bool DeleteAtOnce(HANDLE handle)
{
    native::FileDispositionInfoEx disposition{native::kDispositionDelete | native::kDispositionPosixSemantics |
                                              native::kDispositionIgnoreReadOnly};
    return ::SetFileInformationByHandle(handle, native::kFileDispositionInfoEx, &disposition, sizeof disposition) !=
           FALSE;
}

bool DeleteOnClose(HANDLE handle)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

bool SetAttributes(HANDLE handle, DWORD attributes)
{
    FILE_BASIC_INFO basic{}; // zero times stay as they are
    basic.FileAttributes = (attributes & kSettableAttributes) != 0 ? attributes & kSettableAttributes
                                                                    : FILE_ATTRIBUTE_NORMAL;
    return ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) != FALSE;
}

bool HasOtherNames(HANDLE handle)
{
    FILE_STANDARD_INFO standard{};
    return !::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) ||
           standard.NumberOfLinks != 1;
}

// The older way for a read-only entry: clear the attribute, delete, and put it back if that fails.
bool DeleteReadOnlyOnClose(const HeldEntry& entry)
{
    const HANDLE handle = entry.handle.Get();
    if (HasOtherNames(handle))
    {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (!SetAttributes(handle, entry.attributes & ~FILE_ATTRIBUTE_READONLY))
        return false;
    if (DeleteOnClose(handle))
        return true;
    const DWORD error = ::GetLastError();
    SetAttributes(handle, entry.attributes);
    ::SetLastError(error);
    return false;
}

} // namespace

bool DeleteHeldEntry(const HeldEntry& entry)
{
    const HANDLE handle = entry.handle.Get();
    if (DeleteAtOnce(handle))
        return true;
    if (!IsUnknownRequest(::GetLastError()))
        return false;
    if (DeleteOnClose(handle))
        return true;
    if (::GetLastError() != ERROR_ACCESS_DENIED || (entry.attributes & FILE_ATTRIBUTE_READONLY) == 0)
        return false;
    return DeleteReadOnlyOnClose(entry);
}
