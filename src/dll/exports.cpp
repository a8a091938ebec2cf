#include <windows.h>

#include "module/exception_boundary.h"
#include "module/object_factory.h"
#include "sdk/interface_id.h"

// The out-pointer is null from the start of CreateExportedObject, and nothing that can fail
// follows the construction: a failure leaves no object behind.
extern "C" DWORD QvCreateObject(const wchar_t* name, InterfaceId id, void** object)
{
    return CatchAtBoundary(L"QvCreateObject", [&] { return CreateExportedObject(name, id, object); });
}

extern "C" void QvDestroyObject(const wchar_t* name, void* object)
{
    CatchAtBoundary(L"QvDestroyObject", [&] { DestroyExportedObject(name, object); });
}
