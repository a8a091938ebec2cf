/*
 * Checks qv::List through the qv::IList and qv::IListEnum interfaces: access to the ends of empty
 * and filled lists, pushes at both ends, removal through an enumerator, clearing, destruction and
 * copies. Walk turns a list into a vector in enumeration order, so whole contents can be compared
 * at once. TrackedValue::Alive counts live values, which shows whether removed, cleared or
 * destroyed elements were really freed. The tests expect 0 on success and 1168 whenever there is
 * no element to act on.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sdk/qv_list.h"
#include "sdk_collections/collection_walk.h"
#include "sdk_collections/tracked_value.h"

namespace {

using sdk_collections_test::TrackedValue;
using sdk_collections_test::Walk;
using Int64List = qv::List<int64_t>;

TEST(QvList, EmptyListReportsNotFoundAndNullEnds)
{
    Int64List list;
    qv::IList<int64_t>& view = list;
    const qv::IList<int64_t>& constView = list;
    // out starts at 77 so the test can see that a failed GetFront or GetBack leaves the
    // destination unchanged.
    int64_t out = 77;
    EXPECT_EQ(view.GetFront(out), 1168u);
    EXPECT_EQ(view.GetBack(out), 1168u);
    EXPECT_EQ(out, 77);
    EXPECT_EQ(view.Front(), nullptr);
    EXPECT_EQ(view.Back(), nullptr);
    EXPECT_EQ(constView.Front(), nullptr);
    EXPECT_EQ(constView.Back(), nullptr);
    EXPECT_EQ(view.Count(), 0);
    EXPECT_TRUE(Walk(view).empty());
}

TEST(QvList, PushesAtBothEndsKeepOrder)
{
    Int64List list;
    qv::IList<int64_t>& view = list;
    EXPECT_EQ(view.PushBack(2), 0u);
    EXPECT_EQ(view.PushBack(3), 0u);
    EXPECT_EQ(view.PushFront(1), 0u);
    // A value outside the 32-bit range checks that pushes keep all 64 bits of the element.
    EXPECT_EQ(view.PushFront(-5000000000LL), 0u);
    EXPECT_EQ(Walk(view), (std::vector<int64_t>{-5000000000LL, 1, 2, 3}));
    EXPECT_EQ(view.Count(), 4);

    int64_t out = 0;
    EXPECT_EQ(view.GetFront(out), 0u);
    EXPECT_EQ(out, -5000000000LL);
    EXPECT_EQ(view.GetBack(out), 0u);
    EXPECT_EQ(out, 3);
    *view.Back() = 30;
    const qv::IList<int64_t>& constView = list;
    // Back returns a pointer into the stored element, so the write made through the mutable view
    // is read back through the const one.
    EXPECT_EQ(*constView.Back(), 30);
    EXPECT_EQ(*constView.Front(), -5000000000LL);
}

TEST(QvList, RemoveThroughEnumeratorMovesItToTheNextElement)
{
    qv::List<TrackedValue> list;
    for (int v = 0; v < 8; ++v)
        list.PushBack(TrackedValue(v));
    qv::IList<TrackedValue>& view = list;

    qv::IListEnum<TrackedValue>* it = view.GetEnum();
    while (it->HasMore())
    {
        // Remove through the enumerator frees the current element and moves the enumerator to the
        // next one, so only the odd branch calls Next. With values 0 to 7, the loop removes 0, 2,
        // 4 and 6 and steps past 1, 3, 5 and 7.
        if (it->Value()->value % 2 == 0)
            EXPECT_EQ(view.Remove(*it), 0u);
        else
            it->Next();
    }
    // Once the enumerator is past the end there is no current element, so Remove returns 1168 and
    // leaves the list as it is.
    EXPECT_EQ(view.Remove(*it), 1168u) << "past the end";
    EXPECT_EQ(view.Count(), 4);
    EXPECT_EQ(TrackedValue::Alive(), 4);

    std::vector<int> left;
    for (it->Reset(); it->HasMore(); it->Next())
        left.push_back(it->Value()->value);
    EXPECT_EQ(left, (std::vector<int>{1, 3, 5, 7}));
    EXPECT_EQ(view.Front()->value, 1);
    EXPECT_EQ(view.Back()->value, 7);

    // There is no Next here, because each Remove already advances the enumerator; the loop empties
    // the list from front to back.
    for (it->Reset(); it->HasMore();)
        ASSERT_EQ(view.Remove(*it), 0u);
    it->Release();
    EXPECT_EQ(view.Count(), 0);
    EXPECT_EQ(view.Front(), nullptr);
    EXPECT_EQ(TrackedValue::Alive(), 0);
    EXPECT_EQ(view.PushFront(TrackedValue(9)), 0u);
    EXPECT_EQ(view.Back()->value, 9);
}

TEST(QvList, EnumeratorOfAnotherListRemovesNothing)
{
    Int64List mine, other;
    mine.PushBack(1);
    other.PushBack(1);
    qv::IListEnum<int64_t>* foreign = other.GetEnum();
    // Remove acts only on an enumerator of the same list. One taken from another list gives 1168
    // and changes neither list, even though both hold an equal value.
    EXPECT_EQ(mine.Remove(*foreign), 1168u);
    EXPECT_EQ(mine.Count(), 1);
    EXPECT_EQ(other.Count(), 1);
    foreign->Release();
}

TEST(QvList, ClearAndDestructionFreeEveryElement)
{
    {
        qv::List<TrackedValue> list;
        list.Clear();
        for (int v = 0; v < 5; ++v)
            list.PushFront(TrackedValue(v));
        list.Clear();
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(TrackedValue::Alive(), 0);
        for (int v = 0; v < 5; ++v)
            list.PushBack(TrackedValue(v));
    }
    // Leaving the scope destroys the list with five elements still in it; Alive back at zero shows
    // that the destructor frees them.
    EXPECT_EQ(TrackedValue::Alive(), 0);
}

TEST(QvList, CopiesAreDeep)
{
    Int64List original;
    original.PushBack(1);
    original.PushBack(2);
    Int64List copy(original);
    *copy.Front() = 10;
    copy.PushBack(3);
    EXPECT_EQ(Walk(original), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(Walk(copy), (std::vector<int64_t>{10, 2, 3}));

    original = copy;
    EXPECT_EQ(Walk(original), (std::vector<int64_t>{10, 2, 3}));
    copy.Clear();
    EXPECT_EQ(original.Count(), 3);
}

} // namespace
