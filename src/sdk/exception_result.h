#pragma once
#include <cstdint>

// What an operation answers for the C++ exception it is handling, where the exception must not
// travel on (to a caller in another module). Call only inside a catch block; `what` stays valid
// until that block ends.
struct ExceptionResult
{
    uint32_t code;    // a Windows error code, never 0
    const char* what; // the exception's text
};

// 8 (not enough memory) for std::bad_alloc; the error's own code for std::system_error;
// 1627 (function failed) for anything else.
ExceptionResult CurrentExceptionResult() noexcept;
