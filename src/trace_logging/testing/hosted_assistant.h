#pragma once
// The logging assistant as the host drives it, through the built qvmodule.dll: created and
// initialised with the fake host (whose configuration plug-in names the product folder), and
// destroyed with this object, after giving its plug-in back.
#include "host_simulation/fake_host.h"
#include "module/iserv_plugin.h"
#include "module/testing/qv_module_library.h"
#include "trace_logging/isession_assistant.h"

class HostedAssistant
{
public:
    HostedAssistant(const QvModuleLibrary& module, FakeHost& host);
    ~HostedAssistant();
    HostedAssistant(const HostedAssistant&) = delete;
    HostedAssistant& operator=(const HostedAssistant&) = delete;

    // False when the object could not be created or initialised.
    bool Ready() const { return session_ != nullptr; }
    qv::Product::Support::ISessionAssistant* operator->() const { return session_; }

private:
    const QvModuleLibrary& module_;
    IServPlugin* plugin_ = nullptr;
    qv::Product::Support::ISessionAssistant* session_ = nullptr;
};
