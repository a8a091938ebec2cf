/*
 * Keeps one entry per name in a map guarded by a single mutex, and every public method takes that
 * lock. Registration, the setters and both plug-in calls create a name's entry on first use, so
 * queries for unknown names are counted too. The read-only counters go through Find and answer 0
 * for a name never seen. QueryPlugin and ReleasePlugin ask the fault injector before taking the
 * lock.
 */
#include "host_simulation/fake_component_manager.h"

namespace {
// A null name and an empty name share the entry keyed by the empty string.
std::wstring NameOf(const wchar_t* name) { return name != nullptr ? name : L""; }
} // namespace

void FakeComponentManager::AddRaw(const wchar_t* name, const InterfaceId& id, void* plugin)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Adding a name again replaces its id and plug-in but keeps its counters and its missing flag.
    Entry& entry = entries_[NameOf(name)];
    entry.id = id;
    entry.plugin = plugin;
    entry.registered = true;
}

void FakeComponentManager::SetMissing(const wchar_t* name, bool missing)
{
    std::lock_guard<std::mutex> lock(mutex_);
    entries_[NameOf(name)].missing = missing;
}

uint32_t FakeComponentManager::QueryPlugin(const wchar_t* name, InterfaceId id, void** plugin)
{
    const InjectedFault fault = Injected(HostCallId::ManagerQueryPlugin);
    std::lock_guard<std::mutex> lock(mutex_);
    Entry& entry = entries_[NameOf(name)];
    // Counted before the fault and the checks, so failed and faulted queries count as well.
    ++entry.queries;
    if (fault.Is(FaultMode::Error))
        return fault.code;
    if (!entry.registered || entry.missing)
        return kMissingResult;
    if (entry.id != id)
        return kWrongIdResult;
    // Answered 0: granted, whatever reached the caller.
    ++entry.grants;
    // Untouched leaves *plugin as the caller had it and Null writes nullptr; both still count as a
    // grant and answer 0.
    if (!fault.Is(FaultMode::Untouched))
        *plugin = fault.Is(FaultMode::Null) ? nullptr : entry.plugin;
    return 0;
}

uint32_t FakeComponentManager::ReleasePlugin(const wchar_t* name)
{
    const InjectedFault fault = Injected(HostCallId::ManagerReleasePlugin);
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted as given back even when the answer is a failure: the caller did its part.
    ++entries_[NameOf(name)].releases;
    return fault ? fault.code : 0;
}

// Callers must already hold mutex_, since this reads the map without locking.
const FakeComponentManager::Entry* FakeComponentManager::Find(const wchar_t* name) const
{
    const auto it = entries_.find(NameOf(name));
    return it != entries_.end() ? &it->second : nullptr;
}

int FakeComponentManager::Queries(const wchar_t* name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Entry* entry = Find(name);
    return entry ? entry->queries : 0;
}

int FakeComponentManager::Grants(const wchar_t* name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Entry* entry = Find(name);
    return entry ? entry->grants : 0;
}

int FakeComponentManager::Releases(const wchar_t* name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Entry* entry = Find(name);
    return entry ? entry->releases : 0;
}

int FakeComponentManager::Outstanding() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    int outstanding = 0;
    for (const auto& named : entries_)
        outstanding += named.second.grants - named.second.releases;
    return outstanding;
}

int FakeComponentManager::TotalGrants() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    int grants = 0;
    for (const auto& named : entries_)
        grants += named.second.grants;
    return grants;
}
