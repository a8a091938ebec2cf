/*
 * Gives the tests raw Win32 access to keys under HKEY_LOCAL_MACHINE, independent of the
 * RegistryKey code they check. Each helper opens its own UniqueRegKey and lets it close when the
 * function returns. Failures come back as an empty result, false, or nothing at all rather than as
 * errors. The link helpers open keys with REG_OPTION_OPEN_LINK, so they query and delete the link
 * key itself and never the key it points to.
 */
#include "registry_probe.h"

#include <cstring>

#include "sdk/unique_handle.h"
#include "trace_logging/native_declarations.h"

namespace registry_probe {

namespace {

constexpr const wchar_t* kLinkValue = L"SymbolicLinkValue";

// REG_OPTION_OPEN_LINK opens a link key itself rather than the key it points to.
UniqueRegKey OpenLinkItself(const std::wstring& keyPath, REGSAM access)
{
    UniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), REG_OPTION_OPEN_LINK, access, key.Receive()) !=
        ERROR_SUCCESS)
        key.Detach();
    return key;
}

UniqueRegKey OpenKey(const std::wstring& keyPath)
{
    UniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, key.Receive()) != ERROR_SUCCESS)
        key.Detach();
    return key;
}

// Copies the object's in-memory bytes, the layout stored for REG_DWORD and REG_QWORD on a
// little-endian host.
template <typename T>
std::vector<uint8_t> BytesOf(const T& value)
{
    std::vector<uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

} // namespace

// Queries twice, first for the size and then for the data; exists stays false when the key or the
// value is missing.
RawValue Read(const std::wstring& keyPath, const wchar_t* name)
{
    RawValue value;
    UniqueRegKey key = OpenKey(keyPath);
    if (!key)
        return value;
    DWORD size = 0;
    if (::RegQueryValueExW(key.Get(), name, nullptr, &value.type, nullptr, &size) != ERROR_SUCCESS)
        return value;
    value.bytes.resize(size);
    value.exists = ::RegQueryValueExW(key.Get(), name, nullptr, &value.type, value.bytes.data(), &size) ==
                   ERROR_SUCCESS;
    // Trims the buffer to the byte count that the second query actually returned.
    value.bytes.resize(size);
    return value;
}

// Opens for KEY_READ, so a key that exists but cannot be read counts as missing.
bool KeyExists(const std::wstring& keyPath)
{
    return OpenKey(keyPath).IsValid();
}

// Creates the key and any missing parents first; failures are ignored, and the later reads show
// them.
void Write(const std::wstring& keyPath, const wchar_t* name, DWORD type, const void* bytes, DWORD size)
{
    UniqueRegKey key;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Receive(),
                          nullptr) != ERROR_SUCCESS)
    {
        key.Detach();
        return;
    }
    ::RegSetValueExW(key.Get(), name, 0, type, static_cast<const BYTE*>(bytes), size);
}

// Return codes are ignored, so deleting a key that does not exist is not an error.
void DeleteTree(const std::wstring& keyPath)
{
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, keyPath.c_str());
    ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, keyPath.c_str());
}

bool MakeLink(const std::wstring& linkPath, const std::wstring& targetPath)
{
    UniqueRegKey link;
    // REG_OPTION_CREATE_LINK makes this key a link; its target is set through the value written
    // below.
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, linkPath.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK,
                          KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr, link.Receive(), nullptr) != ERROR_SUCCESS)
    {
        link.Detach();
        return false;
    }
    // The target in the kernel's own notation, without a terminating NUL.
    const std::wstring target = L"\\Registry\\Machine\\" + targetPath;
    // The size is in bytes: a 10-character target gives 20.
    return ::RegSetValueExW(link.Get(), kLinkValue, 0, REG_LINK, reinterpret_cast<const BYTE*>(target.data()),
                            static_cast<DWORD>(target.size() * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool IsLink(const std::wstring& keyPath)
{
    UniqueRegKey key = OpenLinkItself(keyPath, KEY_QUERY_VALUE);
    DWORD type = 0;
    // A key counts as a link only if it holds SymbolicLinkValue with type REG_LINK.
    return key && ::RegQueryValueExW(key.Get(), kLinkValue, nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
           type == REG_LINK;
}

void DeleteLink(const std::wstring& linkPath)
{
    // Checked first so that an ordinary key at this path is never deleted.
    if (!IsLink(linkPath))
        return;
    // Opened as the link itself with DELETE access, so NtDeleteKey removes the link and not its
    // target.
    UniqueRegKey link = OpenLinkItself(linkPath, DELETE);
    if (link)
        ::NtDeleteKey(link.Get());
}

std::vector<std::wstring> SubkeyNames(const std::wstring& keyPath)
{
    std::vector<std::wstring> names;
    UniqueRegKey key = OpenKey(keyPath);
    // 256 characters hold the longest key name, 255 characters, plus its NUL.
    wchar_t name[256];
    for (DWORD i = 0;; ++i)
    {
        // Reset on every pass because RegEnumKeyExW overwrites it with the length of the name it
        // copied.
        DWORD length = 256;
        // Any failure ends the loop, including the end of the list and a key that could not be
        // opened.
        if (!key || ::RegEnumKeyExW(key.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    return names;
}

std::vector<std::wstring> ValueNames(const std::wstring& keyPath)
{
    std::vector<std::wstring> names;
    UniqueRegKey key = OpenKey(keyPath);
    // Sized for the longest value name, 16383 characters, plus its NUL.
    wchar_t name[16384];
    for (DWORD i = 0;; ++i)
    {
        DWORD length = 16384;
        if (!key || ::RegEnumValueW(key.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    return names;
}

std::vector<uint8_t> SzBytes(const std::wstring& text)
{
    const auto* begin = reinterpret_cast<const uint8_t*>(text.c_str());
    // Includes the terminating NUL, so "ab" gives 6 bytes, matching how REG_SZ text is stored.
    return std::vector<uint8_t>(begin, begin + (text.size() + 1) * sizeof(wchar_t));
}

std::vector<uint8_t> DwordBytes(uint32_t value)
{
    return BytesOf(value);
}

std::vector<uint8_t> QwordBytes(uint64_t value)
{
    return BytesOf(value);
}

} // namespace registry_probe
