#pragma once
// Points a loaded module's imports of the named functions at replacements for as long as the
// object lives, then restores them. Tests and simulations reach the real code this way without
// any hook in the product: the product only ever calls the system functions.
// The module must stay loaded while the object exists; two objects must not redirect the same
// import at once.
#include <windows.h>

#include <vector>

class ImportRedirect
{
public:
    struct Replacement
    {
        const char* name;
        void* function;
    };

    ImportRedirect(HMODULE module, const std::vector<Replacement>& replacements);
    ~ImportRedirect();
    ImportRedirect(const ImportRedirect&) = delete;
    ImportRedirect& operator=(const ImportRedirect&) = delete;

    // How many import slots were found and redirected.
    int RedirectedCount() const { return static_cast<int>(patches_.size()); }

private:
    struct Patch
    {
        void** slot;
        void* original;
    };

    std::vector<Patch> patches_;
};
