#pragma once
// Follows a run from the host's side: after every step it records what the host saw (the
// outcome) and hands the facts to the invariants; at the end it checks what the module must
// have given back and whether each injected failure that changed the outcome was logged.
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "day_invariants.h"
#include "day_outcome.h"
#include "host_simulation/fake_host.h"
#include "host_simulation/host_faults.h"
#include "log_watch.h"

// What a step did that the store alone does not show.
struct StepDeeds
{
    std::string detected;          // on_access: the item, as Item() writes it
    bool reachedModule = false;    // on_access: the module was subscribed and the delivery returned
    bool refresh = false;          // a full scan or recheck finished
    std::set<std::string> results; // refresh: what it found, as Item() writes it
};

class DayRecorder
{
public:
    // baseline: the same run without faults; null when there is none.
    DayRecorder(const FakeHost& host, const HostFaults& faults, const LogWatch* log, std::wstring dataFolder,
                const DayOutcome* baseline);

    // "<data>\files\a.exe [trojan.x]": an item as the outcome records it (lower case).
    std::string Item(const std::wstring& object, const std::wstring& threat) const;
    // The text with the data folder written "<data>".
    std::string Normal(const std::wstring& text) const;

    void Begin();
    void StepStarts();
    void StepEnds(int number, const std::string& action, const StepDeeds& deeds);
    // The lines reported after the last step, as a step of their own.
    void Ending();
    // After every object of the module is gone, with the handles it opened and did not close.
    void End(const std::map<std::string, int>& openHandles);
    void Violation(const std::string& text) { invariants_.Violation(text); }

    const DayOutcome& Outcome() const noexcept { return outcome_; }
    const std::vector<std::string>& Violations() const noexcept { return invariants_.Violations(); }

private:
    std::set<std::string> Stored(std::string& unreadable) const;
    bool StoreFailedSince(std::chrono::steady_clock::time_point since) const;
    bool ErrorLoggedSince(std::chrono::steady_clock::time_point since) const;
    int SuccessfulCommits() const;
    std::vector<std::string> TakeLines() const;
    void CheckFailuresWereLogged();

    const FakeHost& host_;
    const HostFaults& faults_;
    const LogWatch* log_;
    const std::wstring dataFolder_;
    const DayOutcome* baseline_;
    DayInvariants invariants_;
    DayOutcome outcome_;
    std::chrono::steady_clock::time_point stepStart_;
};
