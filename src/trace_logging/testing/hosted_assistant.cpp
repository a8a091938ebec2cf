/*
 * Creates the logging assistant through the loaded module, initialises it with the fake host and
 * queries its session interface, stopping at the first failure so Ready() stays false; the
 * destructor gives back whatever plug-in was created.
 */
#include "trace_logging/testing/hosted_assistant.h"

namespace {

constexpr const wchar_t* kAssistant = L"HalvexArkLoggingAssistant";

} // namespace

HostedAssistant::HostedAssistant(const QvModuleLibrary& module, FakeHost& host) : module_(module)
{
    void* object = nullptr;
    if (!module.Loaded() || module.Create(kAssistant, IServPlugin::kId, &object) != 0 || object == nullptr)
        return;
    plugin_ = static_cast<IServPlugin*>(object);
    if (plugin_->Init(&host.host) != 0)
        return;
    session_ = static_cast<qv::Product::Support::ISessionAssistant*>(
        plugin_->QueryInterface(qv::Product::Support::ISessionAssistant::kId));
}

HostedAssistant::~HostedAssistant()
{
    if (plugin_ == nullptr)
        return;
    plugin_->UnInit();
    module_.Destroy(kAssistant, plugin_);
}
