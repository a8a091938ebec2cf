#pragma once
// Reports a system call of the folder walk that failed, naming the call and what it was about:
// a Warning, or an Info line where the failure is what a running trace session causes (its file
// in use, its folder therefore not empty). An entry that is not there is left to the caller to
// report. The error becomes the thread's last error; the answer is false, so a failure check
// stays one line.
#include <windows.h>

#include <string>

bool CallFailed(const wchar_t* scope, const wchar_t* call, const std::wstring& about, DWORD error);
