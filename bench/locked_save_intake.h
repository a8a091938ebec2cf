#pragma once
// The detection intake as it was before saves left the data lock, kept as the measure of the
// figures about waiting: a new item is listed (or held back while a recheck runs) and saved,
// the stored document brought up to date and committed, all with the data lock held; and the
// recheck decision probes the listed files holding that same lock.
#include <atomic>
#include <cstddef>

#include "host_simulation/fake_settings_store.h"
#include "literal.h"
#include "literal_monitor_steps.h"
#include "malware_monitor/malware_list.h"
#include "malware_monitor/stored_status.h"

namespace bench {

class LockedSaveIntake
{
public:
    explicit LockedSaveIntake(const LiteralList& listed);

    void OnVirusFound(const MalwareItem& item);
    bool CanStartRecheck() { return decision_.CanStartRecheck(); }
    void HoldBackDetections() { recheckRunning_ = true; }
    size_t Saves() const { return saves_.load(); }

private:
    void Save();

    FakeSettingsStore store_;
    // Its data lock and its copy of the listed items serve the decision; the lock is the intake's.
    LiteralMonitor decision_;
    MalwareList list_;
    MalwareList held_;
    StoredStatus stored_;
    bool recheckRunning_ = false;
    std::atomic<size_t> saves_{0};
};

} // namespace bench
