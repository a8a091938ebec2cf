/*
 * Builds the catalogue of host calls that faults can be injected into, covering plug-in slots and
 * Win32 imports. Each entry holds its plug-in or DLL, its slot, its name, the modes it allows, the
 * code it fails with by default, the texts that name it and the modes a caller cannot notice.
 * AllHostCalls builds the list once, and InfoOf, Unnoticeable, IsImport and HostCallText all read
 * from it by id.
 */
#include "host_simulation/host_call.h"

#include <algorithm>

namespace {

using M = FaultMode;

// Codes a failing call answers unless the plan gives one.
constexpr uint32_t kHostFailure = 1359; // ERROR_INTERNAL_ERROR, from a host plug-in
constexpr uint32_t kAccessDenied = 5;   // ERROR_ACCESS_DENIED
constexpr uint32_t kNoResources = 1450; // ERROR_NO_SYSTEM_RESOURCES
constexpr uint32_t kStatusAccessDenied = 0xC0000022;
constexpr uint32_t kClassString = 0x800401F3; // CO_E_CLASSSTRING

// Calls that answer a status code fail with an error or a delay, and boolean calls fail with false
// or a delay; each entry that uses one of these lists gets its own copy.
const std::vector<M> kCodeModes{M::Error, M::Delay};
const std::vector<M> kBoolModes{M::False, M::Delay};

// The slot's own name is put first in namedBy, so Commit with {"commit"} gets {"Commit",
// "commit"}; code defaults to kHostFailure and unnoticeable starts empty.
HostCallInfo Slot(HostCallId id, const char* plugin, const char* interfaceName, int slot, const char* name,
                  std::vector<M> modes, std::vector<const char*> namedBy, uint32_t code = kHostFailure)
{
    namedBy.insert(namedBy.begin(), name);
    return HostCallInfo{id, plugin, interfaceName, slot, name, std::move(modes), code, std::move(namedBy), {}};
}

// Modes whose answer the caller cannot tell from a valid one: swept for all that must hold
// whatever the host answers, but no log line can name them.
HostCallInfo WithUnnoticeable(HostCallInfo info, std::vector<M> modes)
{
    // The modes are also added to the allowed ones so that a plan may name them; ReadBool ends
    // with {False, Delay, Untouched}, of which only Untouched is unnoticeable.
    info.modes.insert(info.modes.end(), modes.begin(), modes.end());
    info.unnoticeable = std::move(modes);
    return info;
}

// An import has no plug-in, keeps its DLL in interfaceName and has slot -1; IsImport and
// ParseHostCall tell imports from slots by a negative slot. Its modes default to error and delay.
HostCallInfo Import(HostCallId id, const char* dll, const char* name, uint32_t code,
                    std::vector<const char*> namedBy = {}, std::vector<M> modes = kCodeModes)
{
    namedBy.insert(namedBy.begin(), name);
    return HostCallInfo{id, "", dll, -1, name, std::move(modes), code, std::move(namedBy), {}};
}

std::vector<HostCallInfo> Catalogue()
{
    using I = HostCallId;
    // Entries must follow HostCallId order, one per id, because InfoOf returns the entry at the
    // id's position; a new id needs its entry at the matching place. Slot numbers are per
    // interface, so one plug-in can repeat a number, as host and Exclusion.Manager do with slot 1.
    // ErrorCount fails with 1 instead of kHostFailure, and PathFileExistsW is the one import that
    // fails as a boolean.
    std::vector<HostCallInfo> calls{
        Slot(I::HostGetComponentManager, "host", "IPluginHost", 1, "GetComponentManager", {M::Null, M::Delay},
             {"component manager"}),
        Slot(I::ManagerQueryPlugin, "host", "IComponentManager", 0, "QueryPlugin",
             {M::Error, M::Untouched, M::Null, M::Delay}, {"getting plugin", "cannot get"}),
        Slot(I::ManagerReleasePlugin, "host", "IComponentManager", 1, "ReleasePlugin", kCodeModes,
             {"releasing plugin"}),
        Slot(I::SettingsOpenForReading, "CVSettings", "ICVSettings", 1, "OpenForReading", {M::Null, M::Delay},
             {"cannot read settings"}),
        Slot(I::SettingsCreateWriter, "CVSettings", "ICVSettings", 2, "CreateWriter", {M::Null, M::Delay},
             {"settings writer"}),
        Slot(I::SettingsCommit, "CVSettings", "ICVSettings", 3, "Commit", kBoolModes, {"commit"}),
        Slot(I::AccessorRelease, "CVSettings", "ISettingsAccessor", 2, "Release", kCodeModes, {"release"}),
        Slot(I::AccessorErrorCount, "CVSettings", "ISettingsAccessor", 14, "ErrorCount", kCodeModes, {"kaWrite errors"},
             1),
        Slot(I::AccessorReadJson, "CVSettings", "ISettingsAccessor", 16, "ReadJson",
             {M::False, M::Untouched, M::Null, M::Delay}, {"valueStatus", "/Status"}),
        // A boolean left untouched reads as a stored false.
        WithUnnoticeable(
            Slot(I::AccessorReadBool, "CVSettings", "ISettingsAccessor", 22, "ReadBool", kBoolModes, {"/Enabled"}),
            {M::Untouched}),
        Slot(I::AccessorWriteJson, "CVSettings", "ISettingsAccessor", 30, "WriteJson", kBoolModes,
             {"kaWrite errors", "serialize status"}),
        Slot(I::AccessorWriteBool, "CVSettings", "ISettingsAccessor", 36, "WriteBool", kBoolModes,
             {"kaWrite errors", "serialize enabled"}),
        Slot(I::OnAccessSubscribe, "FileScan.OnAccess", "IOnAccess", 22, "Subscribe", kCodeModes,
             {"subscribe to FileScan.OnAccess"}),
        Slot(I::OnAccessUnsubscribe, "FileScan.OnAccess", "IOnAccess", 25, "Unsubscribe", kCodeModes,
             {"unsubscribe from FileScan.OnAccess"}),
        Slot(I::OnDemandGetTask, "FileScan.OnDemand", "IOnDemand", 3, "GetTask", {M::Error, M::Untouched, M::Delay},
             {"task not found", "silentTask already running"}),
        Slot(I::OnDemandCreateTask, "FileScan.OnDemand", "IOnDemand", 4, "CreateTask", kCodeModes,
             {"cannot create silent task"}),
        Slot(I::OnDemandDeleteTask, "FileScan.OnDemand", "IOnDemand", 6, "DeleteTask", kCodeModes,
             {"delete the silent task"}),
        // Empty results are what a scan that found nothing answers.
        WithUnnoticeable(Slot(I::OnDemandGetTaskResults, "FileScan.OnDemand", "IOnDemand", 18, "GetTaskResults",
                              kCodeModes, {"Cannot obtain results for task"}),
                         {M::Null}),
        Slot(I::OnDemandStartTask, "FileScan.OnDemand", "IOnDemand", 20, "StartTask", kCodeModes,
             {"start silent task"}),
        Slot(I::OnDemandSubscribe, "FileScan.OnDemand", "IOnDemand", 27, "Subscribe", kCodeModes,
             {"subscribe to FileScan.OnDemand"}),
        Slot(I::OnDemandUnsubscribe, "FileScan.OnDemand", "IOnDemand", 30, "Unsubscribe", kCodeModes,
             {"unsubscribe from FileScan.OnDemand"}),
        Slot(I::UpdateSubscribe, "Update.UpdateAL", "IUpdate", 19, "Subscribe", kCodeModes,
             {"subscribe to Update.UpdateAL"}),
        Slot(I::UpdateUnsubscribe, "Update.UpdateAL", "IUpdate", 20, "Unsubscribe", kCodeModes,
             {"unsubscribe from Update.UpdateAL"}),
        Slot(I::TelemetrySend, "Product.Matrix", "ITelemetry", 1, "SendFilteredNotification", kCodeModes,
             {"telemetry"}),
        Slot(I::ExclusionsOpen, "Exclusion.Manager", "IExclusionManager", 1, "OpenComponentExclusions",
             {M::Error, M::Untouched, M::Null, M::Delay}, {"open exclusions"}),
        Slot(I::ExclusionsClose, "Exclusion.Manager", "IExclusionManager", 2, "CloseComponentExclusions", kCodeModes,
             {"close exclusions"}),
        Slot(I::ExclusionSetSubscribe, "Exclusion.Manager", "IComponentExclusions", 1, "Subscribe", kCodeModes,
             {"Cannot init exclusions", "subscribe to exclusions"}),
        Slot(I::ExclusionSetUnsubscribe, "Exclusion.Manager", "IComponentExclusions", 2, "Unsubscribe", kCodeModes,
             {"unsubscribe from exclusions"}),
        Slot(I::ExclusionSetRead, "Exclusion.Manager", "IComponentExclusions", 11, "GetActiveExclusions", kCodeModes,
             {"read exclusions"}),
        Slot(I::ConfigGetString, "productinfo", "IServConfig", 6, "GetString", {M::Null, M::Delay},
             {"Product folder unknown"}),
        Import(I::RegOpenKeyExW, "advapi32", "RegOpenKeyExW", kAccessDenied,
               {"opening the key", "Could not reopen", "Could not open"}),
        Import(I::RegCreateKeyExW, "advapi32", "RegCreateKeyExW", kAccessDenied, {"Creating/opening the key"}),
        Import(I::RegSetValueExW, "advapi32", "RegSetValueExW", kAccessDenied, {"Error for setting"}),
        Import(I::RegQueryValueExW, "advapi32", "RegQueryValueExW", kAccessDenied),
        Import(I::RegEnumValueW, "advapi32", "RegEnumValueW", kAccessDenied),
        Import(I::RegEnumKeyExW, "advapi32", "RegEnumKeyExW", kAccessDenied),
        Import(I::RegQueryInfoKeyW, "advapi32", "RegQueryInfoKeyW", kAccessDenied),
        Import(I::RegDeleteValueW, "advapi32", "RegDeleteValueW", kAccessDenied),
        Import(I::NtDeleteKey, "ntdll", "NtDeleteKey", kStatusAccessDenied, {"RegDeleteKey"}),
        Import(I::NtCreateFile, "ntdll", "NtCreateFile", kStatusAccessDenied),
        Import(I::CreateDirectoryW, "kernel32", "CreateDirectoryW", kAccessDenied),
        Import(I::DeleteFileW, "kernel32", "DeleteFileW", kAccessDenied),
        Import(I::GetFileAttributesW, "kernel32", "GetFileAttributesW", kAccessDenied),
        Import(I::CreateFileW, "kernel32", "CreateFileW", kAccessDenied),
        Import(I::GetFileInformationByHandleEx, "kernel32", "GetFileInformationByHandleEx", kAccessDenied),
        Import(I::SetFileInformationByHandle, "kernel32", "SetFileInformationByHandle", kAccessDenied),
        Import(I::PathFileExistsW, "shlwapi", "PathFileExistsW", kAccessDenied, {}, kBoolModes),
        Import(I::StartTraceW, "advapi32", "StartTraceW", kAccessDenied, {"StartTrace"}),
        Import(I::EnableTrace, "advapi32", "EnableTrace", kAccessDenied),
        Import(I::ControlTraceW, "advapi32", "ControlTraceW", kAccessDenied, {"ControlTrace"}),
        Import(I::CreateEventW, "kernel32", "CreateEventW", kNoResources, {"stop event"}),
        Import(I::CreateSemaphoreW, "kernel32", "CreateSemaphoreW", kNoResources),
        Import(I::CLSIDFromString, "ole32", "CLSIDFromString", kClassString, {"invalid guid"}),
    };
    return calls;
}

} // namespace

