// What a sweep plays, from the census of one fault-free day: every site once at its first call
// in its first mode, or every call in every mode.
#include <gtest/gtest.h>

#include "sweep_census.h"

namespace {

// The fourth value of each site is the call number at which that site is first reached: site 0x20
// is first hit by Commit call 2, so its plan below is call 2.
SweepCensus TwoCommitsAndOneRegistryWrite()
{
    SweepCensus census;
    // Per-call counts are indexed by HostCallId, so the vector has to cover every id up to Count.
    census.calls.assign(static_cast<size_t>(HostCallId::Count), 0);
    census.calls[static_cast<size_t>(HostCallId::SettingsCommit)] = 2;
    census.calls[static_cast<size_t>(HostCallId::RegSetValueExW)] = 1;
    census.sites = {CensusSite{HostCallId::SettingsCommit, "qvmodule.dll+0x10", 1, 1},
                    CensusSite{HostCallId::SettingsCommit, "qvmodule.dll+0x20", 1, 2},
                    CensusSite{HostCallId::RegSetValueExW, "qvmodule.dll+0x30", 1, 1}};
    return census;
}

// Plans are compared as text, so a mismatch shows readable lines.
std::vector<std::string> Described(const std::vector<PlannedFault>& plans)
{
    std::vector<std::string> texts;
    for (const PlannedFault& fault : plans)
        texts.push_back(DescribeFault(fault));
    return texts;
}

// One plan per site at that site's first call: two Commit sites give calls 1 and 2, each in
// Commit's first mode (false), and RegSetValueExW gets error.
TEST(SweepPlans, EverySiteOnceAtItsFirstCallInItsFirstMode)
{
    EXPECT_EQ(Described(SweepPlans(TwoCommitsAndOneRegistryWrite(), SweepExtent::FirstModeAtEverySite, 50)),
              (std::vector<std::string>{"call 1 of CVSettings ICVSettings slot 3 (Commit): false",
                                        "call 2 of CVSettings ICVSettings slot 3 (Commit): false",
                                        "call 1 of RegSetValueExW (advapi32): error"}));
}

// Every call number from 1 to the census count, in every mode its kind can show, ordered by call
// and then by mode; 50 is the delay in ms, so 2 Commit calls × 2 modes + 1 × 2 gives 6 plans.
TEST(SweepPlans, EveryCallInEveryMode)
{
    EXPECT_EQ(Described(SweepPlans(TwoCommitsAndOneRegistryWrite(), SweepExtent::EveryCallEveryMode, 50)),
              (std::vector<std::string>{"call 1 of CVSettings ICVSettings slot 3 (Commit): false",
                                        "call 1 of CVSettings ICVSettings slot 3 (Commit): delay 50 ms",
                                        "call 2 of CVSettings ICVSettings slot 3 (Commit): false",
                                        "call 2 of CVSettings ICVSettings slot 3 (Commit): delay 50 ms",
                                        "call 1 of RegSetValueExW (advapi32): error",
                                        "call 1 of RegSetValueExW (advapi32): delay 50 ms"}));
}

} // namespace
