/*
 * Tests of ServPlugin<T> against FakeComponentManager. A holder queries the manager by name and
 * interface id and keeps the plug-in it is granted. It gives that plug-in back once: on Release,
 * on destruction, before asking again, or when it is handed a null manager. A failed query leaves
 * the holder empty and releases nothing, even when the manager wrote a pointer anyway. The log
 * tests pin the exact error and warning lines through the recording log.dll.
 */
#include <gtest/gtest.h>

#include <string>

#include "host_simulation/fake_component_manager.h"
#include "host_simulation/fake_settings_store.h"
#include "host_simulation/fake_telemetry.h"
#include "logging/log_handle.h"
#include "logging/testing/log_recorder.h"
#include "module/host/icv_settings.h"
#include "module/host/itelemetry.h"
#include "module/serv_plugin.h"

namespace {

constexpr const wchar_t* kName = L"CVSettings";

class ServPluginTest : public ::testing::Test
{
protected:
    // The settings store is registered under kName as an ICVSettings, so queries for that id
    // succeed.
    ServPluginTest() { manager.Add<ICVSettings>(kName, &settings); }

    FakeSettingsStore settings;
    FakeComponentManager manager;
};

TEST_F(ServPluginTest, ObtainedPluginIsReleasedExactlyOnce)
{
    ServPlugin<ICVSettings> holder(kName);
    EXPECT_EQ(holder.GetPlugin(&manager), &settings);
    EXPECT_EQ(holder.Get(), &settings);
    // The second Release finds nothing held, so the manager sees one release only.
    holder.Release();
    holder.Release();
    EXPECT_EQ(holder.Get(), nullptr);
    EXPECT_EQ(manager.Releases(kName), 1);
    EXPECT_STREQ(holder.Name().c_str(), kName);
}

TEST_F(ServPluginTest, DestructionReleasesWhatIsHeld)
{
    {
        ServPlugin<ICVSettings> holder(kName);
        ASSERT_NE(holder.GetPlugin(&manager), nullptr);
        EXPECT_EQ(manager.Releases(kName), 0);
    }
    EXPECT_EQ(manager.Grants(kName), 1);
    EXPECT_EQ(manager.Releases(kName), 1);
}

TEST_F(ServPluginTest, AskingAgainGivesBackTheFirstPlugin)
{
    {
        ServPlugin<ICVSettings> holder(kName);
        ASSERT_NE(holder.GetPlugin(&manager), nullptr);
        // Asking again gives back the first plug-in before querying once more: 2 grants and 1
        // release inside the scope, and the second is released on destruction.
        ASSERT_NE(holder.GetPlugin(&manager), nullptr);
        EXPECT_EQ(manager.Grants(kName), 2);
        EXPECT_EQ(manager.Releases(kName), 1);
    }
    EXPECT_EQ(manager.Outstanding(), 0);
}

TEST_F(ServPluginTest, FailedQueryLeadsToNoRelease)
{
    manager.SetMissing(kName, true);
    {
        ServPlugin<ICVSettings> holder(kName);
        EXPECT_EQ(holder.GetPlugin(&manager), nullptr);
        holder.Release();
    }
    EXPECT_EQ(manager.Queries(kName), 1);
    EXPECT_EQ(manager.Releases(kName), 0);
}

// The name exists but is registered under another interface id, so the holder gets null and gives
// nothing back.
TEST_F(ServPluginTest, PluginWithAnotherIdIsNotHandedOut)
{
    FakeTelemetry telemetry;
    manager.Add<Telemetry::ITelemetry>(L"Other", &telemetry);
    {
        ServPlugin<ICVSettings> holder(L"Other");
        EXPECT_EQ(holder.GetPlugin(&manager), nullptr);
    }
    EXPECT_EQ(manager.Queries(L"Other"), 1);
    EXPECT_EQ(manager.Releases(L"Other"), 0);
}

// A null manager still releases what was held before null is returned.
TEST_F(ServPluginTest, NullManagerGivesNullAfterReleasingWhatWasHeld)
{
    ServPlugin<ICVSettings> holder(kName);
    ASSERT_NE(holder.GetPlugin(&manager), nullptr);
    EXPECT_EQ(holder.GetPlugin(nullptr), nullptr);
    EXPECT_EQ(manager.Releases(kName), 1);
    EXPECT_EQ(manager.Outstanding(), 0);
}

// A manager that answers a failure yet has written through the address it was given.
class ScribblingManager final : public IComponentManager
{
public:
    uint32_t QueryPlugin(const wchar_t*, InterfaceId, void** plugin) override
    {
        *plugin = &leftover;
        return 5;
    }
    uint32_t ReleasePlugin(const wchar_t*) override
    {
        ++releases;
        return 0;
    }