const std::vector<HostCallInfo>& AllHostCalls()
{
    // The list is built on first use; a function-local static is initialised once even when
    // several threads call, and every later call shares the same vector.
    static const std::vector<HostCallInfo> calls = Catalogue();
    return calls;
}

const HostCallInfo& InfoOf(HostCallId id)
{
    // The id is used as an index, so at throws std::out_of_range for HostCallId::Count or any id
    // past the catalogue.
    return AllHostCalls().at(static_cast<size_t>(id));
}

bool Unnoticeable(HostCallId id, FaultMode mode)
{
    // Only modes added through WithUnnoticeable count, so for every other call this is false.
    const std::vector<FaultMode>& modes = InfoOf(id).unnoticeable;
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

bool IsImport(HostCallId id)
{
    return InfoOf(id).slot < 0;
}

std::string HostCallText(HostCallId id)
{
    const HostCallInfo& info = InfoOf(id);
    // For example "RegSetValueExW (advapi32)", with the DLL taken from interfaceName.
    if (IsImport(id))
        return std::string(info.name) + " (" + info.interfaceName + ")";
    // For example "host IComponentManager slot 0 (QueryPlugin)".
    return std::string(info.plugin) + " " + info.interfaceName + " slot " + std::to_string(info.slot) + " (" +
           info.name + ")";
}
