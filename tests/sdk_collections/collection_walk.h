/*
 * Copies a map or list into a std::vector using only its const enumerator slots, so tests can
 * compare contents whatever the layout. The enumerator is released once the walk ends.
 */
#pragma once
// Walks a collection as a plug-in would: only through its slots.
#include <utility>
#include <vector>

#include "sdk/qv_list_interfaces.h"
#include "sdk/qv_map_interfaces.h"

namespace sdk_collections_test {

template <typename K, typename V>
std::vector<std::pair<K, V>> Walk(const qv::IMap<K, V>& map)
{
    std::vector<std::pair<K, V>> seen;
    qv::IConstEnum<K, V>* it = map.GetConstEnum();
    // Key and value are copied out in the enumerator's order, which is the collection's own order.
    for (; it->HasMore(); it->Next())
        seen.emplace_back(*it->Key(), *it->Value());
    // Each GetConstEnum must be paired with a Release; the foreign-collection tests count this.
    it->Release();
    return seen;
}

template <typename T>
std::vector<T> Walk(const qv::IList<T>& list)
{
    std::vector<T> seen;
    qv::IConstListEnum<T>* it = list.GetConstEnum();
    for (; it->HasMore(); it->Next())
        seen.push_back(*it->Value());
    it->Release();
    return seen;
}

} // namespace sdk_collections_test
