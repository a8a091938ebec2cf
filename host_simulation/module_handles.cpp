/*
 * Keeps a ledger of the handles the module opens, mapping each handle to the name of the import
 * that opened it. Hooks on six opening imports add to the ledger on success, and hooks on
 * CloseHandle and RegCloseKey erase from it; every hook also forwards to the function the module
 * imported before. The ledger and the original pointers are process globals, created by the
 * constructor and freed by the destructor, hence one instance at a time. Open and OpenCount read
 * the ledger under the same slim lock the hooks take.
 */
#include "host_simulation/module_handles.h"

#include <winternl.h>

#include <vector>

namespace {

// Kept under a slim lock: a std::mutex could make a kernel object of its own while counting.
SRWLOCK g_lock = SRWLOCK_INIT;
// Null outside an instance's lifetime; Opened and Closed then do nothing.
std::map<HANDLE, const char*>* g_open = nullptr;

struct Locked
{
    Locked() { ::AcquireSRWLockExclusive(&g_lock); }
    ~Locked() { ::ReleaseSRWLockExclusive(&g_lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

// Null and INVALID_HANDLE_VALUE are the opening imports' failure values, so neither is recorded; a
// reused handle value overwrites its earlier entry.
void Opened(HANDLE handle, const char* by)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return;
    Locked locked;
    if (g_open != nullptr)
        (*g_open)[handle] = by;
}

// A handle not in the ledger, such as one opened before the redirect, leaves it unchanged.
void Closed(HANDLE handle)
{
    Locked locked;
    if (g_open != nullptr)
        g_open->erase(handle);
}

// Filled from the redirect once it is installed; each holds the function the module imported
// before, which may be another redirect's hook.
decltype(&::CreateEventW) g_createEvent = nullptr;
decltype(&::CreateSemaphoreW) g_createSemaphore = nullptr;
decltype(&::CreateFileW) g_createFile = nullptr;
decltype(&::NtCreateFile) g_ntCreateFile = nullptr;
decltype(&::RegOpenKeyExW) g_regOpenKey = nullptr;
decltype(&::RegCreateKeyExW) g_regCreateKey = nullptr;
decltype(&::CloseHandle) g_closeHandle = nullptr;
decltype(&::RegCloseKey) g_regCloseKey = nullptr;

HANDLE WINAPI CreateEventHook(LPSECURITY_ATTRIBUTES security, BOOL manual, BOOL initial, LPCWSTR name)
{
    // Each hook calls the original first and records only a handle it actually got back.
    const HANDLE handle = g_createEvent(security, manual, initial, name);
    Opened(handle, "CreateEventW");
    return handle;
}

HANDLE WINAPI CreateSemaphoreHook(LPSECURITY_ATTRIBUTES security, LONG initial, LONG maximum, LPCWSTR name)
{
    const HANDLE handle = g_createSemaphore(security, initial, maximum, name);
    Opened(handle, "CreateSemaphoreW");
    return handle;
}

HANDLE WINAPI CreateFileHook(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                             DWORD flags, HANDLE templateFile)
{
    const HANDLE handle = g_createFile(name, access, share, security, disposition, flags, templateFile);
    Opened(handle, "CreateFileW");
    return handle;
}

NTSTATUS NTAPI NtCreateFileHook(PHANDLE handle, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes,
                                PIO_STATUS_BLOCK status, PLARGE_INTEGER size, ULONG fileAttributes, ULONG share,
                                ULONG disposition, ULONG options, PVOID ea, ULONG eaLength)
{
    const NTSTATUS result = g_ntCreateFile(handle, access, attributes, status, size, fileAttributes, share, disposition,
                                           options, ea, eaLength);
    // Only on success is *handle read as the new handle; on failure it may hold anything.
    if (NT_SUCCESS(result))
        Opened(*handle, "NtCreateFile");
    return result;
}

LSTATUS WINAPI RegOpenKeyHook(HKEY parent, LPCWSTR name, DWORD options, REGSAM access, PHKEY key)
{
    const LSTATUS result = g_regOpenKey(parent, name, options, access, key);
    if (result == ERROR_SUCCESS)
        Opened(*key, "RegOpenKeyExW");
    return result;
}

LSTATUS WINAPI RegCreateKeyHook(HKEY parent, LPCWSTR name, DWORD reserved, LPWSTR className, DWORD options,
                                REGSAM access, const LPSECURITY_ATTRIBUTES security, PHKEY key, LPDWORD disposition)
{
    const LSTATUS result =
        g_regCreateKey(parent, name, reserved, className, options, access, security, key, disposition);
    if (result == ERROR_SUCCESS)
        Opened(*key, "RegCreateKeyExW");
    return result;
}

BOOL WINAPI CloseHandleHook(HANDLE handle)
{
    // The entry is erased before the real close, so if another thread gets the same value right
    // after the close, its new entry is not erased by this call.
    Closed(handle);
    return g_closeHandle(handle);
}

LSTATUS WINAPI RegCloseKeyHook(HKEY key)
{
    Closed(key);
    return g_regCloseKey(key);
}

// Casts the untyped pointer from Original to the exact function pointer type of the global it
// fills.
template <typename Function>
void Take(const ImportRedirect& redirect, const char* name, Function& original)
{
    original = reinterpret_cast<Function>(redirect.Original(name));
}

} // namespace

ModuleHandles::ModuleHandles(HMODULE module)
{
    {
        Locked locked;
        // The ledger exists before the redirect, so no open that passes through a hook is missed.
        g_open = new std::map<HANDLE, const char*>();
    }
    redirect_.emplace(module, std::vector<ImportRedirect::Replacement>{
                                  {"CreateEventW", reinterpret_cast<void*>(&CreateEventHook)},
                                  {"CreateSemaphoreW", reinterpret_cast<void*>(&CreateSemaphoreHook)},
                                  {"CreateFileW", reinterpret_cast<void*>(&CreateFileHook)},
                                  {"NtCreateFile", reinterpret_cast<void*>(&NtCreateFileHook)},
                                  {"RegOpenKeyExW", reinterpret_cast<void*>(&RegOpenKeyHook)},
                                  {"RegCreateKeyExW", reinterpret_cast<void*>(&RegCreateKeyHook)},
                                  {"CloseHandle", reinterpret_cast<void*>(&CloseHandleHook)},
                                  {"RegCloseKey", reinterpret_cast<void*>(&RegCloseKeyHook)}});
    // No object of the module exists yet: nothing of it runs before the originals are known.
    Take(*redirect_, "CreateEventW", g_createEvent);
    Take(*redirect_, "CreateSemaphoreW", g_createSemaphore);
    Take(*redirect_, "CreateFileW", g_createFile);
    Take(*redirect_, "NtCreateFile", g_ntCreateFile);
    Take(*redirect_, "RegOpenKeyExW", g_regOpenKey);
    Take(*redirect_, "RegCreateKeyExW", g_regCreateKey);
    Take(*redirect_, "CloseHandle", g_closeHandle);
    Take(*redirect_, "RegCloseKey", g_regCloseKey);
}

ModuleHandles::~ModuleHandles()
{
    // Undoing the redirect first stops further recording; the lock then keeps a hook already
    // inside Opened or Closed from using the map while it is freed.
    redirect_.reset();
    Locked locked;
    delete g_open;
    g_open = nullptr;
}

std::map<std::string, int> ModuleHandles::Open() const
{
    Locked locked;
    std::map<std::string, int> open;
    // Counts per opener: two open events and one open key give {"CreateEventW": 2,
    // "RegOpenKeyExW": 1}.
    for (const auto& handle : *g_open)
        ++open[handle.second];
    return open;
}

int ModuleHandles::OpenCount() const
{
    Locked locked;
    return static_cast<int>(g_open->size());
}
