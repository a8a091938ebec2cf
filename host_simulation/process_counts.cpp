/*
 * Reads the current process's handle count, thread count and private bytes. Handles come from the
 * system's own count, then from the system handle table, then from probing handle values; each
 * source is tried only when the one before answered 0. Threads come from a toolhelp snapshot and
 * private bytes from the process memory counters.
 */
#include "host_simulation/process_counts.h"

#include <psapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <cstdint>
#include <vector>

#include "sdk/unique_handle.h"

namespace {

DWORD CountThreadsOf(DWORD processId)
{
    // The snapshot holds the threads of every process, so the loop below keeps only those owned by
    // processId.
    UniqueKernelHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot || snapshot.Get() == INVALID_HANDLE_VALUE)
    {
        snapshot.Detach(); // INVALID_HANDLE_VALUE is no handle to close
        return 0;
    }
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    DWORD count = 0;
    for (BOOL more = ::Thread32First(snapshot.Get(), &entry); more; more = ::Thread32Next(snapshot.Get(), &entry))
    {
        if (entry.th32OwnerProcessID == processId)
            ++count;
    }
    return count;
}

// Where the system does not count handles (Wine answers 0), the system's handle table says how
// many this process holds: one call, where probing every value takes thousands.
DWORD CountHandlesInSystemTable()
{
    constexpr auto kSystemHandleInformation = static_cast<SYSTEM_INFORMATION_CLASS>(16);
    constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);
    // The buffer doubles from 64 KiB and stops growing at 64 MiB, that is after at most 10
    // doublings.
    constexpr size_t kLargestTable = size_t{1} << 26;
    struct Entry
    {
        ULONG ownerProcessId;
        BYTE objectType;
        BYTE flags;
        USHORT value;
        PVOID object;
        ULONG access;
    };
    struct Table
    {
        ULONG count;
        Entry entries[1];
    };
    std::vector<unsigned char> buffer(size_t{1} << 16);
    ULONG length = 0;
    NTSTATUS status = 0;
    while ((status = ::NtQuerySystemInformation(kSystemHandleInformation, buffer.data(),
                                                static_cast<ULONG>(buffer.size()), &length)) == kInfoLengthMismatch &&
           buffer.size() < kLargestTable)
        buffer.resize(buffer.size() * 2);
    // Any failure, including a table still too large at the cap, answers 0 so the probing fallback
    // runs.
    if (status != 0)
        return 0;
    const auto* table = reinterpret_cast<const Table*>(buffer.data());
    DWORD count = 0;
    // The entries follow the count; only those whose owner is this process are counted.
    for (ULONG i = 0; i < table->count; ++i)
        count += table->entries[i].ownerProcessId == ::GetCurrentProcessId() ? 1 : 0;
    return count;
}

// Else the open handle values are probed:
// kernel handles are multiples of four from 4 up.
DWORD CountHandlesByProbing()
{
    DWORD count = 0;
    DWORD flags = 0;
    // Probes values 4 through 0x1FFFC, that is 32767 candidates; handles above that range are not
    // counted.
    for (uintptr_t value = 4; value < 0x20000; value += 4)
    {
        if (::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags))
            ++count;
    }
    return count;
}

} // namespace

ProcessCounts ReadProcessCounts()
{
    ProcessCounts counts;
    // A call that fails or answers 0 falls through to the system table.
    if (!::GetProcessHandleCount(::GetCurrentProcess(), &counts.handles) || counts.handles == 0)
        counts.handles = CountHandlesInSystemTable();
    if (counts.handles == 0)
        counts.handles = CountHandlesByProbing();
    counts.threads = CountThreadsOf(::GetCurrentProcessId());
    counts.privateBytes = ReadPrivateBytes();
    return counts;
}

size_t ReadPrivateBytes()
{
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof(memory);
    if (!::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                                sizeof(memory)))
        return 0;
    return memory.PrivateUsage != 0 ? memory.PrivateUsage : memory.PagefileUsage; // Wine fills only the latter
}
