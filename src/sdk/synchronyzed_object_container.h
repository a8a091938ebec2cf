#pragma once
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#include "sdk/event_cursor.h"
#include "sdk/event_lock_adaptor.h"
#include "sdk/sync_rw_lock.h"

// Listeners in registration order, guarded by the container's own reader/writer lock.
// Listeners are only referenced: each must be unregistered before it goes away.
//
// A walk holds shared access for its whole length, so a change made on another thread waits for
// the walks under way: once Unregister has returned, the listener is not called again. A
// listener that registers or unregisters from inside its own call cannot wait for the walk that
// called it; such a change takes effect without exclusive access: a listener removed is skipped
// by every walk under way, one added is called from the next walk on.
template <typename Listener>
class SynchronyzedObjectContainer : public __Event_LockAdaptor<CSyncRWLock>
{
public:
    using Cursor = EventCursor<Listener>;

    uint32_t Register(Listener* listener)
    {
        if (!listener)
            return ERROR_INVALID_PARAMETER;
        if (WalkedByCallingThread())
            return RegisterDuringWalk(listener);
        ExclusiveScope scope(*this);
        std::lock_guard<std::mutex> guard(changes_);
        std::vector<Listener*> current = Current();
        if (std::find(current.begin(), current.end(), listener) != current.end())
            return ERROR_FUNCTION_FAILED;
        current.push_back(listener);
        Store(current);
        return ERROR_SUCCESS;
    }

    uint32_t Unregister(Listener* listener)
    {
        if (!listener)
            return ERROR_INVALID_PARAMETER;
        if (WalkedByCallingThread())
            return UnregisterDuringWalk(listener);
        ExclusiveScope scope(*this);
        std::lock_guard<std::mutex> guard(changes_);
        std::vector<Listener*> current = Current();
        const auto found = std::find(current.begin(), current.end(), listener);
        if (found == current.end())
            return ERROR_FUNCTION_FAILED;
        current.erase(found);
        Store(current);
        return ERROR_SUCCESS;
    }

    // The registered listeners in the order their walks will call them.
    std::vector<Listener*> Registered() const
    {
        std::lock_guard<std::mutex> guard(changes_);
        return Current();
    }
    std::size_t Count() const { return Registered().size(); }

    // A walk: shared access from BeginWalk to EndWalk, one listener after the other in between.
    void BeginWalk(Cursor& cursor)
    {
        AcquireRead(0);
        std::lock_guard<std::mutex> guard(changes_);
        cursor.position = 0;
        cursor.walker = ::GetCurrentThreadId();
        cursor.nextWalk = walks_;
        walks_ = &cursor;
    }

    // Null at the end. The entries are only rebuilt while no walk is under way.
    Listener* NextListener(Cursor& cursor) const
    {
        while (cursor.position < entries_.size())
        {
            if (Listener* listener = entries_[cursor.position++].load())
                return listener;
        }
        return nullptr;
    }

    void EndWalk(Cursor& cursor)
    {
        {
            std::lock_guard<std::mutex> guard(changes_);
            for (Cursor** link = &walks_; *link != nullptr; link = &(*link)->nextWalk)
            {
                if (*link == &cursor)
                {
                    *link = cursor.nextWalk;
                    break;
                }
            }
            if (walks_ == nullptr && changedDuringWalks_)
                SettleChanges();
        }
        ReleaseRead(0);
    }

private:
    using Entries = std::vector<std::atomic<Listener*>>;

    bool WalkedByCallingThread() const
    {
        const DWORD self = ::GetCurrentThreadId();
        std::lock_guard<std::mutex> guard(changes_);
        for (const Cursor* walk = walks_; walk != nullptr; walk = walk->nextWalk)
        {
            if (walk->walker == self)
                return true;
        }
        return false;
    }

    uint32_t RegisterDuringWalk(Listener* listener)
    {
        std::lock_guard<std::mutex> guard(changes_);
        if (IsListed(listener) || std::find(added_.begin(), added_.end(), listener) != added_.end())
            return ERROR_FUNCTION_FAILED;
        added_.push_back(listener);
        changedDuringWalks_ = true;
        return ERROR_SUCCESS;
    }

    uint32_t UnregisterDuringWalk(Listener* listener)
    {
        std::lock_guard<std::mutex> guard(changes_);
        const auto added = std::find(added_.begin(), added_.end(), listener);
        if (added != added_.end())
        {
            added_.erase(added);
            return ERROR_SUCCESS;
        }
        for (std::atomic<Listener*>& entry : entries_)
        {
            if (entry.load() == listener)
            {
                entry.store(nullptr); // every walk under way passes over it from now on
                changedDuringWalks_ = true;
                return ERROR_SUCCESS;
            }
        }
        return ERROR_FUNCTION_FAILED;
    }

    bool IsListed(Listener* listener) const
    {
        for (const std::atomic<Listener*>& entry : entries_)
        {
            if (entry.load() == listener)
                return true;
        }
        return false;
    }

    // The listeners left in the entries, then those added during walks.
    std::vector<Listener*> Current() const
    {
        std::vector<Listener*> current;
        current.reserve(entries_.size() + added_.size());
        for (const std::atomic<Listener*>& entry : entries_)
        {
            if (Listener* listener = entry.load())
                current.push_back(listener);
        }
        current.insert(current.end(), added_.begin(), added_.end());
        return current;
    }

    void Store(const std::vector<Listener*>& listeners)
    {
        Entries fresh(listeners.size());
        for (std::size_t i = 0; i < listeners.size(); ++i)
            fresh[i].store(listeners[i]);
        entries_.swap(fresh);
        added_.clear();
        changedDuringWalks_ = false;
    }

    // Runs as the last walk ends. Short of memory, the changes wait for the next chance: until
    // then the removed stay skipped and the added are not called yet.
    void SettleChanges() noexcept
    {
        try
        {
            Store(Current());
        }
        catch (const std::bad_alloc&)
        {
        }
    }

    // Guards everything below; never held while a listener runs.
    mutable std::mutex changes_;
    Entries entries_;
    std::vector<Listener*> added_;
    bool changedDuringWalks_ = false;
    Cursor* walks_ = nullptr;
};
