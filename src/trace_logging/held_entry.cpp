/*
 * Opens folders and entries as handles and lists folders through them, the steps of a walk that
 * works by handle alone. OpenFolderByPath resolves a path the usual way to start the walk.
 * OpenEntry then opens one name relative to a held folder, opening a reparse point itself, and
 * checks the system's name for the result against the parent's name plus that name. Every failure
 * returns false with the Win32 last error set.
 */
#include "trace_logging/held_entry.h"

#include <winternl.h>

#include <cstddef>
#include <cstdint>

#include "trace_logging/native_declarations.h"

namespace {

constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The link itself is opened rather than its target; synchronous non-alertable I/O needs the
// SYNCHRONIZE access that AccessFor always asks for.
constexpr ULONG kOpenOptions = FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT;
constexpr size_t kListingBufferBytes = 64 * 1024;

bool Fail(DWORD error)
{
    ::SetLastError(error);
    return false;
}

bool IsDotEntry(const std::wstring& name)
{
    return name == L"." || name == L"..";
}

bool SameText(const std::wstring& a, const std::wstring& b)
{
    return a.size() == b.size() &&
           ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
               CSTR_EQUAL;
}

bool QueryName(HANDLE handle, std::wstring& name)
{
    // Room for a MAX_PATH name first; longer names are handled by growing below.
    std::vector<uint8_t> buffer(sizeof(FILE_NAME_INFO) + MAX_PATH * sizeof(wchar_t));
    for (;;)
    {
        const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buffer.data());
        if (::GetFileInformationByHandleEx(handle, FileNameInfo, buffer.data(), static_cast<DWORD>(buffer.size())))
        {
            name.assign(info->FileName, info->FileNameLength / sizeof(wchar_t));
            return true;
        }
        // On ERROR_MORE_DATA the header's length is the full name's, so header, name bytes and one
        // spare character give the retry size; when that is no bigger, the loop ends instead of
        // spinning.
        const size_t needed = offsetof(FILE_NAME_INFO, FileName) + info->FileNameLength + sizeof(wchar_t);
        if (::GetLastError() != ERROR_MORE_DATA || needed <= buffer.size())
            return false;
        buffer.resize(needed);
    }
}

bool QueryAttributes(HANDLE handle, DWORD& attributes)
{
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag))
        return false;
    attributes = tag.FileAttributes;
    return true;
}

ACCESS_MASK AccessFor(EntryKind kind)
{
    // DELETE lets the held handle remove the entry itself; only folders get FILE_LIST_DIRECTORY,
    // as only they are listed.
    const ACCESS_MASK common = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
    return kind == EntryKind::Folder ? common | FILE_LIST_DIRECTORY : common;
}

ULONG OptionsFor(EntryKind kind)
{
    switch (kind)
    {
    case EntryKind::Folder:
        // A folder request then fails on a file with ERROR_DIRECTORY, and a file request fails on
        // a folder; Link adds neither, so it opens whichever is there.
        return kOpenOptions | FILE_DIRECTORY_FILE;
    case EntryKind::File:
        return kOpenOptions | FILE_NON_DIRECTORY_FILE;
    default:
        return kOpenOptions;
    }
}

std::wstring ChildName(const std::wstring& folder, const std::wstring& name)
{
    return !folder.empty() && folder.back() == L'\\' ? folder + name : folder + L'\\' + name;
}

} // namespace

bool OpenFolderByPath(const std::wstring& path, HeldEntry& folder)
{
    folder.handle.Reset(::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                      kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (folder.handle.Get() == INVALID_HANDLE_VALUE)
    {
        folder.handle.Detach();
        const DWORD error = ::GetLastError();
        // A missing start folder reports ERROR_PATH_NOT_FOUND, as a missing part further down a
        // walk does.
        return Fail(error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error);
    }
    if (!QueryAttributes(folder.handle.Get(), folder.attributes) || !QueryName(folder.handle.Get(), folder.name))
        return false;
    // A path that resolves to a file counts as missing.
    if ((folder.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return Fail(ERROR_PATH_NOT_FOUND);
    return true;
}

bool OpenEntry(const HeldEntry& folder, const std::wstring& name, EntryKind kind, HeldEntry& entry)
{
    // The name is counted in bytes, not terminated; the folder's handle as root directory makes it
    // relative.
    UNICODE_STRING objectName{};
    objectName.Buffer = const_cast<wchar_t*>(name.c_str());
    objectName.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    objectName.MaximumLength = objectName.Length;
    OBJECT_ATTRIBUTES object{};
    InitializeObjectAttributes(&object, &objectName, OBJ_CASE_INSENSITIVE, folder.handle.Get(), nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE opened = nullptr;
    const NTSTATUS status = ::NtCreateFile(&opened, AccessFor(kind), &object, &io, nullptr, 0, kShareAll, FILE_OPEN,
                                           OptionsFor(kind), nullptr, 0);
    if (status < 0)
        return Fail(::RtlNtStatusToDosError(status));
    entry.handle.Reset(opened);

    if (!QueryName(entry.handle.Get(), entry.name))
        return false;
    // A name other than parent plus entry, compared ordinally ignoring case, means the open ended
    // somewhere else, such as through a link.
    if (!SameText(entry.name, ChildName(folder.name, name)))
        return Fail(native::kErrorReparsePointEncountered);
    return QueryAttributes(entry.handle.Get(), entry.attributes);
}

bool ListEntries(const HeldEntry& folder, std::vector<ListedEntry>& entries)
{
    std::vector<uint8_t> buffer(kListingBufferBytes);
    // The first call restarts the scan, so the listing begins at the first entry even if this
    // handle was listed before; later calls continue from there.
    for (FILE_INFO_BY_HANDLE_CLASS kind = FileFullDirectoryRestartInfo;; kind = FileFullDirectoryInfo)
    {
        if (!::GetFileInformationByHandleEx(folder.handle.Get(), kind, buffer.data(),
                                            static_cast<DWORD>(buffer.size())))
        {
            const DWORD error = ::GetLastError();
            // Running out of entries ends the listing successfully; ERROR_FILE_NOT_FOUND counts as
            // an empty folder.
            return error == ERROR_NO_MORE_FILES || error == ERROR_FILE_NOT_FOUND || Fail(error);
        }
        for (size_t offset = 0;;)
        {
            const auto* info = reinterpret_cast<const FILE_FULL_DIR_INFO*>(buffer.data() + offset);
            std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
            if (!IsDotEntry(name))
                entries.push_back({std::move(name), info->FileAttributes});
            // Records in one batch are chained by offset; zero marks the last.
            if (info->NextEntryOffset == 0)
                break;
            offset += info->NextEntryOffset;
        }
    }
}
