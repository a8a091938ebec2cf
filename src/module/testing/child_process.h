#pragma once
// Another program of the build run as a child process, its console output going to a file, for
// tests and programs that judge a whole process: its exit code, its output, what it leaves.
#include <windows.h>

#include <functional>
#include <string>

struct ChildRun
{
    bool started = false;
    bool killed = false; // ended by the caller's patience running out
    DWORD exitCode = STILL_ACTIVE;
};

// Runs exe with the arguments (one command-line text), both output streams into outputFile,
// until it ends. While it runs, keepWaiting is asked about once a second; when it answers false
// the child is terminated.
ChildRun RunChild(const std::wstring& exe, const std::wstring& arguments, const std::wstring& outputFile,
                  const std::function<bool()>& keepWaiting);
