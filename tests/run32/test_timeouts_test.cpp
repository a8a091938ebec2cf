/*
 * Checks the timeout-scale helpers: how scale text is parsed, how a base wait is multiplied and
 * bounded, and that the scale in use follows QV_TEST_TIMEOUT_SCALE.
 */
#include <gtest/gtest.h>

#include "host_simulation/test_timeouts.h"

namespace {

struct ScaleTextCase
{
    const wchar_t* text;
    DWORD expected;
};

class TestTimeoutScaleText : public ::testing::TestWithParam<ScaleTextCase> {};

TEST_P(TestTimeoutScaleText, ParsesOnlyWholeNumbersInRange)
{
    EXPECT_EQ(ParseTestTimeoutScale(GetParam().text), GetParam().expected);
}

// Only whole numbers from 1 to 1000 are taken. Null, empty text, zero, a sign, stray characters
// and a value too large for a number all fall back to a scale of 1.
INSTANTIATE_TEST_SUITE_P(Cases, TestTimeoutScaleText,
                         ::testing::Values(ScaleTextCase{nullptr, 1}, ScaleTextCase{L"", 1},
                                           ScaleTextCase{L"20", 20}, ScaleTextCase{L"1000", 1000},
                                           ScaleTextCase{L"1001", 1}, ScaleTextCase{L"0", 1},
                                           ScaleTextCase{L"-5", 1}, ScaleTextCase{L"20x", 1},
                                           ScaleTextCase{L"x20", 1}, ScaleTextCase{L"99999999999999999999", 1}));

struct ScaleCase
{
    DWORD baseMs;
    DWORD scale;
    DWORD expected;
};

class TestTimeoutScaling : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(TestTimeoutScaling, MultipliesAndStaysBounded)
{
    EXPECT_EQ(ScaleTestTimeout(GetParam().baseMs, GetParam().scale), GetParam().expected);
}

// For example, 500 with scale 20 gives 10000. 0x7FFFFFFF times 2 is exactly INFINITE - 1, and
// 0x80000000 times 1000 overflows and is held at INFINITE - 1. Only a wait that is already
// INFINITE stays endless.
INSTANTIATE_TEST_SUITE_P(Cases, TestTimeoutScaling,
                         ::testing::Values(ScaleCase{500, 1, 500}, ScaleCase{500, 20, 10000},
                                           ScaleCase{0, 20, 0},
                                           // would reach INFINITE: a bounded wait must not become endless
                                           ScaleCase{0x7FFFFFFF, 2, INFINITE - 1},
                                           ScaleCase{0x80000000, 1000, INFINITE - 1},
                                           ScaleCase{INFINITE, 20, INFINITE}));

// The scale the waits use is the one the runner put in the environment.
TEST(TestTimeoutEnvironment, FollowsTheRunnersScale)
{
    wchar_t text[16] = {};
    // GetEnvironmentVariableW returns the length without the terminator when the value fits, 0
    // when the variable is missing, and the needed size when it does not fit.
    const DWORD length = ::GetEnvironmentVariableW(L"QV_TEST_TIMEOUT_SCALE", text, 16);
    // A value of 16 or more characters does not fit the buffer, so it is expected to yield scale
    // 1, like an unset variable whose empty text parses to 1.
    const DWORD expected = length < 16 ? ParseTestTimeoutScale(text) : 1;
    EXPECT_EQ(TestTimeoutScale(), expected);
    EXPECT_EQ(TestTimeoutMs(100), 100 * expected);
    // The product is widened to long long to match the type of the duration's count.
    EXPECT_EQ(TestTimeout(std::chrono::milliseconds(100)).count(), 100 * static_cast<long long>(expected));
}

} // namespace
