#include "module/module_object_check.h"

#include <windows.h>

#include <cstdint>

#include "logging/this_module.h"

namespace {

// Copies one word, or answers false where it cannot be read: ReadProcessMemory on the own
// process fails cleanly where a plain read would fault.
bool ReadWord(const void* address, const void*& word)
{
    SIZE_T read = 0;
    return ::ReadProcessMemory(::GetCurrentProcess(), address, &word, sizeof(word), &read) != 0 &&
           read == sizeof(word);
}

bool InsideThisImage(uintptr_t first, uintptr_t end)
{
    const auto* base = reinterpret_cast<const unsigned char*>(logging::ThisModule());
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const uintptr_t begin = reinterpret_cast<uintptr_t>(base);
    return first >= begin && first < end && end <= begin + nt->OptionalHeader.SizeOfImage;
}

} // namespace

bool IsModuleObjectOfType(const void* object, const std::type_info& type) noexcept
{
    const void* table = nullptr;
    if (object == nullptr || !ReadWord(object, table))
        return false;
    // Before a table of slots the compiler keeps two words: the offset to the complete object
    // (read by dynamic_cast<void*>) and the type information.
    const uintptr_t slots = reinterpret_cast<uintptr_t>(table);
    if (slots < 2 * sizeof(void*) || !InsideThisImage(slots - 2 * sizeof(void*), slots + sizeof(void*)))
        return false;
    const void* typeEntry = nullptr;
    return ReadWord(static_cast<const void* const*>(table) - 1, typeEntry) && typeEntry == &type;
}