    // Returned through the out-pointer while the query reports failure.
    int leftover = 0;
    int releases = 0;
};

TEST_F(ServPluginTest, FailedQueryHoldsNothingWhateverTheManagerStored)
{
    ScribblingManager scribbling;
    {
        ServPlugin<ICVSettings> holder(kName);
        ASSERT_NE(holder.GetPlugin(&manager), nullptr);
        // The earlier plug-in is released first; the failed query then leaves the holder empty,
        // with no pointer to the leftover.
        EXPECT_EQ(holder.GetPlugin(&scribbling), nullptr);
        EXPECT_EQ(holder.Get(), nullptr);
        EXPECT_FALSE(holder);
    }
    EXPECT_EQ(manager.Releases(kName), 1) << "the plug-in held before was not given back once";
    EXPECT_EQ(scribbling.releases, 0) << "a plug-in that was never granted was given back";
}

TEST_F(ServPluginTest, NullHostYieldsNoManager) { EXPECT_EQ(ComponentManagerOf(nullptr), nullptr); }

class ServPluginLog : public ServPluginTest
{
protected:
    // The recorder must be loaded; the LogHandle is acquired, then lines from setup are cleared so
    // each test sees only its own.
    void SetUp() override
    {
        ASSERT_TRUE(recorder.Loaded()) << "the recording log.dll is missing beside the test program";
        holder.Acquire();
        recorder.Clear();
    }

    LogRecorder recorder;
    LogHandle holder;
};

TEST_F(ServPluginLog, NullManagerIsAnError)
{
    ServPlugin<ICVSettings> holder(kName);
    holder.GetPlugin(nullptr);
    const std::vector<LogLine> lines = recorder.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogLevel::Error);
    // The scope carries the compiler's spelling of the template, struct keyword included.
    EXPECT_EQ(lines[0].scope, L"ServPlugin<struct ICVSettings>::GetPlugin");
    EXPECT_EQ(lines[0].text, L"Null component manager");
}

TEST_F(ServPluginLog, FailedQueryIsAWarningWithCodeAndName)
{
    manager.SetMissing(kName, true);
    ServPlugin<ICVSettings> holder(kName);
    holder.GetPlugin(&manager);
    // The warning carries the code the manager answered, here the code the fake returns for a
    // missing plug-in.
    EXPECT_TRUE(recorder.Contains(LogLevel::Warning, L"ServPlugin<struct ICVSettings>::GetPlugin",
                                  L"Error 1168 getting plugin \"CVSettings\""));

    ScribblingManager scribbling;
    recorder.Clear();
    holder.GetPlugin(&scribbling);
    EXPECT_TRUE(recorder.Contains(LogLevel::Warning, L"ServPlugin<struct ICVSettings>::GetPlugin",
                                  L"Error 5 getting plugin \"CVSettings\""));
}

TEST(TelemetryId, IsParsedFromItsText)
{
    // The interface id's four 32-bit parts, as the Id() function builds them from the interface's
    // text.
    EXPECT_EQ(Telemetry::ITelemetry::Id(), InterfaceId(0x8709E306, 0x83480276, 0xCDA84CEF, 0x872DA2C0));
}

} // namespace
