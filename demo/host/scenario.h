#pragma once
// A demo run as data: an ordered list of steps, each an action name with its arguments, and
// optionally the settings store's content at the start and a fault plan for the host's calls.
// A document without "steps" plays the built-in day. The built-in run and a scenario file go
// through the same parser and the same runner.
#include <string>
#include <vector>

#include <json/value.h>

#include "host_simulation/fault_plan.h"

struct ScenarioStep
{
    std::string action;
    Json::Value args; // an object; what each action reads is checked when parsing
};

struct Scenario
{
    std::string title;
    std::vector<ScenarioStep> steps;
    FaultPlan faults;     // "faults": the host calls that fail during the run
    Json::Value settings; // "settings": what the settings store holds at the start; null: as found
};

// Parses and checks a scenario document; on failure returns false with a reason naming the step.
bool ParseScenario(const std::string& text, Scenario& scenario, std::string& error);

// The run that the host performs when no scenario file is given.
const char* BuiltInScenarioText();
