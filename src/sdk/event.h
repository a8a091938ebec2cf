#pragma once
#include <new>

#include "sdk/event_cursor.h"
#include "sdk/member_function_1_args.h"
#include "sdk/synchronyzed_object_container.h"

// Calls `method` on every listener of a container, in registration order, holding shared
// access to the container for the whole walk. A listener may register and unregister from
// inside its call (see SynchronyzedObjectContainer).
template <typename Signature, typename Signature::Method method>
class Event final : public Signature
{
public:
    using Listener = typename Signature::Listener;
    using Method = typename Signature::Method;
    using Cursor = typename Signature::Cursor;
    using Container = SynchronyzedObjectContainer<Listener>;

    explicit Event(Container& listeners) : container(&listeners) {}
    ~Event() = default;

    bool BeginEnum(Cursor*& cursor) override
    {
        cursor = new (std::nothrow) Cursor{};
        if (cursor)
        {
            cursor->container = container;
            container->BeginWalk(*cursor);
        }
        return true;
    }

    bool NextTarget(Cursor* cursor, Listener*& listener, Method& target) override
    {
        Listener* next = cursor ? cursor->container->NextListener(*cursor) : nullptr;
        if (!next)
            return false;
        listener = next;
        target = method;
        return true;
    }

    void EndEnum(Cursor*& cursor) override
    {
        if (!cursor)
            return;
        cursor->container->EndWalk(*cursor);
        delete cursor;
        cursor = nullptr;
    }

    Method GetMethod() override { return method; }

    // One publication: every listener's result is ignored.
    void Dispatch(typename Signature::Argument argument)
    {
        Walk walk(*this);
        Listener* listener = nullptr;
        Method target = nullptr;
        while (NextTarget(walk.cursor, listener, target))
            (listener->*target)(argument);
    }

private:
    // Ends the walk (and gives shared access back) however the listener calls end.
    struct Walk
    {
        explicit Walk(Event& source) : event(source) { event.BeginEnum(cursor); }
        ~Walk() { event.EndEnum(cursor); }
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;

        Event& event;
        Cursor* cursor = nullptr;
    };

    Container* container;
};
