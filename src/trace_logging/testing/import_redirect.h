#pragma once
// Points a loaded module's imports of named functions at replacements for as long as the object
// lives, then restores them. Tests reach into the real qvmodule.dll this way, without any hook
// in the product: the product only ever calls the system functions.
// The module must stay loaded while the object exists.
#include <windows.h>

#include <vector>

class ImportRedirect
{
public:
    struct Replacement
    {
        const char* name; // the imported function's name, e.g. "NtCreateFile"
        void* function;   // same signature and calling convention
    };

    ImportRedirect(HMODULE module, const std::vector<Replacement>& replacements);
    ~ImportRedirect();
    ImportRedirect(const ImportRedirect&) = delete;
    ImportRedirect& operator=(const ImportRedirect&) = delete;

    // How many import slots were found and redirected.
    int RedirectedCount() const { return static_cast<int>(patches_.size()); }
    // What the module called under name before the redirect; null when it does not import it.
    void* Original(const char* name) const;

private:
    struct Patch
    {
        const char* name;
        void** slot;
        void* original;
    };

    std::vector<Patch> patches_;
};
