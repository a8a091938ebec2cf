/*
 * Loads the demo's log.dll from beside the test program and points its log at a file of this
 * process in the temp folder. When the object is destroyed, it clears that path and deletes the
 * file. Write and SetPath look up their exports by name on every call, so both rely on the library
 * staying loaded for the object's whole life.
 */
#include "demo_log.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "module/testing/qv_module_library.h"

namespace bench {
namespace {

using SetPathFunction = int (*)(const wchar_t* path);

template <typename Function>
Function Export(HMODULE library, const char* name)
{
    // The cast passes through a plain function pointer so that GetProcAddress's result converts to
    // any function type; a missing export comes back null.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(library, name)));
}

} // namespace

DemoLog::DemoLog() : library_(::LoadLibraryW((TestProgramFolder() + L"..\\demo\\log.dll").c_str()))
{
    if (!library_)
    {
        std::fprintf(stderr, "the demo's log.dll is missing (build the demo)\n");
        std::exit(2);
    }
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH, temp);
    // The process id in the name keeps two benchmark processes running at once from sharing one
    // log file.
    file_ = std::wstring(temp) + L"qv_bench_log_" + std::to_wstring(::GetCurrentProcessId()) + L".log";
    SetPath(file_.c_str());
}

DemoLog::~DemoLog()
{
    SetPath(nullptr);
    ::DeleteFileW(file_.c_str());
}

LiteralLogWrite DemoLog::Write() const
{
    return Export<LiteralLogWrite>(library_.Get(), "LogWrite");
}

void DemoLog::SetPath(const wchar_t* path) const
{
    // A log.dll without LogSetPath is tolerated: the call is simply skipped.
    if (auto setPath = Export<SetPathFunction>(library_.Get(), "LogSetPath"))
        setPath(path);
}

} // namespace bench
