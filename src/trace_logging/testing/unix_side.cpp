/*
 * Runs Linux commands from under Wine by starting programs from /bin through the Z: drive and
 * translating Windows paths with Wine's own export. It then polls the Windows view of the file
 * system until the command's effect shows. Every helper gives up when a path converts to an empty
 * string, so outside Wine each returns false, except RemoveUnixTree on a path that does not exist.
 */
#include "trace_logging/testing/unix_side.h"

#include <windows.h>

namespace {

// Wine returns no handles for a Linux program (the fields hold junk), so none are closed.
bool StartUnixProgram(const std::wstring& program, const std::wstring& arguments)
{
    std::wstring commandLine = L"Z:\\bin\\" + program + L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Handles are not inherited, and the command line is passed as a writable buffer, as
    // CreateProcessW requires.
    if (!::CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    if (process.hProcess != nullptr)
    {
        // A real process handle (not Wine): wait for it like any other program.
        ::WaitForSingleObject(process.hProcess, 30000);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    return true;
}

template <typename Done>
bool WaitUntil(Done done)
{
    // Polls up to 1000 times at 10 ms, about ten seconds, then checks once more so a last-moment
    // success still counts.
    for (int i = 0; i < 1000; ++i)
    {
        if (done())
            return true;
        ::Sleep(10);
    }
    return done();
}

bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring Quoted(const std::string& unixPath)
{
    // Widens each byte to one wide character, which keeps ASCII paths as they are.
    return L"\"" + std::wstring(unixPath.begin(), unixPath.end()) + L"\"";
}

// For a path inside a double-quoted shell command.
std::wstring SingleQuoted(const std::string& unixPath)
{
    return L"'" + std::wstring(unixPath.begin(), unixPath.end()) + L"'";
}

} // namespace

std::string UnixPathOf(const std::wstring& windowsPath)
{
    using ToUnix = char*(CDECL*)(LPCWSTR);
    const auto toUnix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (toUnix == nullptr)
        return {};
    char* unixPath = toUnix(windowsPath.c_str());
    if (unixPath == nullptr)
        return {};
    std::string result(unixPath);
    ::HeapFree(::GetProcessHeap(), 0, unixPath);
    return result;
}

bool MakeUnixSymlink(const std::wstring& target, const std::wstring& link)
{
    const std::string unixTarget = UnixPathOf(target);
    const std::string unixLink = UnixPathOf(link);
    if (unixTarget.empty() || unixLink.empty())
        return false;
    if (!StartUnixProgram(L"ln", L"-s " + Quoted(unixTarget) + L" " + Quoted(unixLink)))
        return false;
    return WaitUntil([&] { return Exists(link); });
}

bool RemoveUnixTree(const std::wstring& path)
{
    if (!Exists(path))
        return true;
    const std::string unixPath = UnixPathOf(path);
    if (unixPath.empty() || !StartUnixProgram(L"rm", L"-rf " + Quoted(unixPath)))
        return false;
    return WaitUntil([&] { return !Exists(path); });
}

bool SwapForUnixSymlink(const std::wstring& path, const std::wstring& movedTo, const std::wstring& target)
{
    const std::string unixPath = UnixPathOf(path);
    const std::string unixMovedTo = UnixPathOf(movedTo);
    const std::string unixTarget = UnixPathOf(target);
    if (unixPath.empty() || unixMovedTo.empty() || unixTarget.empty() || !Exists(path))
        return false;
    // Both steps run in one sh -c, so the rename and the new link follow each other with no Win32
    // call between them; single quotes keep each path one word inside the double-quoted command.
    const std::wstring command = L"-c \"mv " + SingleQuoted(unixPath) + L" " + SingleQuoted(unixMovedTo) +
                                 L" && ln -s " + SingleQuoted(unixTarget) + L" " + SingleQuoted(unixPath) + L"\"";
    if (!StartUnixProgram(L"sh", command))
        return false;
    // Done only when both the moved folder and the link at the old name are visible.
    return WaitUntil([&] { return Exists(movedTo) && Exists(path); });
}

bool StartUnixScript(const std::wstring& scriptPath)
{
    const std::string unixScript = UnixPathOf(scriptPath);
    // Not waited for: the script may still be running after this returns true.
    return !unixScript.empty() && StartUnixProgram(L"sh", Quoted(unixScript));
}
