/*
 * Each component name maps to an entry that owns its set through a unique_ptr, and the shown code
 * never erases an entry. So the pointer handed out by OpenComponentExclusions and the reference
 * from Component stay the same for the manager's life. Each set guards its own state with its own
 * mutex, apart from the manager's. Update jobs capture the set by reference and the update by
 * value, and they run on the manager's EventThread outside both locks.
 */
#include "host_simulation/fake_exclusion_manager.h"

using qv::Product::ExclusionList;
using qv::Product::ExclusionsUpdate;
using qv::Product::IComponentExclusions;
using qv::Product::IExclusionManager;

uint32_t FakeComponentExclusions::GetActiveExclusions(ExclusionList& exclusions)
{
    ExclusionList active;
    std::chrono::milliseconds wait{0};
    std::function<void()> duringRead;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++reads_;
        active = active_;
        wait = readWait_;
        duringRead = duringRead_;
    }
    if (duringRead)
        duringRead();
    // A zero bound skips the wait. When the sink list answers false, the output stays untouched
    // and the read counts a timeout.
    if (wait.count() != 0 && !sinks_.WaitWhileDelivering(wait))
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++readsTimedOut_;
        return kTimedOut;
    }
    exclusions = std::move(active);
    return 0;
}

void FakeComponentExclusions::SetReadsWaitForDeliveries(std::chrono::milliseconds bound)
{
    std::lock_guard<std::mutex> lock(mutex_);
    readWait_ = bound;
}

int FakeComponentExclusions::ReadsTimedOut() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return readsTimedOut_;
}

void FakeComponentExclusions::SetDuringRead(std::function<void()> action)
{
    std::lock_guard<std::mutex> lock(mutex_);
    duringRead_ = std::move(action);
}

void FakeComponentExclusions::SetActive(ExclusionList active)
{
    std::lock_guard<std::mutex> lock(mutex_);
    active_ = std::move(active);
}

int FakeComponentExclusions::Reads() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
}

FakeExclusionManager::Entry& FakeExclusionManager::EntryOf(const std::wstring& name) { return components_[name]; }

uint32_t FakeExclusionManager::OpenComponentExclusions(IComponentExclusions** exclusions,
                                                       const qv::WString& component)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Creates the entry on first use, and the open is counted even when it then fails with the set
    // result.
    Entry& entry = EntryOf(component.c_str());
    ++entry.opens;
    if (entry.openResult != 0)
        return entry.openResult;
    *exclusions = entry.set.get();
    return 0;
}

uint32_t FakeExclusionManager::CloseComponentExclusions(IComponentExclusions* exclusions)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Matched by pointer, not by name; a pointer not handed out here matches no entry and counts
    // no close.
    for (auto& named : components_)
    {
        if (named.second.set.get() == exclusions)
        {
            ++named.second.closes;
            return 0;
        }
    }
    return 1168;
}

FakeComponentExclusions& FakeExclusionManager::Component(const std::wstring& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return *EntryOf(name).set;
}

void FakeExclusionManager::SetOpenResult(const std::wstring& name, uint32_t result)
{
    std::lock_guard<std::mutex> lock(mutex_);
    EntryOf(name).openResult = result;
}

void FakeExclusionManager::ForgetRecords()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& named : components_)
        named.second.set->Subscribers().ForgetRecords();
}

int FakeExclusionManager::Opens(const std::wstring& name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = components_.find(name);
    return it != components_.end() ? it->second.opens : 0;
}

int FakeExclusionManager::Closes(const std::wstring& name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = components_.find(name);
    return it != components_.end() ? it->second.closes : 0;
}

std::function<void()> FakeExclusionManager::UpdateJob(const std::wstring& name, const ExclusionsUpdate& update)
{
    // The manager's lock is held only to find the set; the job runs later on the thread without
    // it.
    FakeComponentExclusions& set = Component(name);
    return [&set, update] {
        set.Subscribers().ForEach([&](IExclusionManager::IEvents* sink) { sink->OnActiveExclusionsUpdated(update); });
    };
}

bool FakeExclusionManager::DeliverUpdate(const std::wstring& name, const ExclusionsUpdate& update)
{
    // False when the job did not return in time.
    return thread_.RunAndWait(UpdateJob(name, update));
}

void FakeExclusionManager::PostUpdate(const std::wstring& name, const ExclusionsUpdate& update)
{
    thread_.Post(UpdateJob(name, update));
}
