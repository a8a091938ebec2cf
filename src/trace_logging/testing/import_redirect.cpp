/*
 * Redirects a loaded module's imported functions by walking its PE import table and overwriting
 * the matching import address slots. Each slot is recorded with its former pointer, so the
 * destructor can write them back and Original can hand out the real function. Matching is by name
 * only; imports by ordinal are passed over. Each write briefly makes the slot writable and then
 * restores its previous protection.
 */
#include "trace_logging/testing/import_redirect.h"

#include <cstring>

namespace {

// When the protection change fails the slot is left as it is, so neither the redirect nor the
// restore takes effect for it.
void WriteSlot(void** slot, void* value)
{
    DWORD oldProtection = 0;
    if (!::VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &oldProtection))
        return;
    *slot = value;
    ::VirtualProtect(slot, sizeof(void*), oldProtection, &oldProtection);
}

} // namespace

ImportRedirect::ImportRedirect(HMODULE module, const std::vector<Replacement>& replacements)
{
    auto* base = reinterpret_cast<unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (module == nullptr || dos->e_magic != IMAGE_DOS_SIGNATURE)
        return;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0)
        return;
    for (auto* descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         descriptor->Name != 0; ++descriptor)
    {
        // Falls back to FirstThunk for the names when the descriptor has no separate name table.
        const DWORD namesRva = descriptor->OriginalFirstThunk ? descriptor->OriginalFirstThunk : descriptor->FirstThunk;
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + namesRva);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots)
        {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            for (const Replacement& replacement : replacements)
            {
                if (std::strcmp(reinterpret_cast<const char*>(byName->Name), replacement.name) != 0)
                    continue;
                void** slot = reinterpret_cast<void**>(&slots->u1.Function);
                // Every import descriptor naming the same function adds its own patch, and
                // Original returns the first one recorded.
                patches_.push_back({replacement.name, slot, *slot});
                WriteSlot(slot, replacement.function);
            }
        }
    }
}

ImportRedirect::~ImportRedirect()
{
    for (const Patch& patch : patches_)
        WriteSlot(patch.slot, patch.original);
}

void* ImportRedirect::Original(const char* name) const
{
    for (const Patch& patch : patches_)
        if (std::strcmp(patch.name, name) == 0)
            return patch.original;
    return nullptr;
}
