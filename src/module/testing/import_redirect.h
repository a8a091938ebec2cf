#pragma once
// Points a loaded module's imports of one function at a replacement for as long as the object
// lives, then restores them. Tests reach paths of the real DLL this way (a simulated system
// service, a failing call) without any hook in the product: the product only ever calls the
// system functions. The module must stay loaded while the object exists.
#include <windows.h>

#include <vector>

class ImportRedirect
{
public:
    ImportRedirect(HMODULE module, const char* function, void* replacement);
    ~ImportRedirect();
    ImportRedirect(const ImportRedirect&) = delete;
    ImportRedirect& operator=(const ImportRedirect&) = delete;

    // Import slots now pointing at the replacement: 0 when the module does not import it.
    int RedirectedCount() const { return static_cast<int>(patches_.size()); }
    // What the first slot held before: the function the module really imports (null when none).
    void* Original() const { return patches_.empty() ? nullptr : patches_.front().original; }

private:
    struct Patch
    {
        void** slot;
        void* original;
    };

    std::vector<Patch> patches_;
};
