#pragma once
#include <new>

namespace qv {

// A collection declared as one of the SDK's templates may be another module's instance, inside a
// record that module built: the two have the table of slots in common and nothing else. Calls
// made through the reference this returns go through that table. The empty asm hides where the
// pointer came from, so the optimiser cannot call this module's (final) implementation directly.
template <typename Interface>
Interface& ThroughSlots(Interface& collection) noexcept
{
    Interface* slots = &collection;
    __asm__("" : "+r"(slots));
    return *slots;
}

// An enumerator obtained through a collection's slots, released through its own slot. A
// collection that gives none has run out of memory.
template <typename Enumerator>
class SlotEnumerator
{
public:
    explicit SlotEnumerator(Enumerator* enumerator) : enumerator_(enumerator)
    {
        if (enumerator_ == nullptr)
            throw std::bad_alloc();
    }
    ~SlotEnumerator() { enumerator_->Release(); }
    SlotEnumerator(const SlotEnumerator&) = delete;
    SlotEnumerator& operator=(const SlotEnumerator&) = delete;

    Enumerator* operator->() const noexcept { return enumerator_; }

private:
    Enumerator* enumerator_;
};

} // namespace qv
