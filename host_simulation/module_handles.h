#pragma once
// The handles a loaded module's own code opens and has not closed: its imports that open events,
// semaphores, files and registry keys, and those that close handles and keys, are pointed at
// hooks that keep the ledger. The process's handle count cannot tell this: the runtimes of every
// module in the process make kernel objects lazily (a contended mutex's event, a thread's) and
// keep them. One instance per process at a time; it must go before the module unloads, and
// before any redirect installed ahead of it. Redirects installed after it (such as ImportFaults)
// see its hooks as the functions the module imports.
#include <windows.h>

#include <map>
#include <optional>
#include <string>

#include "trace_logging/testing/import_redirect.h"

class ModuleHandles
{
public:
    explicit ModuleHandles(HMODULE module);
    ~ModuleHandles();
    ModuleHandles(const ModuleHandles&) = delete;
    ModuleHandles& operator=(const ModuleHandles&) = delete;

    // Open handles by the import that opened them.
    std::map<std::string, int> Open() const;
    int OpenCount() const;

private:
    std::optional<ImportRedirect> redirect_;
};
