#include "day_invariants.h"

namespace {

std::string Where(const StepFacts& facts)
{
    return "step " + std::to_string(facts.number) + " (" + facts.action + "): ";
}

} // namespace

// Items a finished scan did not find may leave the list; a detection since, or a scan that
// finds them, puts them back under the rule. A detection made while a recheck runs is held
// back and merged by the refresh whatever the scan found.
void DayInvariants::NoteScans(const StepFacts& facts)
{
    recheckRunning_ = recheckRunning_ || facts.action == "recheck_running";
    if (!facts.detected.empty() && facts.reachedModule)
    {
        scannedOut_.erase(facts.detected);
        if (recheckRunning_)
            heldBack_.insert(facts.detected);
    }
    if (!facts.refresh)
        return;
    std::set<std::string> listed = previous_;
    listed.insert(scannedOut_.begin(), scannedOut_.end());
    for (const auto& unsaved : unsaved_)
        listed.insert(unsaved.first);
    for (const std::string& item : listed)
    {
        if (facts.results.count(item) == 0 && heldBack_.count(item) == 0)
            scannedOut_.insert(item);
        else
            scannedOut_.erase(item);
    }
    heldBack_.clear();
    recheckRunning_ = false;
}

bool DayInvariants::ListedWithoutFaults(const StepFacts& facts) const
{
    const size_t index = static_cast<size_t>(facts.number - 1);
    return baseline_ != nullptr && index < baseline_->steps.size() &&
           baseline_->steps[index].stored.count(facts.detected) != 0;
}

void DayInvariants::AfterStep(const StepFacts& facts)
{
    if (!facts.unreadable.empty())
        Violation(Where(facts) + "the stored document is not one the module reads back: " + facts.unreadable);
    NoteScans(facts);

    // Only a finished scan may drop an item, and only one it did not find: the drop may reach
    // the store with a later save, when the scan's own save failed.
    for (const std::string& item : previous_)
    {
        if (facts.stored.count(item) == 0 && scannedOut_.count(item) == 0)
            Violation(Where(facts) + "the stored document lost " + item);
    }

    // A detection the module took is stored before OnVirusFound returns, unless the store failed
    // and the module said so; then the next successful save stores it.
    if (!facts.detected.empty() && facts.reachedModule && ListedWithoutFaults(facts) &&
        facts.stored.count(facts.detected) == 0)
    {
        if (facts.storeFailed && facts.errorLogged)
            unsaved_[facts.detected] = facts.committed;
        else if (facts.storeFailed)
            Violation(Where(facts) + "the detection " + facts.detected +
                      " was taken but not stored, and no Error line said it could not be saved");
        else
            Violation(Where(facts) + "the detection " + facts.detected +
                      " was taken while the store worked but is not in the stored document");
    }
    for (auto it = unsaved_.begin(); it != unsaved_.end();)
    {
        const bool stored = facts.stored.count(it->first) != 0;
        const bool droppedByScan = scannedOut_.count(it->first) != 0;
        const bool missed = !stored && !droppedByScan && facts.committed > it->second;
        if (missed)
            Violation(Where(facts) + "the unsaved detection " + it->first +
                      " was not stored by the next successful save");
        it = (stored || droppedByScan || missed) ? unsaved_.erase(it) : std::next(it);
    }
    previous_ = facts.stored;
}
