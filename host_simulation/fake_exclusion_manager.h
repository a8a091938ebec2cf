#pragma once
// The exclusion manager "Exclusion.Manager" for tests. Every component name opens its own
// exclusion set, created on first use, holding the component's active exclusions. Updates go
// to a set's subscribers on the manager's thread, and the caller waits until they returned.
// Counters prove what the module asked: opens and closes per component, reads per set.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "host_simulation/event_thread.h"
#include "host_simulation/sink_list.h"
#include "module/host/exclusions_update.h"
#include "module/host/icomponent_exclusions.h"
#include "module/host/iexclusion_manager.h"

class FakeComponentExclusions final : public qv::Product::IComponentExclusions
{
public:
    using Sinks = SinkList<qv::Product::IExclusionManager::IEvents>;

    uint32_t Subscribe(qv::Product::IExclusionManager::IEvents* sink, uint32_t reserved1, uint32_t reserved2) override
    {
        return sinks_.Subscribe(sink, reserved1, reserved2);
    }
    uint32_t Unsubscribe(qv::Product::IExclusionManager::IEvents* sink, uint32_t reserved1,
                         uint32_t reserved2) override
    {
        return sinks_.Unsubscribe(sink, reserved1, reserved2);
    }
    static constexpr uint32_t kTimedOut = Sinks::kTimedOut;

    uint32_t GetActiveExclusions(qv::Product::ExclusionList& exclusions) override;

    void SetActive(qv::Product::ExclusionList active);
    int Reads() const;
    Sinks& Subscribers() noexcept { return sinks_; }

    // A read then waits, for at most the bound, until no update is being delivered (a plug-in that
    // serves reads and deliveries under one lock); one that gives up answers kTimedOut, filling
    // nothing. Zero: reads do not wait.
    void SetReadsWaitForDeliveries(std::chrono::milliseconds bound);
    int ReadsTimedOut() const;
    // Runs at every read, after the exclusions were taken and before any wait: the moment a
    // test makes something happen during a read.
    void SetDuringRead(std::function<void()> action);

private:
    Sinks sinks_;
    mutable std::mutex mutex_;
    qv::Product::ExclusionList active_;
    int reads_ = 0;
    std::chrono::milliseconds readWait_{0};
    int readsTimedOut_ = 0;
    std::function<void()> duringRead_;
};

class FakeExclusionManager final : public qv::Product::IExclusionManager
{
public:
    uint32_t OpenComponentExclusions(qv::Product::IComponentExclusions** exclusions,
                                     const qv::WString& component) override;
    uint32_t CloseComponentExclusions(qv::Product::IComponentExclusions* exclusions) override;

    // The set of a component ("FileScan.OnAccess", "FileScan.OnDemand", ...).
    FakeComponentExclusions& Component(const std::wstring& name);
    // A non-zero result makes opening the component fail with it.
    void SetOpenResult(const std::wstring& name, uint32_t result);
    // Drops the sets' recorded subscriptions; the counters stay, being bounded.
    void ForgetRecords();
    int Opens(const std::wstring& name) const;
    int Closes(const std::wstring& name) const;

    // OnActiveExclusionsUpdated(update) to the subscribers of the component's set.
    bool DeliverUpdate(const std::wstring& name, const qv::Product::ExclusionsUpdate& update);
    // The same without waiting for the delivery.
    void PostUpdate(const std::wstring& name, const qv::Product::ExclusionsUpdate& update);

private:
    struct Entry
    {
        std::unique_ptr<FakeComponentExclusions> set = std::make_unique<FakeComponentExclusions>();
        uint32_t openResult = 0;
        int opens = 0;
        int closes = 0;
    };
    Entry& EntryOf(const std::wstring& name);
    std::function<void()> UpdateJob(const std::wstring& name, const qv::Product::ExclusionsUpdate& update);

    mutable std::mutex mutex_;
    std::map<std::wstring, Entry> components_;
    EventThread thread_;
};
