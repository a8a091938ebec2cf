/*
 * Rebuilds the older intake. The constructor saves the list to the fake store, copies it into the
 * decision and loads it into the live list. Each new detection is then added and saved while the
 * decision's data lock is held, so a recheck decision that takes the same lock waits for the save.
 */
#include "locked_save_intake.h"

namespace bench {

LockedSaveIntake::LockedSaveIntake(const LiteralList& listed)
{
    LiteralSave(listed, store_);
    decision_.list = listed;
    list_.Reserve(listed.items.size());
    for (const MalwareItem& item : listed.items)
        list_.AppendLoaded(item);
}

void LockedSaveIntake::OnVirusFound(const MalwareItem& item)
{
    std::lock_guard<std::recursive_mutex> guard(decision_.dataLock);
    const bool added = recheckRunning_ ? held_.AddUniqueItem(item) : list_.AddUniqueItem(item);
    if (added)
        Save();
}

void LockedSaveIntake::Save()
{
    const Json::Value* document = stored_.Apply(stored_.Changes(list_, held_));
    ISettingsAccessor* writer = store_.CreateWriter();
    writer->WriteJson(L"/Status", *document);
    writer->WriteBool(L"/Enabled", true);
    // The store commits only when no write failed, yet the writer is released and saves_ is
    // counted either way.
    if (writer->ErrorCount() == 0)
        store_.Commit(writer, L"/FileScan.MalwareMonitor/", 0, 1);
    writer->Release();
    ++saves_;
}

} // namespace bench
