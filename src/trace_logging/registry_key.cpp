/*
 * Wraps a registry key handle with the access it was opened with, and lists, reads and deletes
 * through it. Open, OpenWithoutFollowing and Create replace handle and access only on success, so
 * a failed call leaves the previous key held. Deletion goes down through keys opened as links
 * rather than through them, empties each key that is not a link, and removes every key through its
 * own handle.
 */
#include "trace_logging/registry_key.h"

#include <algorithm>

#include "trace_logging/native_declarations.h"

namespace {

// Where a link key keeps the path of the key it leads to.
constexpr const wchar_t* kLinkValue = L"SymbolicLinkValue";

enum class NameKind
{
    Value,
    Subkey
};

std::vector<qv::WString> EnumerateNames(HKEY key, NameKind kind)
{
    std::vector<qv::WString> names;
    // A key never opened yields no names and ERROR_INVALID_STATE.
    if (key == nullptr)
    {
        ::SetLastError(ERROR_INVALID_STATE);
        return names;
    }
    DWORD subkeyCount = 0;
    DWORD longestSubkey = 0;
    DWORD valueCount = 0;
    DWORD longestValue = 0;
    const LSTATUS info = ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeyCount, &longestSubkey, nullptr,
                                            &valueCount, &longestValue, nullptr, nullptr, nullptr);
    if (info != ERROR_SUCCESS)
    {
        ::SetLastError(static_cast<DWORD>(info));
        return names;
    }
    // The count is read once: a name added later is missed, and one removed ends the loop early
    // through ERROR_NO_MORE_ITEMS.
    const DWORD count = kind == NameKind::Value ? valueCount : subkeyCount;
    // Longest name plus its terminator, passed as the length in characters; the extra buffer slot
    // stays zero so the text always ends. A longest name of 10 gives room 11 and a buffer of 12.
    const DWORD room = (kind == NameKind::Value ? longestValue : longestSubkey) + 1;
    std::vector<wchar_t> buffer(room + 1);
    for (DWORD index = 0; index < count; ++index)
    {
        std::fill(buffer.begin(), buffer.end(), L'\0');
        DWORD length = room;
        const LSTATUS result =
            kind == NameKind::Value
                ? ::RegEnumValueW(key, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr)
                : ::RegEnumKeyExW(key, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        names.emplace_back(buffer.data());
    }
    ::SetLastError(ERROR_SUCCESS);
    return names;
}

} // namespace

LSTATUS RegistryKey::Open(HKEY parent, const wchar_t* subkey, REGSAM access)
{
    HKEY opened = nullptr;
    const LSTATUS result = ::RegOpenKeyExW(parent, subkey, 0, access, &opened);
    if (result != ERROR_SUCCESS)
        return result;
    handle_.Reset(opened);
    access_ = access;
    return result;
}

LSTATUS RegistryKey::OpenWithoutFollowing(HKEY parent, const wchar_t* subkey, REGSAM access)
{
    HKEY opened = nullptr;
    const LSTATUS result = ::RegOpenKeyExW(parent, subkey, REG_OPTION_OPEN_LINK, access, &opened);
    if (result != ERROR_SUCCESS)
        return result;
    handle_.Reset(opened);
    access_ = access;
    return result;
}

LSTATUS RegistryKey::Create(HKEY parent, const wchar_t* subkey, REGSAM access)
{
    HKEY created = nullptr;
    const LSTATUS result = ::RegCreateKeyExW(parent, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                                             &created, nullptr);
    if (result != ERROR_SUCCESS)
        return result;
    handle_.Reset(created);
    access_ = access;
    return result;
}

RegistryValue RegistryKey::QueryValue(const wchar_t* name) const
{
    RegistryValue value(handle_.Get(), name);
    DWORD type = 0;
    DWORD size = 0;
    // This first call only asks for the size.
    LSTATUS result = ::RegQueryValueExW(handle_.Get(), name, nullptr, &type, nullptr, &size);
    if (result != ERROR_SUCCESS)
    {
        ::SetLastError(static_cast<DWORD>(result));
        return value;
    }
    std::vector<uint8_t> data(size, 0);
    result = ::RegQueryValueExW(handle_.Get(), name, nullptr, &type, data.data(), &size);
    if (result == ERROR_SUCCESS)
    {
        // A value may shrink between the two reads.
        data.resize(size);
        value.type_ = type;
        value.data_ = std::move(data);
    }
    // Otherwise the value keeps key and name, so a following SetValue still writes the right one.
    ::SetLastError(static_cast<DWORD>(result));
    return value;
}

std::vector<qv::WString> RegistryKey::GetValueNames() const
{
    return EnumerateNames(handle_.Get(), NameKind::Value);
}

std::vector<qv::WString> RegistryKey::GetSubkeyNames() const
{
    return EnumerateNames(handle_.Get(), NameKind::Subkey);
}

bool RegistryKey::IsLink() const
{
    DWORD type = REG_NONE;
    // A link key carries a value of this name with type REG_LINK; no data is read, only the type.
    return ::RegQueryValueExW(handle_.Get(), kLinkValue, nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
           type == REG_LINK;
}

LSTATUS RegistryKey::DeleteHeldKey()
{
    // The handle must hold DELETE access; a success status maps to ERROR_SUCCESS.
    const NTSTATUS status = ::NtDeleteKey(handle_.Get());
    return static_cast<LSTATUS>(::RtlNtStatusToDosError(status));
}

LSTATUS RegistryKey::DeleteContents()
{
    // Values go first, then each subkey with everything below it; a failed deletion does not stop
    // the rest.
    for (const qv::WString& name : GetValueNames())
        ::RegDeleteValueW(handle_.Get(), name.c_str());
    for (const qv::WString& name : GetSubkeyNames())
        DeleteSubkey(name.c_str(), true);
    return ERROR_SUCCESS;
}

LSTATUS RegistryKey::DeleteSubkey(const wchar_t* name, bool recursive)
{
    RegistryKey child;
    // Recursive deletion opens each child with this key's own access, so that access must include
    // DELETE and the rights to list and read; a single delete needs only DELETE.
    const REGSAM access = recursive ? access_ : DELETE;
    if (const LSTATUS opened = child.OpenWithoutFollowing(handle_.Get(), name, access); opened != ERROR_SUCCESS)
        return recursive ? ERROR_FILE_NOT_FOUND : opened;
    // A link key is removed as it stands; its target's contents are never touched.
    if (recursive && !child.IsLink())
        child.DeleteContents();
    return child.DeleteHeldKey();
}
