/*
 * Runs an executable with its standard output and error written to a freshly truncated file,
 * polling once a second and asking keepWaiting whether to go on; on a no, the child is terminated
 * with exit code 99 and waited on for up to five seconds.
 */
#include "module/testing/child_process.h"

#include "sdk/unique_handle.h"

namespace {
constexpr DWORD kPollMs = 1000;
constexpr UINT kKilledExitCode = 99;
} // namespace

ChildRun RunChild(const std::wstring& exe, const std::wstring& arguments, const std::wstring& outputFile,
                  const std::function<bool()>& keepWaiting)
{
    ChildRun run;
    // Inheritable, and CreateProcessW passes TRUE for inheritance, so the child receives the file
    // handle.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE raw = ::CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    UniqueKernelHandle output(raw == INVALID_HANDLE_VALUE ? nullptr : raw);
    if (!output)
        return run;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output.Get();
    startup.hStdError = output.Get();
    // CreateProcessW may write into the command line, so it gets a writable copy; quoting keeps an
    // exe path with spaces as one argument.
    std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                          &process))
        return run;
    run.started = true;
    UniqueKernelHandle processHandle(process.hProcess);
    UniqueKernelHandle threadHandle(process.hThread);
    while (::WaitForSingleObject(processHandle.Get(), kPollMs) == WAIT_TIMEOUT)
    {
        if (keepWaiting())
            continue;
        ::TerminateProcess(processHandle.Get(), kKilledExitCode);
        ::WaitForSingleObject(processHandle.Get(), kPollMs * 5);
        run.killed = true;
        break;
    }
    ::GetExitCodeProcess(processHandle.Get(), &run.exitCode);
    return run;
}
