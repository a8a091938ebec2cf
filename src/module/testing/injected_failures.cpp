/*
 * Fails one chosen call to malloc, CreateSemaphoreW or _beginthreadex that a module makes through
 * its imports, as armed through InjectedFailures. The constructor first resolves the real
 * functions from msvcrt.dll and kernel32.dll, then points the module's imports at the Failing*
 * replacements. Each replacement asks its Armed whether this call is the one to fail; if not, it
 * passes the call to the real function. All of this lives in one global State that every instance
 * shares.
 */
#include "module/testing/injected_failures.h"

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace {

using MallocFunction = void* (*)(size_t);
using CreateSemaphoreFunction = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LONG, LONG, LPCWSTR);
using BeginThreadFunction = uintptr_t (*)(void*, unsigned, unsigned(__stdcall*)(void*), void*, unsigned, unsigned*);

// One armed failure: the thread it waits for (0: none) and what it matches.
struct Armed
{
    // Id of the thread whose next matching call fails; 0 means disarmed, and Hit resets it to 0 so
    // each arming fails at most one call.
    std::atomic<DWORD> thread{0};
    std::atomic<size_t> size{InjectedFailures::kAnySize};
    // Read only by the semaphore replacement, which hands it to SetLastError.
    std::atomic<DWORD> lastError{0};

    // True once, for the armed thread's first call that matches.
    bool Hit(size_t requested = InjectedFailures::kAnySize)
    {
        DWORD self = ::GetCurrentThreadId();
        const size_t wanted = size.load();
        if (thread.load() != self || (wanted != InjectedFailures::kAnySize && wanted != requested))
            return false;
        // The exchange succeeds only if the thread is still armed, so a Disarm from another thread
        // between the check and here cancels the failure instead of injecting it.
        return thread.compare_exchange_strong(self, 0);
    }
};

struct State
{
    Armed allocation;
    Armed semaphore;
    Armed threadStart;
    std::atomic<int> injected{0};
    MallocFunction realMalloc = nullptr;
    CreateSemaphoreFunction realCreateSemaphore = nullptr;
    BeginThreadFunction realBeginThread = nullptr;
};

// Global because the replacements are plain function pointers written into import slots and carry
// no context.
State g_state;

void* FailingMalloc(size_t size)
{
    if (!g_state.allocation.Hit(size))
        return g_state.realMalloc(size);
    ++g_state.injected;
    // Failing malloc sets errno to ENOMEM, the same as a real out-of-memory failure.
    errno = ENOMEM;
    return nullptr;
}

HANDLE WINAPI FailingCreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initial, LONG maximum, LPCWSTR name)
{
    if (!g_state.semaphore.Hit())
        return g_state.realCreateSemaphore(attributes, initial, maximum, name);
    ++g_state.injected;
    ::SetLastError(g_state.semaphore.lastError.load());
    return nullptr;
}

uintptr_t FailingBeginThread(void* security, unsigned stackSize, unsigned(__stdcall* start)(void*), void* argument,
                             unsigned flags, unsigned* threadId)
{
    if (!g_state.threadStart.Hit())
        return g_state.realBeginThread(security, stackSize, start, argument, flags, threadId);
    ++g_state.injected;
    errno = EAGAIN;
    return 0;
}

// The size is stored before the thread, because storing the thread is what arms the failure; a Hit
// that sees the new thread therefore also sees its size.
void Arm(Armed& armed, size_t size = InjectedFailures::kAnySize, DWORD thread = ::GetCurrentThreadId())
{
    armed.size.store(size);
    armed.thread.store(thread);
}

// Where the replacements pass the calls they let through. Known before the first redirect:
// the test program's own calls reach a replacement as soon as its import is redirected.
template <typename Function>
Function Find(HMODULE module, const char* name)
{
    // Through void(*)() so the compiler accepts the change of signature.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

bool ResolveRealFunctions()
{
    const HMODULE runtime = ::GetModuleHandleW(L"msvcrt.dll");
    g_state.realMalloc = Find<MallocFunction>(runtime, "malloc");
    g_state.realCreateSemaphore = Find<CreateSemaphoreFunction>(::GetModuleHandleW(L"kernel32.dll"), "CreateSemaphoreW");
    g_state.realBeginThread = Find<BeginThreadFunction>(runtime, "_beginthreadex");
    // A new instance starts counting injected failures from zero.
    g_state.injected = 0;
    return g_state.realMalloc != nullptr && g_state.realCreateSemaphore != nullptr &&
           g_state.realBeginThread != nullptr;
}

} // namespace

// resolved_ is set before redirect_ because of the order the members are declared in, so the real
// functions are known before any import reaches a replacement.
InjectedFailures::InjectedFailures(HMODULE module)
    : resolved_(ResolveRealFunctions()),
      redirect_(module, {{"malloc", reinterpret_cast<void*>(&FailingMalloc)},
                         {"CreateSemaphoreW", reinterpret_cast<void*>(&FailingCreateSemaphoreW)},
                         {"_beginthreadex", reinterpret_cast<void*>(&FailingBeginThread)}})
{
}

InjectedFailures::~InjectedFailures()
{
    // Only the thread ids are cleared here; the imports are restored afterwards by redirect_'s
    // destructor.
    Disarm();
}

void InjectedFailures::FailAllocation(size_t size)
{
    Arm(g_state.allocation, size);
}

void InjectedFailures::FailAllocationOn(DWORD thread, size_t size)
{
    Arm(g_state.allocation, size, thread);
}

void InjectedFailures::FailSemaphoreCreation(DWORD lastError)
{
    g_state.semaphore.lastError.store(lastError);
    Arm(g_state.semaphore);
}

void InjectedFailures::FailThreadStart()
{
    Arm(g_state.threadStart);
}

void InjectedFailures::Disarm()
{
    // Clearing the thread alone is enough: size and lastError are rewritten on the next arming.
    for (Armed* armed : {&g_state.allocation, &g_state.semaphore, &g_state.threadStart})
        armed->thread.store(0);
}

int InjectedFailures::Injected() const
{
    return g_state.injected.load();
}
