#pragma once
// The demo's log.dll, loaded from the host's folder before any object exists so the module finds
// it already loaded, and pointed at the log file of the run under way.
#include <string>

#include "sdk/unique_handle.h"

// Null when it is not there.
UniqueModule LoadLogLibrary();
// 0 when the library writes to the file from now on, else why not.
int PointLogAt(const UniqueModule& library, const std::wstring& logFile);
