/*
 * Loads log.dll from the test program's folder and hands it the run's log file path through its
 * LogSetPath export.
 */
#include "log_library.h"

#include <windows.h>

#include "module/testing/qv_module_library.h"

UniqueModule LoadLogLibrary()
{
    return UniqueModule(::LoadLibraryW((TestProgramFolder() + L"log.dll").c_str()));
}

int PointLogAt(const UniqueModule& library, const std::wstring& logFile)
{
    using SetPath = int (*)(const wchar_t*);
    const auto setPath =
        reinterpret_cast<SetPath>(reinterpret_cast<void (*)()>(::GetProcAddress(library.Get(), "LogSetPath")));
    // Returns -1 when the export is missing.
    return setPath != nullptr ? setPath(logFile.c_str()) : -1;
}
