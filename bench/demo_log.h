#pragma once
// The demo's log.dll, loaded for as long as the object lives and writing every line to a file
// of its own, as the product's log would. Loaded before a monitor is built, it is the log.dll the
// module binds.
#include <string>

#include "literal_logging.h"
#include "sdk/unique_handle.h"

namespace bench {

class DemoLog
{
public:
    DemoLog();
    ~DemoLog();
    DemoLog(const DemoLog&) = delete;
    DemoLog& operator=(const DemoLog&) = delete;

    LiteralLogWrite Write() const;

private:
    void SetPath(const wchar_t* path) const;

    UniqueModule library_;
    std::wstring file_;
};

} // namespace bench
