/*
 * Converts a run's outcome to and from a JSON array with one object per step (action, lines,
 * stored items), and finds the first step at which two runs' reported lines part.
 */
#include "day_outcome.h"

// The steps become a bare array of objects, the shape ParseOutcome reads back.
Json::Value OutcomeJson(const DayOutcome& outcome)
{
    Json::Value steps(Json::arrayValue);
    for (const StepOutcome& step : outcome.steps)
    {
        Json::Value entry(Json::objectValue);
        entry["action"] = step.action;
        entry["lines"] = Json::Value(Json::arrayValue);
        for (const std::string& line : step.lines)
            entry["lines"].append(line);
        entry["stored"] = Json::Value(Json::arrayValue);
        for (const std::string& item : step.stored)
            entry["stored"].append(item);
        steps.append(entry);
    }
    return steps;
}

// All or nothing: a non-array, or any entry lacking a string action or array lines and stored,
// answers false and leaves outcome as it was, because entries are gathered in a local first.
bool ParseOutcome(const Json::Value& json, DayOutcome& outcome)
{
    if (!json.isArray())
        return false;
    DayOutcome parsed;
    for (const Json::Value& entry : json)
    {
        if (!entry.isObject() || !entry["action"].isString() || !entry["lines"].isArray() || !entry["stored"].isArray())
            return false;
        StepOutcome step;
        step.action = entry["action"].asString();
        for (const Json::Value& line : entry["lines"])
            step.lines.push_back(line.asString());
        for (const Json::Value& item : entry["stored"])
            step.stored.insert(item.asString());
        parsed.steps.push_back(std::move(step));
    }
    outcome = std::move(parsed);
    return true;
}

// Only the lines count; stored sets are not compared. Example: runs of 3 and 4 steps that agree on
// the first 3 give 3, and equal lengths that agree throughout give -1.
int FirstDifference(const DayOutcome& run, const DayOutcome& other)
{
    const size_t common = run.steps.size() < other.steps.size() ? run.steps.size() : other.steps.size();
    for (size_t i = 0; i < common; ++i)
        if (run.steps[i].lines != other.steps[i].lines)
            return static_cast<int>(i);
    return run.steps.size() == other.steps.size() ? -1 : static_cast<int>(common);
}
