/*
 * Checks what SendSettingChangedEvent hands to a telemetry sink. It sends one filtered
 * notification: a filter key with five members, a filter value with the new setting as "on" or
 * "off", extra data with the old setting, and a fixed duration. A FakeTelemetry sink records each
 * notification and answers with a status the test may set. The function returns that status
 * unchanged, gives 87 for a null sink, and logs a Warning with the call and code when the sink
 * refuses, while a log binding is held.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_simulation/fake_telemetry.h"
#include "logging/log_handle.h"
#include "logging/testing/log_recorder.h"
#include "telemetry/setting_changed_event.h"

namespace {

using Telemetry::FilteredNotification;

// One case: the new value, a pointer to the old value (null means there is none), and the texts
// expected for each.
struct EventCase
{
    bool newValue;
    const bool* oldValue;
    const char* newText;
    const char* oldText;
};

// Named constants give the cases old-value pointers that stay valid for the whole test run.
const bool kOn = true;
const bool kOff = false;

class SettingChangedEvent : public ::testing::TestWithParam<EventCase> {};

TEST_P(SettingChangedEvent, CarriesTheValuesAndTheFixedMembers)
{
    FakeTelemetry sink;
    ASSERT_EQ(SendSettingChangedEvent(&sink, qv::WString(L"FileScan"), qv::WString(L"MalwareMonitor"),
                                      GetParam().newValue, GetParam().oldValue),
              0u);
    const std::vector<FilteredNotification> sent = sink.Notifications();
    ASSERT_EQ(sent.size(), 1u);
    const FilteredNotification& event = sent[0];

    ASSERT_TRUE(event.filterKey.isObject());
    // Exactly five members: nothing beyond the name, the version and the three setting members may
    // be added.
    EXPECT_EQ(event.filterKey.size(), 5u);
    EXPECT_EQ(event.filterKey["event_name"], Json::Value("m_setting_changed"));
    // The version must be sent as the text "2.0", not as a number.
    ASSERT_TRUE(event.filterKey["event_version"].isString());
    EXPECT_EQ(event.filterKey["event_version"].asString(), "2.0");
    EXPECT_EQ(event.filterKey["feature"], Json::Value("FileScan"));
    EXPECT_EQ(event.filterKey["subfeature"], Json::Value("MalwareMonitor"));
    // The setting name is fixed; no argument of the call chooses it.
    EXPECT_EQ(event.filterKey["setting_name"], Json::Value("Enabled"));

    ASSERT_TRUE(event.filterValue.isObject());
    EXPECT_EQ(event.filterValue.size(), 1u);
    EXPECT_EQ(event.filterValue["new_value"], Json::Value(GetParam().newText));

    ASSERT_TRUE(event.extraData.isObject());
    EXPECT_EQ(event.extraData.size(), 1u);
    // A null old value is sent as "<N/A>", not as "off" and not left out.
    EXPECT_EQ(event.extraData["old_value"], Json::Value(GetParam().oldText));

    EXPECT_EQ(event.duration, int64_t{2592000});
}

// Covers a missing old value with each new value, a change in each direction, and an unchanged
// value.
INSTANTIATE_TEST_SUITE_P(Cases, SettingChangedEvent,
                         ::testing::Values(EventCase{true, nullptr, "on", "<N/A>"},
                                           EventCase{false, nullptr, "off", "<N/A>"},
                                           EventCase{false, &kOn, "off", "on"},
                                           EventCase{true, &kOff, "on", "off"},
                                           EventCase{true, &kOn, "on", "on"}));

TEST(SettingChangedEventSink, NullSinkIsAnInvalidParameter)
{
    // A null sink gives 87, the Win32 ERROR_INVALID_PARAMETER code, and no notification is
    // attempted.
    EXPECT_EQ(SendSettingChangedEvent(nullptr, qv::WString(L"FileScan"), qv::WString(L"MalwareMonitor"), true, &kOn),
              87u);
}

TEST(SettingChangedEventSink, AnswersThePluginStatus)
{
    FakeTelemetry sink;
    // The fake sink answers 1234; the event is still recorded once, and that status is passed back
    // unchanged.
    sink.SetResult(1234);
    EXPECT_EQ(SendSettingChangedEvent(&sink, qv::WString(L"FileScan"), qv::WString(L"MalwareMonitor"), true, nullptr),
              1234u);
    EXPECT_EQ(sink.Notifications().size(), 1u);
}

TEST(SettingChangedEventSink, NamesAreSentAsUtf8)
{
    FakeTelemetry sink;
    // The feature name holds U+00E4, whose UTF-8 form is the two bytes C3 A4; the subfeature is an
    // empty qv::WString.
    SendSettingChangedEvent(&sink, qv::WString(L"Fe\u00e4ture"), qv::WString(), true, nullptr);
    const std::vector<FilteredNotification> sent = sink.Notifications();
    ASSERT_EQ(sent.size(), 1u);
    const Json::Value& key = sent[0].filterKey;
    EXPECT_EQ(key["feature"].asString(), "Fe\xC3\xA4ture");
    ASSERT_TRUE(key["subfeature"].isString());
    // An empty name is sent as an empty string member, not as null and not left out.
    EXPECT_EQ(key["subfeature"].asString(), "");
}

} // namespace

namespace {

// The sink refusing the event is reported: the product's count of the setting misses it.
TEST(SettingChangedEventRefused, IsAWarningNamingTheCallAndTheCode)
{
    LogRecorder recorder;
    ASSERT_TRUE(recorder.Loaded());
    LogHandle binding;
    // Without a held binding the module writes no log lines, so the Warning could not be seen.
    binding.Acquire();
    // Drops lines written while loading and binding, so only the send is checked.
    recorder.Clear();
    FakeTelemetry sink;
    sink.SetResult(1359);
    EXPECT_EQ(SendSettingChangedEvent(&sink, qv::WString(L"FileScan"), qv::WString(L"MalwareMonitor"), true, nullptr),
              1359u);
    // The Warning names the function as its scope and the failed call with the sink's code in its
    // text.
    EXPECT_TRUE(recorder.Contains(LogLevel::Warning, L"Telemetry::SendSettingChangedEvent",
                                  L"SendFilteredNotification failed [err = 1359]"));
    binding.Release();
}

} // namespace
