/*
 * Builds one hook per listed Win32 import from a template keyed by call id, answer style and the
 * import's own signature. The constructor then points the module's import slots at those hooks and
 * stores each slot's previous function in its hook's static original. Each hook asks the injector
 * in g_faults about the call, then either forwards it to the original or answers the planned
 * failure. The injector pointer and the originals are process globals, which is why only one
 * instance may be live at a time.
 */
#include "host_simulation/import_faults.h"

#include <evntrace.h>
#include <objbase.h>
#include <shlwapi.h>

#include <vector>

#include "trace_logging/native_declarations.h"

namespace {

// Null before construction and after destruction; hooks then forward every call untouched.
HostFaults* g_faults = nullptr;

// What a failing import answers: the planned code itself (registry, trace, NT and COM calls), or
// its failure value with the code as the thread's last error (the other Win32 calls).
enum class Answer
{
    Code,
    LastError,
};

template <HostCallId Id, Answer How, typename Signature>
struct Hook;

template <HostCallId Id, Answer How, typename R, typename... A>
struct Hook<Id, How, R WINAPI(A...)>
{
    // Each instantiation is its own type per call id, so imports that share a signature still get
    // separate original and failure statics.
    static inline R(WINAPI* original)(A...) = nullptr;
    static inline R failure{};

    static R WINAPI Call(A... args)
    {
        // The return address marks the call site inside the module, which HostFaults turns into a
        // module name and offset.
        const InjectedFault fault =
            g_faults != nullptr ? g_faults->At(Id, __builtin_return_address(0)) : InjectedFault();
        if (!fault)
            return original(args...);
        if constexpr (How == Answer::Code)
        {
            // Registry, trace, NT and COM calls return the planned code itself, cast to the
            // import's return type.
            return static_cast<R>(fault.code);
        }
        else
        {
            ::SetLastError(fault.code);
            // failure is the value chosen in Hooks: for example INVALID_HANDLE_VALUE for
            // CreateFileW, FALSE for DeleteFileW, nullptr for CreateEventW.
            return failure;
        }
    }

    static void SetOriginal(void* function) { original = reinterpret_cast<decltype(original)>(function); }
};

struct Hooked
{
    const char* name;
    void* hook;
    void (*setOriginal)(void*);
};

// Make writes the failure value into the hook's static before handing out its address, so the
// value is set before the redirect exists.
template <typename H>
Hooked Make(HostCallId id, decltype(H::failure) failure = {})
{
    H::failure = failure;
    return Hooked{InfoOf(id).name, reinterpret_cast<void*>(&H::Call), &H::SetOriginal};
}

template <HostCallId Id, typename Signature>
Hooked Code()
{
    return Make<Hook<Id, Answer::Code, Signature>>(Id);
}

template <HostCallId Id, typename Signature>
Hooked LastError(decltype(Hook<Id, Answer::LastError, Signature>::failure) failure = {})
{
    return Make<Hook<Id, Answer::LastError, Signature>>(Id, failure);
}

// Each entry names its import by InfoOf(id).name; the redirect and Original look the slot up by
// that name.
std::vector<Hooked> Hooks()
{
    using I = HostCallId;
    return {
        Code<I::RegOpenKeyExW, decltype(::RegOpenKeyExW)>(),
        Code<I::RegCreateKeyExW, decltype(::RegCreateKeyExW)>(),
        Code<I::RegSetValueExW, decltype(::RegSetValueExW)>(),
        Code<I::RegQueryValueExW, decltype(::RegQueryValueExW)>(),
        Code<I::RegEnumValueW, decltype(::RegEnumValueW)>(),
        Code<I::RegEnumKeyExW, decltype(::RegEnumKeyExW)>(),
        Code<I::RegQueryInfoKeyW, decltype(::RegQueryInfoKeyW)>(),
        Code<I::RegDeleteValueW, decltype(::RegDeleteValueW)>(),
        Code<I::NtDeleteKey, decltype(::NtDeleteKey)>(),
        Code<I::NtCreateFile, decltype(::NtCreateFile)>(),
        LastError<I::CreateDirectoryW, decltype(::CreateDirectoryW)>(FALSE),
        LastError<I::DeleteFileW, decltype(::DeleteFileW)>(FALSE),
        LastError<I::GetFileAttributesW, decltype(::GetFileAttributesW)>(INVALID_FILE_ATTRIBUTES),
        LastError<I::CreateFileW, decltype(::CreateFileW)>(INVALID_HANDLE_VALUE),
        LastError<I::GetFileInformationByHandleEx, decltype(::GetFileInformationByHandleEx)>(FALSE),
        LastError<I::SetFileInformationByHandle, decltype(::SetFileInformationByHandle)>(FALSE),
        LastError<I::PathFileExistsW, decltype(::PathFileExistsW)>(FALSE),
        Code<I::StartTraceW, decltype(::StartTraceW)>(),
        Code<I::EnableTrace, decltype(::EnableTrace)>(),
        Code<I::ControlTraceW, decltype(::ControlTraceW)>(),
        LastError<I::CreateEventW, decltype(::CreateEventW)>(nullptr),
        LastError<I::CreateSemaphoreW, decltype(::CreateSemaphoreW)>(nullptr),
        Code<I::CLSIDFromString, decltype(::CLSIDFromString)>(),
    };
}

} // namespace

ImportFaults::ImportFaults(HMODULE module, HostFaults& faults)
{
    const std::vector<Hooked> hooks = Hooks();
    std::vector<ImportRedirect::Replacement> replacements;
    for (const Hooked& hooked : hooks)
        replacements.push_back({hooked.name, hooked.hook});
    // The module runs none of its code between the redirect and the originals being known: no
    // object of it exists yet.
    redirect_.emplace(module, replacements);
    // Each hook's original is filled only after the redirect is in place, because Original answers
    // what the slot held before.
    for (const Hooked& hooked : hooks)
        hooked.setOriginal(redirect_->Original(hooked.name));
    // g_faults is set last, after every original is known, so any hook that could run earlier
    // forwards without counting.
    g_faults = &faults;
}

ImportFaults::~ImportFaults()
{
    // The import slots are restored first, so no new call enters a hook after the injector pointer
    // is cleared.
    redirect_.reset();
    g_faults = nullptr;
}
