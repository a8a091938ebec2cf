/*
 * Provides a hash map whose nodes sit on two chains at once: a single bucket chain for lookup and
 * a circular doubly linked list, starting at the sentinel nodes, that holds insertion order for
 * the enumerators. The node count is kept at or below the bucket count, and the table doubles from
 * 8 buckets as it grows. Lookups compare the cached hash before calling KeyTraits Equal. Slots
 * turn exceptions into Windows codes, and copies and assignments follow the same pattern as
 * qv::List.
 */
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "sdk/exception_result.h"
#include "sdk/linked_position.h"
#include "sdk/qv_key_traits.h"
#include "sdk/qv_map_interfaces.h"
#include "sdk/slot_access.h"

namespace qv {

template <typename K, typename V>
class Map;

namespace map_detail {

using link_detail::Link;
using link_detail::Position;

template <typename K, typename V>
struct Node : Link
{
    // The links stay null until Append splices the node into both chains.
    Node(const K& k, const V& v, uint32_t h) : Link{nullptr, nullptr}, hash(h), key(k), value(v) {}

    // The bucket chain is singly linked and separate from the order chain, so rehashing never
    // changes the iteration order.
    Node* bucketNext = nullptr;
    // The hash is stored so Rehash and Destroy can find the node's bucket without hashing the key
    // again, and so FindNode can skip most Equal calls.
    uint32_t hash;
    K key;
    V value;
};

} // namespace map_detail

template <typename K, typename V>
class ConstEnum final : public IConstEnum<K, V>
{
public:
    // The enumerator starts on the first inserted node, or on the sentinel if the map is empty.
    explicit ConstEnum(map_detail::Link* list) : position{list, list->next} {}
    ~ConstEnum() = default;

    bool HasMore() const override { return position.HasMore(); }
    void Next() override { position.Next(); }
    const K* Key() const override { return HasMore() ? &CurrentNode()->key : nullptr; }
    const V* Value() const override { return HasMore() ? &CurrentNode()->value : nullptr; }
    void Release() override { DeletingDestructor(1); }
    void Reset() override { position.Reset(); }
    // Bit 1 of flags selects delete; without it only the destructor runs.
    void* DeletingDestructor(unsigned int flags) override
    {
        if (flags & 1)
            delete this;
        else
            this->~ConstEnum();
        return this;
    }

private:
    map_detail::Node<K, V>* CurrentNode() const { return static_cast<map_detail::Node<K, V>*>(position.current); }

    map_detail::Position position;
};

template <typename K, typename V>
class Enum final : public IEnum<K, V>
{
public:
    explicit Enum(map_detail::Link* list) : position{list, list->next} {}
    ~Enum() = default;

    bool HasMore() const override { return position.HasMore(); }
    void Next() override { position.Next(); }
    V* Value() override { return HasMore() ? &CurrentNode()->value : nullptr; }
    const K* Key() const override { return HasMore() ? &CurrentNode()->key : nullptr; }
    void Release() override { DeletingDestructor(1); }
    void Reset() override { position.Reset(); }
    void* DeletingDestructor(unsigned int flags) override
    {
        if (flags & 1)
            delete this;
        else
            this->~Enum();
        return this;
    }

private:
    // The friend declaration lets Map::Remove read the enumerator's position.
    friend class Map<K, V>;

    map_detail::Node<K, V>* CurrentNode() const { return static_cast<map_detail::Node<K, V>*>(position.current); }

    map_detail::Position position;
};

// Hash map whose nodes are also chained in insertion order, the order enumerators walk.
// Copies are deep, and an instance on either side of a copy may be another module's: copies
// read the source, and assignments write the target, through their slots only. Slots never
// throw: a failure to allocate is answered with ERROR_NOT_ENOUGH_MEMORY (or a null enumerator);
// copies throw std::bad_alloc.
template <typename K, typename V>
class Map final : public IMap<K, V>
{
    using Node = map_detail::Node<K, V>;
    using Link = map_detail::Link;
    using Traits = KeyTraits<K>;

public:
    Map() noexcept = default;
    // The constructor delegates to Map(), so ~Map frees the nodes already copied if AppendAll
    // throws.
    Map(const Map& other) : Map() { AppendAll(other); }
    Map& operator=(const Map& other)
    {
        if (this != &other)
            AssignThroughSlots(ThroughSlots<IMap<K, V>>(*this), other);
        return *this;
    }
    ~Map() { Clear(); }

    uint32_t Insert(const K& key, const V& value) noexcept override
    {
        try
        {
            // The hash is computed once and used both for the duplicate check and for the new
            // node.
            const uint32_t hash = Traits::Hash(key);
            // A key that is already present keeps its old value; Insert never overwrites.
            if (FindNode(key, hash))
                return ERROR_ALREADY_EXISTS;
            Append(key, value, hash);
            return ERROR_SUCCESS;
        }
        catch (...)
        {
            return CurrentExceptionResult().code;
        }
    }

    V* Find(const K& key) noexcept override
    {
        Node* node = FindNode(key, Traits::Hash(key));
        return node ? &node->value : nullptr;
    }

    const V* Find(const K& key) const noexcept override
    {
        const Node* node = FindNode(key, Traits::Hash(key));
        return node ? &node->value : nullptr;
    }

    uint32_t Get(const K& key, V& destination) const noexcept override
    {
        const Node* node = FindNode(key, Traits::Hash(key));
        if (!node)
            return ERROR_NOT_FOUND;
        try
        {
            destination = node->value;
        }
        catch (...)
        {
            return CurrentExceptionResult().code;
        }
        return ERROR_SUCCESS;
    }

