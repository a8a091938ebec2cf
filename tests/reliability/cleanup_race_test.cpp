// A few clean-ups through the real DLL while folders and files of the ETL tree keep being swapped
// for links to their namesakes outside: nothing outside may change.
#include <gtest/gtest.h>

#include <cstdio>

#include "cleanup_race.h"

namespace {

TEST(CleanUpRace, SwappedLinksNeverLeadTheCleanUpOutsideTheTree)
{
    const CleanUpRaceFigures figures = RunCleanUpRace(5);
    if (!figures.available)
        GTEST_SKIP() << "links are made on Wine's Linux side";
    std::printf("clean-ups %d, swaps %ld, outside touched %d, folders left %d\n", figures.cleanUps, figures.swaps,
                figures.outsideTouched, figures.foldersLeft);
    EXPECT_EQ(figures.cleanUps, 5);
    EXPECT_GT(figures.swaps, 0) << "nothing raced the clean-ups";
    EXPECT_EQ(figures.outsideTouched, 0);
}

} // namespace
