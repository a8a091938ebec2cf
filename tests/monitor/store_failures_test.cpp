// The settings store failing one call: what the monitor had stored survives, a detection it took
// is stored by the next save that works, and a readable value is not taken for a missing one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_simulation/host_faults.h"
#include "malware_monitor/testing/threat_builders.h"
#include "monitor_harness.h"

namespace monitor_testing {
namespace {

using testing_records::MakeOnAccessThreat;

constexpr const wchar_t* kSaveScope = L"MalwareMonitorAL::SaveSettings";

class StoreFailure : public MonitorTest
{
protected:
    void TearDown() override
    {
        host.AttachFaults(nullptr);
        MonitorTest::TearDown();
    }

    void Fail(HostCallId call, int occurrence, FaultMode mode)
    {
        faults = std::make_unique<HostFaults>(FaultPlan{PlannedFault{call, occurrence, mode, 0, 0}});
        host.AttachFaults(faults.get());
    }

    bool Deliver(const wchar_t* object)
    {
        return host.onAccess.DeliverVirusFound(MakeOnAccessThreat({object, L"Trojan.X"}));
    }

    std::unique_ptr<HostFaults> faults;
};

struct FailedSave
{
    const char* name;
    HostCallId call;
    FaultMode mode;
};

class FailedSaveOfADetection : public StoreFailure, public ::testing::WithParamInterface<FailedSave>
{
};

TEST_P(FailedSaveOfADetection, IsSaidAndTheDetectionIsStoredByTheNextSaveThatWorks)
{
    SeedEnabled(true);
    InitAndStart();
    Fail(GetParam().call, 1, GetParam().mode);
    ASSERT_TRUE(Deliver(L"C:\\a.exe"));
    ASSERT_EQ(faults->Injections().size(), 1u);
    EXPECT_FALSE(IsStored(host, L"C:\\a.exe"));
    bool said = false;
    for (const LogLine& line : recorder.Lines())
        said = said || (line.level == LogLevel::Error && line.scope == kSaveScope);
    EXPECT_TRUE(said) << "no Error line said that the detection was not saved";

    // The scanner reports it again while the store works: now it is stored.
    ASSERT_TRUE(Deliver(L"C:\\a.exe"));
    EXPECT_TRUE(IsStored(host, L"C:\\a.exe"));
}

INSTANTIATE_TEST_SUITE_P(Calls, FailedSaveOfADetection,
                         ::testing::Values(FailedSave{"NoWriter", HostCallId::SettingsCreateWriter, FaultMode::Null},
                                           FailedSave{"WriteRefused", HostCallId::AccessorWriteJson, FaultMode::False},
                                           FailedSave{"WriteErrorsCounted", HostCallId::AccessorErrorCount,
                                                      FaultMode::Error},
                                           FailedSave{"CommitRefused", HostCallId::SettingsCommit, FaultMode::False}),
                         [](const auto& info) { return std::string(info.param.name); });

class UnreadListAtInit : public StoreFailure, public ::testing::WithParamInterface<FaultMode>
{
};

// Whether the read failed, answered nothing, or answered a value it did not fill in.
TEST_P(UnreadListAtInit, IsKeptByTheFirstSave)
{
    SeedEnabled(true);
    SeedList({{L"C:\\stored.exe", L"Trojan.Old"}});
    Fail(HostCallId::AccessorReadJson, 1, GetParam()); // Init's read of "/Status"
    InitAndStart();
    ASSERT_TRUE(Deliver(L"C:\\new.exe"));
    EXPECT_TRUE(IsStored(host, L"C:\\stored.exe")) << "the first save wrote over the list it could not read";
    EXPECT_TRUE(IsStored(host, L"C:\\new.exe"));
}

INSTANTIATE_TEST_SUITE_P(Modes, UnreadListAtInit,
                         ::testing::Values(FaultMode::False, FaultMode::Null, FaultMode::Untouched),
                         [](const auto& info) { return std::string(FaultModeName(info.param)); });

TEST_F(StoreFailure, AStateThatReadsAsJsonWhenReadBoolFailsIsTaken)
{
    SeedEnabled(true);
    Fail(HostCallId::AccessorReadBool, 1, FaultMode::False);
    InitAndStart();
    bool enabled = false;
    ASSERT_EQ(monitor->IsEnabled(&enabled), 0u);
    EXPECT_TRUE(enabled);
}

} // namespace
} // namespace monitor_testing
