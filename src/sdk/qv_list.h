/*
 * Provides a deep-copying doubly linked list that answers through the IList slots, plus two
 * enumerators that walk it from the sentinel. Each enumerator keeps the address of the list's
 * sentinel, which Remove checks to reject enumerators from another list. Insertions go through
 * TryInsertBefore, which turns exceptions into Windows codes. Copy construction builds the copy
 * directly, while assignment clears the target and refills it through its slots.
 */
#pragma once
#include <windows.h>

#include <cstdint>
#include <new>

#include "sdk/exception_result.h"
#include "sdk/linked_position.h"
#include "sdk/qv_list_interfaces.h"
#include "sdk/slot_access.h"

namespace qv {

template <typename T>
class List;

namespace list_detail {

using link_detail::Link;
using link_detail::Position;

template <typename T>
struct Node : Link
{
    // The links stay null until InsertBefore splices the node in.
    explicit Node(const T& v) : Link{nullptr, nullptr}, value(v) {}
    T value;
};

} // namespace list_detail

template <typename T>
class ConstListEnum final : public IConstListEnum<T>
{
public:
    // The enumerator starts on the first node after the sentinel; for an empty list that is the
    // sentinel itself, so HasMore is false at once.
    explicit ConstListEnum(list_detail::Link* list) : position{list, list->next} {}
    ~ConstListEnum() = default;

    bool HasMore() const override { return position.HasMore(); }
    void Next() override { position.Next(); }
    const T* Value() const override
    {
        return HasMore() ? &static_cast<list_detail::Node<T>*>(position.current)->value : nullptr;
    }
    void Release() override { DeletingDestructor(1); }
    void Reset() override { position.Reset(); }
    // Bit 1 of flags selects delete, which frees the memory; without it only the destructor runs.
    // Release always passes 1.
    void* DeletingDestructor(unsigned int flags) override
    {
        if (flags & 1)
            delete this;
        else
            this->~ConstListEnum();
        return this;
    }

private:
    list_detail::Position position;
};

template <typename T>
class ListEnum final : public IListEnum<T>
{
public:
    explicit ListEnum(list_detail::Link* list) : position{list, list->next} {}
    ~ListEnum() = default;

    bool HasMore() const override { return position.HasMore(); }
    void Next() override { position.Next(); }
    T* Value() override { return HasMore() ? &static_cast<list_detail::Node<T>*>(position.current)->value : nullptr; }
    void Release() override { DeletingDestructor(1); }
    void Reset() override { position.Reset(); }
    void* DeletingDestructor(unsigned int flags) override
    {
        if (flags & 1)
            delete this;
        else
            this->~ListEnum();
        return this;
    }

private:
    // The friend declaration lets List::Remove reach the position.
    friend class List<T>;

    list_detail::Position position;
};

// Circular doubly linked list with a sentinel. Copies are deep, and an instance on either side
// of a copy may be another module's: copies read the source, and assignments write the target,
// through their slots only. Slots never throw: a failure to allocate is answered with
// ERROR_NOT_ENOUGH_MEMORY (or a null enumerator); copies throw std::bad_alloc.
template <typename T>
class List final : public IList<T>
{
    using Node = list_detail::Node<T>;
    using Link = list_detail::Link;

public:
    List() noexcept = default;
    // The constructor delegates to List(), so if AppendAll throws partway through, ~List still
    // runs and frees the nodes already copied.
    List(const List& other) : List() { AppendAll(other); }
    List& operator=(const List& other)
    {
        if (this != &other)
            AssignThroughSlots(ThroughSlots<IList<T>>(*this), other);
        return *this;
    }
    ~List() { Clear(); }

    uint32_t PushBack(const T& value) noexcept override { return TryInsertBefore(&sentinel, value); }
    uint32_t PushFront(const T& value) noexcept override { return TryInsertBefore(sentinel.next, value); }

    T* Back() noexcept override { return ValueAt(sentinel.prev); }
    const T* Back() const noexcept override { return ValueAt(sentinel.prev); }
    uint32_t GetBack(T& destination) const noexcept override { return CopyOut(sentinel.prev, destination); }

