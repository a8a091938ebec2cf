/*
 * Registers each fake with the manager under its fixed name. ForgetRecords clears the call records
 * of every plug-in, while the manager's and the host object's counters stay.
 */
#include "host_simulation/fake_host.h"

FakeHost::FakeHost(const std::wstring& settingsFile) : settings(settingsFile)
{
    using namespace fake_plugin_names;
    // Add casts through T*, so the manager hands out the address of the fake's T part, which
    // matters for fakes with more than one base.
    manager.Add<ICVSettings>(kSettings, &settings);
    manager.Add<qv::cvsdk::FileScan::IOnAccess>(kOnAccess, &onAccess);
    manager.Add<qv::cvsdk::FileScan::IOnDemand>(kOnDemand, &onDemand);
    manager.Add<qv::cvsdk::Update::IUpdate>(kUpdate, &updater);
    manager.Add<Telemetry::ITelemetry>(kTelemetry, &telemetry);
    manager.Add<qv::Product::IExclusionManager>(kExclusions, &exclusions);
    manager.Add<IServConfig>(kConfig, &config);
}

void FakeHost::ForgetRecords()
{
    settings.ForgetRecords();
    onAccess.Subscribers().ForgetRecords();
    onDemand.ForgetRecords();
    updater.ForgetRecords();
    telemetry.ForgetRecords();
    exclusions.ForgetRecords();
    config.ForgetRecords();
}
