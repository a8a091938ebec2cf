// The checks a faulty run is held to, fed step by step: nothing stored is lost but by a finished
// scan, and a detection the module took is stored, or said to be unsaved and stored by the next
// successful save.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "day_invariants.h"

namespace {

// Stored items are written as an object path followed by the threat in brackets; kOld is stored
// before the first step in every case.
const std::string kOld = "<data>\\files\\old.exe [trojan.a]";
const std::string kNew = "<data>\\files\\new.exe [trojan.b]";

// Facts of a plain step after which the stored document holds stored; every other field keeps its
// default.
StepFacts Step(int number, std::set<std::string> stored)
{
    StepFacts facts;
    facts.number = number;
    facts.action = "step";
    facts.stored = std::move(stored);
    return facts;
}

// An on-access detection of kNew that reached the module; stored says whether the document holds
// it afterwards.
StepFacts Detection(int number, std::set<std::string> stored)
{
    StepFacts facts = Step(number, std::move(stored));
    facts.action = "on_access";
    facts.detected = kNew;
    facts.reachedModule = true;
    return facts;
}

// A full scan that refreshes the list, with found as the items the scan reported.
StepFacts Scan(int number, std::set<std::string> stored, std::set<std::string> found)
{
    StepFacts facts = Step(number, std::move(stored));
    facts.action = "full_scan";
    facts.refresh = true;
    facts.results = std::move(found);
    return facts;
}

// Takes the facts by value and returns the changed copy, so a builder can be adjusted inline
// inside the table.
template <typename Change>
StepFacts With(StepFacts facts, Change change)
{
    change(facts);
    return facts;
}

struct DayCase
{
    const char* name;
    std::vector<StepFacts> steps;
    std::vector<std::string> violations; // texts each violation holds, in order; none: all hold
};

// Without faults, the detection at step 1 was listed.
DayOutcome Baseline()
{
    DayOutcome outcome;
    // DetectionNotListedWithoutFaults detects an object this list does not hold, and that case
    // expects no violation.
    outcome.steps.push_back(StepOutcome{"on_access", {}, {kOld, kNew}});
    outcome.steps.push_back(StepOutcome{"step", {}, {kOld, kNew}});
    outcome.steps.push_back(StepOutcome{"step", {}, {kOld, kNew}});
    return outcome;
}

// storeFailed marks a failed store with no Error line, storeFailedAndSaid adds the line, and
// committed sets committed to 1, the step the cases treat as a successful save.
const auto storeFailed = [](StepFacts& f) { f.storeFailed = true; };
const auto storeFailedAndSaid = [](StepFacts& f) {
    f.storeFailed = true;
    f.errorLogged = true;
};
const auto committed = [](StepFacts& f) { f.committed = 1; };

// Each case gives its steps and the fragments its violations must contain, in order. For example,
// in DetectionReportedAndStoredLater step 1 fails to store kNew but says so, step 2 still lacks
// it, and step 3 commits with kNew present, so nothing is violated. In the next case the commit at
// step 2 lacks kNew, and its one violation names step 2. A scan may drop kOld only when its
// results do not include it, as ItemDroppedByAScanThatDidNotFindIt and ItemLostByAScanThatFoundIt
// show.
const DayCase kDays[] = {
    {"DetectionStored", {Detection(1, {kOld, kNew})}, {}},
    {"DetectionNotStoredWhileTheStoreWorked",
     {Detection(1, {kOld})},
     {"step 1 (on_access): the detection " + kNew + " was taken while the store worked"}},
    {"DetectionNotStoredSilently",
     {With(Detection(1, {kOld}), storeFailed)},
     {"no Error line said it could not be saved"}},
    {"DetectionReportedAndStoredLater",
     {With(Detection(1, {kOld}), storeFailedAndSaid), Step(2, {kOld}), With(Step(3, {kOld, kNew}), committed)},
     {}},
    {"DetectionReportedButMissedByTheNextSave",
     {With(Detection(1, {kOld}), storeFailedAndSaid), With(Step(2, {kOld}), committed)},
     {"step 2 (step): the unsaved detection " + kNew + " was not stored by the next successful save"}},
    {"DetectionThatNeverReachedTheModule",
     {With(Detection(1, {kOld}), [](StepFacts& f) { f.reachedModule = false; })},
     {}},
    {"DetectionNotListedWithoutFaults",
     {With(Detection(1, {kOld}), [](StepFacts& f) { f.detected = "filtered"; })},
     {}},
    {"ItemLostOutsideAScan",
     {Step(1, {kOld, kNew}), Step(2, {kNew})},
     {"step 2 (step): the stored document lost " + kOld}},
    {"ItemDroppedByAScanThatDidNotFindIt", {Step(1, {kOld, kNew}), Scan(2, {kNew}, {kNew})}, {}},
    {"ItemLostByAScanThatFoundIt",
     {Step(1, {kOld, kNew}), Scan(2, {kNew}, {kOld, kNew})},
     {"step 2 (full_scan): the stored document lost " + kOld}},
    {"DropOfAScanStoredByALaterSave", {Step(1, {kOld, kNew}), Scan(2, {kOld, kNew}, {kNew}), Step(3, {kNew})}, {}},
    {"ItemFoundByTheLastScanLostLater",
     {Step(1, {kOld, kNew}), Scan(2, {kOld, kNew}, {kNew}), Scan(3, {kOld, kNew}, {kOld, kNew}), Step(4, {kNew})},
     {"step 4 (step): the stored document lost " + kOld}},
    {"DetectionHeldBackByARunningRecheckSurvivesIt",
     {With(Step(1, {kOld}), [](StepFacts& f) { f.action = "recheck_running"; }), Detection(2, {kOld, kNew}),
      Scan(3, {kOld, kNew}, {kOld}), Step(4, {kOld})},
     {"step 4 (step): the stored document lost " + kNew}},
    {"UnsavedDetectionDroppedByAScan",
     {With(Detection(1, {kOld}), storeFailedAndSaid), With(Scan(2, {kOld}, {kOld}), committed)},
     {}},
    {"DocumentTheModuleCannotRead",
     {With(Step(1, {kOld}), [](StepFacts& f) { f.unreadable = "it does not parse as a status"; })},
     {"step 1 (step): the stored document is not one the module reads back: it does not parse"}},
};

class DayInvariantsTest : public ::testing::TestWithParam<DayCase>
{
};

// Starts from a document holding only kOld and feeds each step in turn, then checks the count
// exactly and each violation by substring, in order.
TEST_P(DayInvariantsTest, HoldOrSayWhichBrokeWhere)
{
    const DayOutcome baseline = Baseline();
    DayInvariants invariants(&baseline);
    invariants.Begin({kOld});
    for (const StepFacts& step : GetParam().steps)
        invariants.AfterStep(step);
    const std::vector<std::string>& found = invariants.Violations();
    // On a count mismatch the first violation found is printed to show what fired.
    ASSERT_EQ(found.size(), GetParam().violations.size()) << (found.empty() ? "" : found.front());
    for (size_t i = 0; i < found.size(); ++i)
        EXPECT_NE(found[i].find(GetParam().violations[i]), std::string::npos) << found[i];
}

// Case names become test names, so they must be unique and made only of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Days, DayInvariantsTest, ::testing::ValuesIn(kDays),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
