// The assistant's interface operations that can fail with an exception: each stops it here (see
// CatchAtBoundary) around its body. The others only answer or log and cannot throw.
#include "module/exception_boundary.h"
#include "trace_logging/halvex_ark_logging_assistant.h"

uint32_t HalvexArkLoggingAssistant::CleanUp(uint32_t a, uint32_t b, bool remove)
{
    return CatchAtBoundary(L"HalvexArkLoggingAssistant::CleanUp", [&] { return CleanUpImpl(a, b, remove); });
}

uint32_t HalvexArkLoggingAssistant::StartSession(Json::Value& settings, uint32_t value)
{
    return CatchAtBoundary(L"HalvexArkLoggingAssistant::StartSession", [&] { return StartSessionImpl(settings, value); });
}

uint32_t HalvexArkLoggingAssistant::EndSession(Json::Value& settings, uint32_t value)
{
    return CatchAtBoundary(L"HalvexArkLoggingAssistant::EndSession", [&] { return EndSessionImpl(settings, value); });
}
