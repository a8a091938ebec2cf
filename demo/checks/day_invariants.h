#pragma once
// What must hold after every step of a run, whatever host call failed: the stored document is
// one the module reads back and loses no item except through a finished full scan or recheck,
// and every detection the module took while the store worked is stored (or reported as not
// saved in an Error line and stored by the next successful save). The end of the run adds the
// checks of what was given back and whether the failures that changed the outcome were logged.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "day_outcome.h"

struct StepFacts
{
    int number = 0;
    std::string action;
    std::set<std::string> stored;  // what the store holds after the step
    std::string unreadable;        // why the module would not read the stored document back; empty: it would
    std::string detected;          // on_access: the item
    bool reachedModule = false;    // on_access: the module's OnVirusFound was called and returned
    bool refresh = false;          // a finished full scan or recheck
    std::set<std::string> results; // refresh: what the scan found
    bool storeFailed = false;      // a settings-store call was made to fail during the step
    bool errorLogged = false;      // the module wrote an Error line during the step
    int committed = 0;             // successful commits so far
};

class DayInvariants
{
public:
    // baseline: the same run without faults, or null when there is none to compare with.
    explicit DayInvariants(const DayOutcome* baseline) : baseline_(baseline) {}

    void Begin(std::set<std::string> storedAtStart) { previous_ = std::move(storedAtStart); }
    void AfterStep(const StepFacts& facts);
    void Violation(const std::string& text) { violations_.push_back(text); }
    const std::vector<std::string>& Violations() const noexcept { return violations_; }

private:
    bool ListedWithoutFaults(const StepFacts& facts) const;
    void NoteScans(const StepFacts& facts);

    const DayOutcome* baseline_;
    std::set<std::string> previous_;
    std::map<std::string, int> unsaved_; // reported as not saved, with the commits made by then
    std::set<std::string> scannedOut_;   // not found by a finished scan, not detected since
    std::set<std::string> heldBack_;     // detected while a recheck runs
    bool recheckRunning_ = false;
    std::vector<std::string> violations_;
};
