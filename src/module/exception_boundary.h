#pragma once
#include <cstdint>
#include <type_traits>

// The module's callers may be built by another compiler and C++ runtime: an exception that
// reached one would end the host process, and so would one that reached the top of the
// module's own thread. Every call the host makes into the module that can fail with an
// exception runs its body through CatchAtBoundary, which stops the exception there, writes one
// Error line under the call's scope and answers the exception's code (see
// CurrentExceptionResult): 8 for std::bad_alloc, the failing call's own code for
// std::system_error, 1627 for anything else. A body without a result only logs.

namespace exception_boundary {
// Writes the Error line for the exception being handled and answers its code.
uint32_t ReportCurrentException(const wchar_t* scope) noexcept;
} // namespace exception_boundary

template <typename Body>
auto CatchAtBoundary(const wchar_t* scope, Body&& body) noexcept -> decltype(body())
{
    using Result = decltype(body());
    static_assert(std::is_void_v<Result> || std::is_same_v<Result, uint32_t>, "a body answers a code, or nothing");
    try
    {
        return body();
    }
    catch (...)
    {
        const uint32_t result = exception_boundary::ReportCurrentException(scope);
        if constexpr (!std::is_void_v<Result>)
            return result;
    }
}
