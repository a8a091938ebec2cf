/*
 * Turns the exception now being handled into a nonzero Windows error code plus its text, so a
 * noexcept caller can report it without letting it escape.
 */
#include "sdk/exception_result.h"

#include <windows.h>

#include <cerrno>
#include <exception>
#include <new>
#include <system_error>

namespace {

// The C++ runtime reports failed thread and mutex calls with errno values; the module's callers
// read Windows codes.
uint32_t WindowsCodeOf(const std::error_code& error)
{
    if (error.category() != std::generic_category())
        return static_cast<uint32_t>(error.value());
    switch (error.value())
    {
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EAGAIN:
        return ERROR_MAX_THRDS_REACHED;
    case EDEADLK:
        return ERROR_POSSIBLE_DEADLOCK;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    default:
        return ERROR_FUNCTION_FAILED;
    }
}

} // namespace

ExceptionResult CurrentExceptionResult() noexcept
{
    try
    {
        // Rethrows the active exception so the catch clauses below can sort it by type.
        throw;
    }
    catch (const std::bad_alloc& e)
    {
        return {ERROR_NOT_ENOUGH_MEMORY, e.what()};
    }
    catch (const std::system_error& e)
    {
        const uint32_t code = WindowsCodeOf(e.code());
        // A system_error with code 0 still stands for a failure, so it is reported as
        // ERROR_FUNCTION_FAILED and the code is never 0.
        return {code != ERROR_SUCCESS ? code : ERROR_FUNCTION_FAILED, e.what()};
    }
    catch (const std::exception& e)
    {
        return {ERROR_FUNCTION_FAILED, e.what()};
    }
    catch (...)
    {
        return {ERROR_FUNCTION_FAILED, "exception of an unknown type"};
    }
}
