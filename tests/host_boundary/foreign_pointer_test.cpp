// QvDestroyObject with pointers that qvmodule.dll did not hand out: it must leave them alone
// without reading anything that is not its own, and without any harm to the objects it did make.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "logging/testing/log_recorder.h"
#include "module/iserv_plugin.h"
#include "module/testing/qv_module_library.h"

namespace {

constexpr const wchar_t* kMonitor = L"FileScan.MalwareMonitor";
constexpr const wchar_t* kAssistant = L"HalvexArkLoggingAssistant";

// An object as a host built by another compiler lays one out: a table of slots, and before the
// table a pointer to that compiler's own type record, which this compiler's type information
// is not.
struct ForeignTypeRecord
{
    uint32_t signature = 0;
    uint32_t offset = 0;
    uint32_t constructorOffset = 0;
    uint32_t typeDescriptor = 0x10;
};

bool g_foreignSlotCalled = false;
void ForeignSlot()
{
    g_foreignSlotCalled = true;
}

struct ForeignTable
{
    const ForeignTypeRecord* typeRecord;
    void (*slots[5])();
};

struct ForeignObject
{
    const void* table;
    uint32_t state;
};

const ForeignTypeRecord kForeignTypeRecord;
const ForeignTable kForeignTable = {&kForeignTypeRecord, {ForeignSlot, ForeignSlot, ForeignSlot, ForeignSlot, ForeignSlot}};

// Virtual memory released at the end of the test.
struct PageDeleter
{
    void operator()(void* page) const { ::VirtualFree(page, 0, MEM_RELEASE); }
};
using Page = std::unique_ptr<void, PageDeleter>;

class ForeignPointer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(recorder.Loaded()) << "the recording log.dll is missing beside the test program";
        ASSERT_TRUE(module.Loaded()) << "qvmodule.dll is missing beside the test program";
        void* object = nullptr;
        ASSERT_EQ(module.Create(kMonitor, IServPlugin::kId, &object), 0u);
        monitor = static_cast<IServPlugin*>(object);
        recorder.Clear();
    }

    void TearDown() override
    {
        if (monitor != nullptr)
            module.Destroy(kMonitor, monitor);
    }

    // Hands the pointer back under both names; the monitor made earlier must live on.
    void DestroyUnderEitherName(const void* pointer)
    {
        module.Destroy(kMonitor, const_cast<void*>(pointer));
        module.Destroy(kAssistant, const_cast<void*>(pointer));
        EXPECT_EQ(recorder.DeinitCount(), 0) << "the monitor was destroyed";
        EXPECT_EQ(monitor->Start(), 0u);
        EXPECT_TRUE(recorder.Contains(LogLevel::Debug, L"MalwareMonitorAL::Start", L"-> MalwareMonitorAL::Start()"));
        for (const LogLine& line : recorder.LinesFrom(module.Handle()))
            EXPECT_NE(line.level, LogLevel::Error) << testing::PrintToString(line.text);
    }

    LogRecorder recorder;
    QvModuleLibrary module;
    IServPlugin* monitor = nullptr;
};

TEST_F(ForeignPointer, HostObjectOfAnotherCompilerIsLeftAlone)
{
    ForeignObject host{&kForeignTable.slots[0], 0x600DF00D};
    DestroyUnderEitherName(&host);
    EXPECT_EQ(host.table, &kForeignTable.slots[0]);
    EXPECT_EQ(host.state, 0x600DF00Du);
    EXPECT_FALSE(g_foreignSlotCalled);
}

TEST_F(ForeignPointer, RandomWordsInReadableMemoryAreLeftAlone)
{
    std::vector<unsigned char> words(256, 0x5A);
    DestroyUnderEitherName(words.data() + 64);
    EXPECT_EQ(words, std::vector<unsigned char>(256, 0x5A));
}

TEST_F(ForeignPointer, ModuleDataThatIsNoObjectIsLeftAlone)
{
    // The monitor's own table of slots, and the module's image header: both the module's own
    // memory, neither an object.
    const void* monitorTable = *reinterpret_cast<void* const*>(monitor);
    DestroyUnderEitherName(monitorTable);
    DestroyUnderEitherName(module.Handle());
}

TEST_F(ForeignPointer, UnreadableMemoryIsLeftAlone)
{
    const Page reserved(::VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_NOACCESS));
    const Page noAccess(::VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(reserved, nullptr);
    ASSERT_NE(noAccess, nullptr);
    DestroyUnderEitherName(reserved.get());
    DestroyUnderEitherName(noAccess.get());
    // A readable first word that points at a page that is not.
    const Page straddling(::VirtualAlloc(nullptr, 8192, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(::VirtualAlloc(straddling.get(), 4096, MEM_COMMIT, PAGE_READWRITE), nullptr);
    auto* lastWord = reinterpret_cast<void**>(static_cast<unsigned char*>(straddling.get()) + 4096) - 1;
    *lastWord = lastWord + 1;
    DestroyUnderEitherName(lastWord);
}

} // namespace
