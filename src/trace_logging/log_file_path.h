#pragma once
#include <cstddef>

#include "trace_logging/trace_properties.h"

// A log file path has to fit the properties block whole: a cut one names another file.
constexpr size_t kMaxLogFilePathChars = trace_properties::kLogFileNameChars - 1;

// Arguments: the path's length, kMaxLogFilePathChars, the path.
constexpr const wchar_t* kLogFilePathTooLong = L"Log file path too long (%d characters, at most %d): %s";