    // The enumerator must come from this map's GetEnum; one standing past the end, or on
    // another map, changes nothing.
    uint32_t Remove(IEnum<K, V>& position) noexcept override
    {
        // The static_cast assumes the enumerator is this module's Enum; the list check then
        // rejects one that belongs to another map.
        map_detail::Position& at = static_cast<Enum<K, V>&>(position).position;
        if (at.list != &nodes || !at.HasMore())
            return ERROR_NOT_FOUND;
        Node* node = static_cast<Node*>(at.current);
        // The enumerator moves on before Destroy frees the node, so it stays usable on the
        // following entry.
        at.Next();
        Destroy(node);
        return ERROR_SUCCESS;
    }

    uint32_t Remove(const K& key) noexcept override
    {
        Node* node = FindNode(key, Traits::Hash(key));
        if (!node)
            return ERROR_NOT_FOUND;
        Destroy(node);
        return ERROR_SUCCESS;
    }

    IConstEnum<K, V>* GetConstEnum() const noexcept override
    {
        return new (std::nothrow) ConstEnum<K, V>(const_cast<Link*>(&nodes));
    }

    IEnum<K, V>* GetEnum() noexcept override { return new (std::nothrow) Enum<K, V>(&nodes); }

    void Clear() noexcept override
    {
        for (Link* link = nodes.next; link != &nodes;)
        {
            Link* next = link->next;
            delete static_cast<Node*>(link);
            link = next;
        }
        nodes = {&nodes, &nodes};
        // The bucket vector keeps its size, so a cleared map refills without rehashing until it
        // grows past that size again.
        for (Node*& head : buckets)
            head = nullptr;
        count = 0;
    }

    uint32_t Count() const noexcept override { return count; }

private:
    // The first table size, used by the first insertion.
    static constexpr size_t kFirstBuckets = 8;

    // Into this map, which is this module's own.
    void AppendAll(const IMap<K, V>& other)
    {
        SlotEnumerator<IConstEnum<K, V>> it(ThroughSlots(other).GetConstEnum());
        for (; it->HasMore(); it->Next())
        {
            const K& key = *it->Key();
            const uint32_t hash = Traits::Hash(key);
            // Keys that repeat in the source are copied only once, with the first value met.
            if (!FindNode(key, hash))
                Append(key, *it->Value(), hash);
        }
    }

    static void AssignThroughSlots(IMap<K, V>& target, const IMap<K, V>& other)
    {
        target.Clear();
        SlotEnumerator<IConstEnum<K, V>> it(ThroughSlots(other).GetConstEnum());
        for (; it->HasMore(); it->Next())
        {
            // Insert may also answer ERROR_ALREADY_EXISTS for a repeated source key; only
            // out-of-memory becomes an exception.
            if (target.Insert(*it->Key(), *it->Value()) == ERROR_NOT_ENOUGH_MEMORY)
                throw std::bad_alloc();
        }
    }

    Node* FindNode(const K& key, uint32_t hash) const
    {
        // A map that never had an insertion has no buckets, and the modulo below would divide by
        // zero.
        if (buckets.empty())
            return nullptr;
        for (Node* node = buckets[hash % buckets.size()]; node; node = node->bucketNext)
        {
            // Equal is called only when the full hashes match.
            if (node->hash == hash && Traits::Equal(node->key, key))
                return node;
        }
        return nullptr;
    }

    // Appends at the end of the iteration order; grows the table past one node per bucket.
    // Whatever throws, throws before the map changes.
    void Append(const K& key, const V& value, uint32_t hash)
    {
        // For example, an empty map makes 8 buckets on its first insert, and inserting the 9th
        // node into 8 buckets rehashes into 16.
        if (count + 1 > buckets.size())
            Rehash(buckets.empty() ? kFirstBuckets : buckets.size() * 2);
        // The node is allocated after any rehash, so a throw leaves the same entries in place and
        // only the bucket table may have grown.
        Node* node = new Node(key, value, hash);
        Node*& head = buckets[node->hash % buckets.size()];
        node->bucketNext = head;
        head = node;
        node->prev = nodes.prev;
        node->next = &nodes;
        nodes.prev->next = node;
        nodes.prev = node;
        ++count;
    }

    void Destroy(Node* node)
    {
        // Walks the chain through pointer-to-pointer so the head and inner links are unlinked the
        // same way.
        for (Node** slot = &buckets[node->hash % buckets.size()]; *slot; slot = &(*slot)->bucketNext)
        {
            if (*slot == node)
            {
                *slot = node->bucketNext;
                break;
            }
        }
        node->prev->next = node->next;
        node->next->prev = node->prev;
        delete node;
        --count;
    }

    void Rehash(size_t bucketCount)
    {
        // The new table is built beside the old one; if its allocation throws, the old buckets are
        // still intact.
        std::vector<Node*> grown(bucketCount, nullptr);
        for (Link* link = nodes.next; link != &nodes; link = link->next)
        {
            Node* node = static_cast<Node*>(link);
            Node*& head = grown[node->hash % bucketCount];
            node->bucketNext = head;
            head = node;
        }
        // The swap leaves the old table in grown, and it is freed when the function returns.
        buckets.swap(grown);
    }

    map_detail::Link nodes{&nodes, &nodes};
    std::vector<Node*> buckets;
    uint32_t count = 0;
};

} // namespace qv
