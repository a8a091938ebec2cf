/*
 * Test doubles that implement the SDK's IMap and IList slots over a std::vector. Their first data
 * members hold non-pointer words, and tests reinterpret them as qv::Map or qv::List. Any module
 * code that followed its own node links instead of the virtual slots would read those words. Every
 * collection and each of its enumerators report into one shared ForeignCalls, so a test can check
 * that each enumerator was released and how many writes were made. An enumerator refers to its
 * collection's vector rather than copying it, so it must be released before the collection is
 * gone.
 */
#pragma once
// Collections as a host built elsewhere lays them out: the same slot tables as the SDK's, but
// nothing else in common. A record of the host holds one where the module declares qv::Map or
// qv::List, so the module may reach its contents only through the slots.
#include <windows.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "sdk/qv_list_interfaces.h"
#include "sdk/qv_map_interfaces.h"

namespace sdk_collections_test {

// Where the SDK's templates keep their node links, these keep words that are no pointers.
constexpr uintptr_t kNotAPointer = 0x0BADF00D;

// Counts what a foreign collection was asked, so a test sees that its enumerators were given
// back and that a copy asked for nothing but them.
struct ForeignCalls
{
    // This goes up in each enumerator's constructor and down in DeletingDestructor; 0 means every
    // enumerator handed out was given back.
    int enumeratorsOut = 0;
    // Find, Get, Count and enumeration are not counted, so a value of 0 means nothing was changed
    // through the slots.
    int writes = 0; // Insert, PushBack, PushFront, Clear
};

// The slots every enumerator has, over a vector of values; Derived adds its accessors.
template <typename Derived, typename Interface, typename Value>
class ForeignEnumerator : public Interface
{
public:
    // items_ is the collection's live vector. An enumerator sees later changes to it and must not
    // outlive the collection.
    ForeignEnumerator(const std::vector<Value>& items, ForeignCalls& calls) : items_(items), calls_(calls)
    {
        ++calls_.enumeratorsOut;
    }

    bool HasMore() const override { return position_ < items_.size(); }
    void Next() override
    {
        // Next at the end leaves position_ there, so HasMore stays false.
        if (HasMore())
            ++position_;
    }
    void Release() override { DeletingDestructor(1); }
    void Reset() override { position_ = 0; }
    // Bit 0 of flags decides whether the whole Derived object is freed; the outstanding count
    // drops either way.
    void* DeletingDestructor(unsigned int flags) override
    {
        --calls_.enumeratorsOut;
        if (flags & 1)
            delete static_cast<Derived*>(this);
        return this;
    }

protected:
    // This is null past the end, which makes every accessor built on it answer null there.
    const Value* Current() const { return HasMore() ? &items_[position_] : nullptr; }

private:
    size_t position_ = 0;
    const std::vector<Value>& items_;
    ForeignCalls& calls_;
};

template <typename K, typename V>
class ForeignMap final : public qv::IMap<K, V>
{
    using Entry = std::pair<K, V>;

    class ConstEnum final : public ForeignEnumerator<ConstEnum, qv::IConstEnum<K, V>, Entry>
    {
    public:
        using ForeignEnumerator<ConstEnum, qv::IConstEnum<K, V>, Entry>::ForeignEnumerator;
        // Key and Value both read the same entry, the pair at the current position.
        const K* Key() const override { return this->Current() ? &this->Current()->first : nullptr; }
        const V* Value() const override { return this->Current() ? &this->Current()->second : nullptr; }
    };

public:
    explicit ForeignMap(ForeignCalls& calls) : calls_(&calls) {}

