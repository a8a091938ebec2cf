/*
 * Sorts the error three ways: not found and path not found are not logged, a sharing violation or
 * non-empty folder is logged at Info, and anything else at Warning. SetLastError runs after the
 * log write, so the caller reads this error.
 */
#include "trace_logging/call_failure.h"

#include "logging/log.h"

bool CallFailed(const wchar_t* scope, const wchar_t* call, const std::wstring& about, DWORD error)
{
    const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    const bool inUse = error == ERROR_SHARING_VIOLATION || error == ERROR_DIR_NOT_EMPTY;
    if (!missing)
        logging::Write(inUse ? LogLevel::Info : LogLevel::Warning, scope, L"%s failed for %s [err = %lu]", call,
                       about.c_str(), static_cast<unsigned long>(error));
    ::SetLastError(error);
    return false;
}
