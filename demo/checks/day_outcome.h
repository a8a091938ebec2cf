#pragma once
// What the host saw of a run, step by step: the lines it reported and the list the settings
// store held afterwards. Paths below the data folder are written "<data>\...", so runs in other
// folders compare equal when they went the same way.
#include <set>
#include <string>
#include <vector>

#include <json/value.h>

struct StepOutcome
{
    std::string action;
    std::vector<std::string> lines;
    std::set<std::string> stored; // "object [threat]", in lower case
};

struct DayOutcome
{
    std::vector<StepOutcome> steps;
};

Json::Value OutcomeJson(const DayOutcome& outcome);
bool ParseOutcome(const Json::Value& json, DayOutcome& outcome);
// Index of the first step whose lines differ from the other run's; -1 when the runs agree.
int FirstDifference(const DayOutcome& run, const DayOutcome& other);