    uint32_t Insert(const K& key, const V& value) override
    {
        // A duplicate key counts as a write as well, even though it answers ERROR_ALREADY_EXISTS
        // and leaves the stored value as it was.
        ++calls_->writes;
        if (FindEntry(key) != nullptr)
            return ERROR_ALREADY_EXISTS;
        entries_.emplace_back(key, value);
        return ERROR_SUCCESS;
    }
    V* Find(const K& key) override
    {
        Entry* entry = FindEntry(key);
        return entry ? &entry->second : nullptr;
    }
    // The const overload reuses the non-const search, which only looks and changes nothing.
    const V* Find(const K& key) const override { return const_cast<ForeignMap*>(this)->Find(key); }
    // When the key is missing, ERROR_NOT_FOUND is returned and destination is left as it was.
    uint32_t Get(const K& key, V& destination) const override
    {
        const V* found = Find(key);
        if (found == nullptr)
            return ERROR_NOT_FOUND;
        destination = *found;
        return ERROR_SUCCESS;
    }
    // Removal and writable enumeration are not offered. A module path that needed them would see
    // an error code or a null enumerator.
    uint32_t Remove(qv::IEnum<K, V>&) override { return ERROR_CALL_NOT_IMPLEMENTED; }
    uint32_t Remove(const K&) override { return ERROR_CALL_NOT_IMPLEMENTED; }
    // Each call allocates a new enumerator and raises enumeratorsOut; entries come in insertion
    // order.
    qv::IConstEnum<K, V>* GetConstEnum() const override { return new ConstEnum(entries_, *calls_); }
    qv::IEnum<K, V>* GetEnum() override { return nullptr; }
    void Clear() override
    {
        ++calls_->writes;
        entries_.clear();
    }
    uint32_t Count() const override { return static_cast<uint32_t>(entries_.size()); }

    const std::vector<Entry>& Entries() const { return entries_; }

private:
    // This is a linear search comparing keys with ==, and it returns the first match.
    Entry* FindEntry(const K& key)
    {
        for (Entry& entry : entries_)
            if (entry.first == key)
                return &entry;
        return nullptr;
    }

    // These are the first data members, where the SDK's templates keep their node links, and they
    // never hold a pointer.
    uintptr_t notLinks_[2] = {kNotAPointer, kNotAPointer};
    ForeignCalls* calls_;
    std::vector<Entry> entries_;
};

template <typename T>
class ForeignList final : public qv::IList<T>
{
    class ConstEnum final : public ForeignEnumerator<ConstEnum, qv::IConstListEnum<T>, T>
    {
    public:
        using ForeignEnumerator<ConstEnum, qv::IConstListEnum<T>, T>::ForeignEnumerator;
        const T* Value() const override { return this->Current(); }
    };

public:
    explicit ForeignList(ForeignCalls& calls) : calls_(&calls) {}

    uint32_t PushBack(const T& value) override
    {
        ++calls_->writes;
        items_.push_back(value);
        return ERROR_SUCCESS;
    }
    uint32_t PushFront(const T& value) override
    {
        ++calls_->writes;
        // Inserting at the front shifts every existing item by one position.
        items_.insert(items_.begin(), value);
        return ERROR_SUCCESS;
    }
    // Back, Front and their Get forms answer null or ERROR_NOT_FOUND on an empty list.
    T* Back() override { return items_.empty() ? nullptr : &items_.back(); }
    const T* Back() const override { return items_.empty() ? nullptr : &items_.back(); }
    uint32_t GetBack(T& destination) const override { return CopyOut(Back(), destination); }
    T* Front() override { return items_.empty() ? nullptr : &items_.front(); }
    const T* Front() const override { return items_.empty() ? nullptr : &items_.front(); }
    uint32_t GetFront(T& destination) const override { return CopyOut(Front(), destination); }
    uint32_t Remove(qv::IListEnum<T>&) override { return ERROR_CALL_NOT_IMPLEMENTED; }
    qv::IConstListEnum<T>* GetConstEnum() const override { return new ConstEnum(items_, *calls_); }
    qv::IListEnum<T>* GetEnum() override { return nullptr; }
    void Clear() override
    {
        ++calls_->writes;
        items_.clear();
    }
    int32_t Count() const override { return static_cast<int32_t>(items_.size()); }

    const std::vector<T>& Items() const { return items_; }

private:
    // destination is assigned only when there is a value to copy.
    static uint32_t CopyOut(const T* value, T& destination)
    {
        if (value == nullptr)
            return ERROR_NOT_FOUND;
        destination = *value;
        return ERROR_SUCCESS;
    }

    uintptr_t notLinks_[2] = {kNotAPointer, kNotAPointer};
    // Like the words before it, this never matches items_.size(), so only Count() tells the real
    // size.
    int32_t notCount_ = -1;
    ForeignCalls* calls_;
    std::vector<T> items_;
};

} // namespace sdk_collections_test
