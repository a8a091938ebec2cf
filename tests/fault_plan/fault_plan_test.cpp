// Fault plans as the scenario file carries them: which call of which slot or import fails, and
// how; refused with a reason when an entry names no call the module makes or a mode the call
// cannot show.
#include <gtest/gtest.h>

#include <json/reader.h>

#include <memory>
#include <string>

#include "host_simulation/fault_plan.h"

namespace {

// Parsing failures are recorded with EXPECT rather than ASSERT, so the test carries on and the
// caller gets whatever value the reader left behind.
Json::Value Parse(const std::string& text)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
    return value;
}

// One accepted entry and the fields ParseFaultPlan must give it; entries without "occurrence",
// "code" or "ms" expect 1, 0 and 200, so those are the defaults the parser fills in.
struct GoodEntry
{
    const char* entry;
    HostCallId call;
    int occurrence;
    FaultMode mode;
    uint32_t code;
    uint32_t delayMs;
};

class FaultPlanEntry : public ::testing::TestWithParam<GoodEntry>
{
};

TEST_P(FaultPlanEntry, NamesTheCallOccurrenceAndMode)
{
    FaultPlan plan;
    std::string error;
    // The single entry is wrapped in brackets because the parser takes only an array at the top
    // level, as the NotAnArray refusal shows.
    ASSERT_TRUE(ParseFaultPlan(Parse(std::string("[") + GetParam().entry + "]"), plan, error)) << error;
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].call, GetParam().call);
    EXPECT_EQ(plan[0].occurrence, GetParam().occurrence);
    EXPECT_EQ(plan[0].mode, GetParam().mode);
    EXPECT_EQ(plan[0].code, GetParam().code);
    EXPECT_EQ(plan[0].delayMs, GetParam().delayMs);

    // What the sweep writes reads back the same.
    FaultPlan again;
    // Round trip through FaultPlanJson: call, occurrence and mode are compared field by field, and
    // DescribeFault compares the rest as text.
    ASSERT_TRUE(ParseFaultPlan(FaultPlanJson(plan), again, error)) << error;
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].call, plan[0].call);
    EXPECT_EQ(again[0].occurrence, plan[0].occurrence);
    EXPECT_EQ(again[0].mode, plan[0].mode);
    EXPECT_EQ(DescribeFault(again[0]), DescribeFault(plan[0]));
}

// "interface" chooses among interfaces that share a slot number: CVSettings slot 2 on
// ISettingsAccessor is AccessorRelease here, while slot 2 without it is refused in
// SlotOnTwoInterfaces; "ms": 30 overrides the 200 ms default delay.
INSTANTIATE_TEST_SUITE_P(
    Plans, FaultPlanEntry,
    ::testing::Values(
        GoodEntry{R"({"plugin": "CVSettings", "slot": 3, "occurrence": 2, "mode": "false"})",
                  HostCallId::SettingsCommit, 2, FaultMode::False, 0, 200},
        GoodEntry{
            R"({"plugin": "CVSettings", "interface": "ISettingsAccessor", "slot": 2, "mode": "error", "code": 31})",
            HostCallId::AccessorRelease, 1, FaultMode::Error, 31, 200},
        GoodEntry{
            R"({"plugin": "host", "interface": "IComponentManager", "slot": 0, "occurrence": 5, "mode": "untouched"})",
            HostCallId::ManagerQueryPlugin, 5, FaultMode::Untouched, 0, 200},
        GoodEntry{R"({"plugin": "FileScan.OnDemand", "slot": 4, "mode": "delay", "ms": 30})",
                  HostCallId::OnDemandCreateTask, 1, FaultMode::Delay, 0, 30},
        GoodEntry{R"({"import": "RegSetValueExW", "occurrence": 4, "mode": "error", "code": 5})",
                  HostCallId::RegSetValueExW, 4, FaultMode::Error, 5, 200},
        GoodEntry{R"({"import": "PathFileExistsW", "mode": "false"})", HostCallId::PathFileExistsW, 1, FaultMode::False,
                  0, 200}));

// name becomes the test's suffix, faults is the whole JSON text, and reason is a piece the error
// message must contain.
struct BadEntry
{
    const char* name;
    const char* faults;
    const char* reason;
};

class FaultPlanRefused : public ::testing::TestWithParam<BadEntry>
{
};

TEST_P(FaultPlanRefused, WithTheReasonAndTheEntry)
{
    FaultPlan plan;
    std::string error;
    // The text is parsed as given, with no wrapping, so a top-level shape that is not an array
    // reaches the parser too.
    EXPECT_FALSE(ParseFaultPlan(Parse(GetParam().faults), plan, error));
    // Only containment is checked, so the message may carry the entry's number and text around the
    // reason.
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

// SecondEntry shows that entries are numbered from 1 and each is checked on its own: the first is
// valid, so the error names fault 2.
INSTANTIATE_TEST_SUITE_P(
    Plans, FaultPlanRefused,
    ::testing::Values(
        BadEntry{"NotAnArray", R"({"plugin": "CVSettings"})", "faults: expected an array"},
        BadEntry{"NoCall", R"([{"mode": "error"}])", "fault 1: expected \"import\", or \"plugin\" and \"slot\""},
        BadEntry{"SlotNotCalled", R"([{"plugin": "CVSettings", "slot": 9, "mode": "false"}])",
                 "the module calls no slot 9 of \"CVSettings\""},
        BadEntry{"SlotOnTwoInterfaces", R"([{"plugin": "CVSettings", "slot": 2, "mode": "null"}])",
                 "serves slot 2 on several interfaces"},
        BadEntry{"ImportNotHooked", R"([{"import": "Sleep", "mode": "error"}])",
                 "no fault can be injected into the import \"Sleep\""},
        BadEntry{"ModeTheCallCannotShow", R"([{"plugin": "CVSettings", "slot": 3, "mode": "error"}])",
                 "Commit cannot show mode error"},
        BadEntry{"UnknownMode", R"([{"import": "DeleteFileW", "mode": "explode"}])", "\"mode\" must be one of"},
        BadEntry{"OccurrenceZero", R"([{"import": "DeleteFileW", "occurrence": 0, "mode": "error"}])",
                 "\"occurrence\" must be a whole number from 1"},
        BadEntry{"SecondEntry",
                 R"([{"import": "DeleteFileW", "mode": "error"}, {"import": "DeleteFileW", "mode": "null"}])",
                 "fault 2: DeleteFileW cannot show mode null"}),
    [](const auto& info) { return std::string(info.param.name); });

// The quick sweep picks each call's first mode, so no catalogue entry may start with Delay, and
// each must have a mode and a nonzero code.
TEST(HostCalls, CatalogueIsIndexedByItsIdsAndEveryCallCanFail)
{
    const std::vector<HostCallInfo>& calls = AllHostCalls();
    // One entry per HostCallId, stored at the id's own index, so the catalogue can be indexed by
    // id directly.
    ASSERT_EQ(calls.size(), static_cast<size_t>(HostCallId::Count));
    for (size_t i = 0; i < calls.size(); ++i)
    {
        EXPECT_EQ(calls[i].id, static_cast<HostCallId>(i)) << calls[i].name;
        ASSERT_FALSE(calls[i].modes.empty()) << calls[i].name;
        EXPECT_NE(calls[i].modes.front(), FaultMode::Delay)
            << calls[i].name << ": the quick sweep tries the first mode";
        EXPECT_NE(calls[i].code, 0u) << calls[i].name;
    }
}

} // namespace
