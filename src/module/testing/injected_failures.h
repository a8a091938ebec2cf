#pragma once
// Failures of the system and runtime calls a loaded module imports, for tests that drive the
// real DLL (or the test program itself) into its failure paths. Each armed failure hits the next
// matching call that the module makes on the arming thread, once; calls on other threads and later calls reach the
// real functions. One instance per process at a time; the module must stay loaded while it lives.
#include <windows.h>

#include <cstddef>

#include "trace_logging/testing/import_redirect.h"

class InjectedFailures
{
public:
    static constexpr size_t kAnySize = static_cast<size_t>(-1);

    explicit InjectedFailures(HMODULE module);
    ~InjectedFailures();
    InjectedFailures(const InjectedFailures&) = delete;
    InjectedFailures& operator=(const InjectedFailures&) = delete;

    // Whether the module imports each function, so that its failure can be injected.
    bool CanFailAllocations() const { return Redirected("malloc"); }
    bool CanFailSemaphores() const { return Redirected("CreateSemaphoreW"); }
    bool CanFailThreadStarts() const { return Redirected("_beginthreadex"); }

    // malloc (the allocator behind operator new) answers null, for a request of any size or
    // of exactly `size` bytes; FailAllocationOn waits for a call on another thread.
    void FailAllocation(size_t size = kAnySize);
    void FailAllocationOn(DWORD thread, size_t size = kAnySize);
    // CreateSemaphoreW answers null, with lastError.
    void FailSemaphoreCreation(DWORD lastError);
    // _beginthreadex answers 0 with errno EAGAIN, as when no more threads can be made.
    void FailThreadStart();

    // Armed failures that have not happened yet are dropped.
    void Disarm();
    // Failures that happened.
    int Injected() const;

private:
    bool Redirected(const char* name) const { return resolved_ && redirect_.Original(name) != nullptr; }

    bool resolved_; // the real functions are known; set before the redirect
    ImportRedirect redirect_;
};
