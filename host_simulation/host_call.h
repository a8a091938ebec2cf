#pragma once
// Every call the module makes to its host: the slots of the host's interfaces that the fake
// plug-ins serve, and the Win32 functions the DLL imports whose failure a fault plan can inject.
// Each has the fault modes it can show (the first one is tried first) and the texts of which a
// Warning or Error line must hold one to name the call when its failure changed the outcome
// (unless, in that mode, the answer passes for a valid one).
#include <cstdint>
#include <string>
#include <vector>

#include "host_simulation/fault_mode.h"

enum class HostCallId
{
    // The host object and its component manager.
    HostGetComponentManager,
    ManagerQueryPlugin,
    ManagerReleasePlugin,
    // "CVSettings" and its accessors.
    SettingsOpenForReading,
    SettingsCreateWriter,
    SettingsCommit,
    AccessorRelease,
    AccessorErrorCount,
    AccessorReadJson,
    AccessorReadBool,
    AccessorWriteJson,
    AccessorWriteBool,
    // "FileScan.OnAccess".
    OnAccessSubscribe,
    OnAccessUnsubscribe,
    // "FileScan.OnDemand".
    OnDemandGetTask,
    OnDemandCreateTask,
    OnDemandDeleteTask,
    OnDemandGetTaskResults,
    OnDemandStartTask,
    OnDemandSubscribe,
    OnDemandUnsubscribe,
    // "Update.UpdateAL".
    UpdateSubscribe,
    UpdateUnsubscribe,
    // "Product.Matrix".
    TelemetrySend,
    // "Exclusion.Manager" and the exclusion sets it opens.
    ExclusionsOpen,
    ExclusionsClose,
    ExclusionSetSubscribe,
    ExclusionSetUnsubscribe,
    ExclusionSetRead,
    // "productinfo".
    ConfigGetString,
    // Win32 functions the DLL imports.
    RegOpenKeyExW,
    RegCreateKeyExW,
    RegSetValueExW,
    RegQueryValueExW,
    RegEnumValueW,
    RegEnumKeyExW,
    RegQueryInfoKeyW,
    RegDeleteValueW,
    NtDeleteKey,
    NtCreateFile,
    CreateDirectoryW,
    DeleteFileW,
    GetFileAttributesW,
    CreateFileW,
    GetFileInformationByHandleEx,
    SetFileInformationByHandle,
    PathFileExistsW,
    StartTraceW,
    EnableTrace,
    ControlTraceW,
    CreateEventW,
    CreateSemaphoreW,
    CLSIDFromString,
    Count
};

struct HostCallInfo
{
    HostCallId id;
    const char* plugin;        // plug-in name; "host" for the host object and its manager; empty for an import
    const char* interfaceName; // host interface; for an import its DLL
    int slot;                  // slot number; -1 for an import
    const char* name;          // the slot's or function's name
    std::vector<FaultMode> modes;
    uint32_t code;                    // what mode Error answers unless the plan gives a code
    std::vector<const char*> namedBy; // texts that name the call in a log line
    std::vector<FaultMode> unnoticeable; // of modes: answers no caller can tell from valid ones
};

const HostCallInfo& InfoOf(HostCallId id);
const std::vector<HostCallInfo>& AllHostCalls();
// Whether the call's answer in that mode passes for a valid one, so no log line can name it.
bool Unnoticeable(HostCallId id, FaultMode mode);
bool IsImport(HostCallId id);
// "CVSettings ISettingsAccessor slot 16 (ReadJson)" or "RegSetValueExW (advapi32)".
std::string HostCallText(HostCallId id);
