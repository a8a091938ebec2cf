#include "module/exception_boundary.h"

#include "logging/log.h"
#include "logging/log_handle.h"
#include "sdk/exception_result.h"

namespace exception_boundary {

uint32_t ReportCurrentException(const wchar_t* scope) noexcept
{
    const ExceptionResult result = CurrentExceptionResult();
    try
    {
        // The call may have failed before any object held the log binding (QvCreateObject).
        LogHandle handle;
        handle.Acquire();
        logging::Write(LogLevel::Error, scope, L"Exception stopped at the module boundary: %hs [result = %u]",
                       result.what, result.code);
    }
    catch (...)
    {
        // Binding log.dll needs memory too; the code still reaches the caller.
    }
    return result.code;
}

} // namespace exception_boundary