    T* Front() noexcept override { return ValueAt(sentinel.next); }
    const T* Front() const noexcept override { return ValueAt(sentinel.next); }
    uint32_t GetFront(T& destination) const noexcept override { return CopyOut(sentinel.next, destination); }

    // The enumerator must come from this list's GetEnum; one standing past the end, or on
    // another list, changes nothing.
    uint32_t Remove(IListEnum<T>& position) noexcept override
    {
        // The static_cast relies on every IListEnum<T> passed here being this module's ListEnum,
        // as the comment above requires.
        list_detail::Position& at = static_cast<ListEnum<T>&>(position).position;
        if (at.list != &sentinel || !at.HasMore())
            return ERROR_NOT_FOUND;
        Link* link = at.current;
        // The enumerator moves on before its node is unlinked and freed, so it is left on the
        // following node and can go on walking.
        at.Next();
        link->prev->next = link->next;
        link->next->prev = link->prev;
        delete static_cast<Node*>(link);
        --count;
        return ERROR_SUCCESS;
    }

    IConstListEnum<T>* GetConstEnum() const noexcept override
    {
        return new (std::nothrow) ConstListEnum<T>(const_cast<Link*>(&sentinel));
    }

    IListEnum<T>* GetEnum() noexcept override { return new (std::nothrow) ListEnum<T>(&sentinel); }

    void Clear() noexcept override
    {
        for (Link* link = sentinel.next; link != &sentinel;)
        {
            Link* next = link->next;
            delete static_cast<Node*>(link);
            link = next;
        }
        // Relinking the sentinel to itself marks the list as empty again.
        sentinel = {&sentinel, &sentinel};
        count = 0;
    }

    int32_t Count() const noexcept override { return count; }

private:
    // Into this list, which is this module's own.
    void AppendAll(const IList<T>& other)
    {
        SlotEnumerator<IConstListEnum<T>> it(ThroughSlots(other).GetConstEnum());
        for (; it->HasMore(); it->Next())
            InsertBefore(&sentinel, *it->Value());
    }

    static void AssignThroughSlots(IList<T>& target, const IList<T>& other)
    {
        target.Clear();
        SlotEnumerator<IConstListEnum<T>> it(ThroughSlots(other).GetConstEnum());
        for (; it->HasMore(); it->Next())
        {
            // Only out-of-memory is turned back into std::bad_alloc; a push that fails with any
            // other code is skipped.
            if (target.PushBack(*it->Value()) == ERROR_NOT_ENOUGH_MEMORY)
                throw std::bad_alloc();
        }
    }

    uint32_t TryInsertBefore(Link* next, const T& value) noexcept
    {
        try
        {
            InsertBefore(next, value);
            return ERROR_SUCCESS;
        }
        catch (...)
        {
            // Catches whatever the node allocation or T's copy throws and reports it as a code,
            // since slots never throw.
            return CurrentExceptionResult().code;
        }
    }

    void InsertBefore(Link* next, const T& value)
    {
        // If new throws, it does so before any link is touched, so a failed insert leaves the list
        // unchanged.
        Node* node = new Node(value);
        node->next = next;
        node->prev = next->prev;
        next->prev->next = node;
        next->prev = node;
        ++count;
    }

    // The sentinel carries no value, so Front and Back of an empty list answer null.
    T* ValueAt(Link* link) const { return link == &sentinel ? nullptr : &static_cast<Node*>(link)->value; }

    uint32_t CopyOut(Link* link, T& destination) const noexcept
    {
        if (link == &sentinel)
            return ERROR_NOT_FOUND;
        try
        {
            // T's assignment may throw; destination then holds whatever that assignment left in
            // it.
            destination = static_cast<Node*>(link)->value;
        }
        catch (...)
        {
            return CurrentExceptionResult().code;
        }
        return ERROR_SUCCESS;
    }

    Link sentinel{&sentinel, &sentinel};
    int32_t count = 0;
};

} // namespace qv
