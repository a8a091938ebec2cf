/*
 * Checks a scenario document and turns it into a Scenario. A static table maps each known action
 * to its argument rules. ParseSteps checks every step against that table, and ParseScenario checks
 * the top-level members. A document without "steps" takes its steps from the built-in scenario
 * text, which goes through this same function. The caller's Scenario is assigned only when every
 * check passed.
 */
#include "scenario.h"

#include <json/reader.h>

#include <map>
#include <memory>

namespace {

// The argument kinds that Fits can check and KindText can name.
enum class Arg
{
    String,
    Bool,
    StringArray,
    ThreatArray,
};

// One argument of an action. An optional argument is type-checked only when the step has it.
struct ArgRule
{
    const char* name;
    Arg kind;
    bool required;
};

// Every action the runner knows, with the arguments it reads.
const std::map<std::string, std::vector<ArgRule>>& Actions()
{
    // This is a function-local static, built once on first use. Actions with no arguments map to
    // empty rule lists. Members of a step that are not in its rules are neither checked nor
    // rejected.
    static const std::map<std::string, std::vector<ArgRule>> actions{
        {"create_files", {{"files", Arg::StringArray, true}}},
        {"delete_file", {{"file", Arg::String, true}}},
        {"create_monitor", {}},
        {"init_monitor", {}},
        {"start_monitor", {}},
        {"enable_monitor", {{"enable", Arg::Bool, false}}},
        {"show_saved_list", {}},
        {"register_listener", {}},
        {"on_access",
         {{"object", Arg::String, true}, {"threat", Arg::String, true}, {"filterBypass", Arg::Bool, false},
          {"note", Arg::String, false}}},
        {"full_scan", {{"threats", Arg::ThreatArray, true}}},
        {"start_recheck", {}},
        {"recheck_running", {}},
        {"finish_recheck", {{"threats", Arg::ThreatArray, true}, {"removeTask", Arg::Bool, false}}},
        {"unregister_listener", {}},
        {"stop_monitor", {}},
        {"uninit_monitor", {}},
        {"destroy_monitor", {}},
        {"create_assistant", {}},
        {"init_assistant", {}},
        {"start_session", {}},
        {"show_autologger", {}},
        {"end_session", {}},
        {"cleanup_etl", {}},
        {"uninit_assistant", {}},
        {"destroy_assistant", {}},
        {"check_plugins", {}},
    };
    return actions;
}

bool Fits(const Json::Value& value, Arg kind)
{
    // An empty array fits both array kinds.
    switch (kind)
    {
    case Arg::String: return value.isString();
    case Arg::Bool: return value.isBool();
    case Arg::StringArray:
        if (!value.isArray())
            return false;
        for (const Json::Value& element : value)
            if (!element.isString())
                return false;
        return true;
    case Arg::ThreatArray:
        if (!value.isArray())
            return false;
        for (const Json::Value& element : value)
            if (!element.isObject() || !element["object"].isString() || !element["threat"].isString())
                return false;
        return true;
    }
    return false;
}

// Describes each kind in the same terms Fits checks, for error messages.
const char* KindText(Arg kind)
{
    switch (kind)
    {
    case Arg::String: return "a string";
    case Arg::Bool: return "true or false";
    case Arg::StringArray: return "an array of strings";
    case Arg::ThreatArray: return "an array of {\"object\", \"threat\"}";
    }
    return "?";
}

bool ParseSteps(const Json::Value& steps, std::vector<ScenarioStep>& parsed, std::string& error)
{
    // Stops at the first bad step. Steps already pushed stay in `parsed`, but ParseScenario drops
    // that copy on failure.
    for (Json::ArrayIndex i = 0; i < steps.size(); ++i)
    {
        const Json::Value& step = steps[i];
        // Steps are numbered from 1 in messages, so a bad third element reports "step 3".
        const std::string where = "step " + std::to_string(i + 1);
        if (!step.isObject() || !step["do"].isString())
        {
            error = where + ": expected an object with a string \"do\"";
            return false;
        }
        const std::string action = step["do"].asString();
        const auto known = Actions().find(action);
        if (known == Actions().end())
        {
            error = where + ": unknown action \"" + action + "\"";
            return false;
        }
        for (const ArgRule& rule : known->second)
        {
            if (!step.isMember(rule.name))
            {
                if (rule.required)
                {
                    error = where + " (" + action + "): missing \"" + rule.name + "\"";
                    return false;
                }
                continue;
            }
            if (!Fits(step[rule.name], rule.kind))
            {
                error = where + " (" + action + "): \"" + rule.name + "\" must be " + KindText(rule.kind);
                return false;
            }
        }
        // The whole step object, including "do", is kept as the arguments.
        parsed.push_back(ScenarioStep{action, step});
    }
    return true;
}

} // namespace

bool ParseScenario(const std::string& text, Scenario& scenario, std::string& error)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string parseErrors;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &parseErrors))
    {
        error = "not valid JSON: " + parseErrors;
        return false;
    }
    // "steps" may be left out, but when present it must be a non-empty array.
    if (!root.isObject() || (root.isMember("steps") && (!root["steps"].isArray() || root["steps"].empty())))
    {
        error = "expected an object with a non-empty array \"steps\"";
        return false;
    }
    if (root.isMember("settings") && !root["settings"].isObject())
    {
        error = "\"settings\" must be an object: { \"<node>\": { \"<path>\": <value> } }";
        return false;
    }
    Scenario parsed;
    // This title is used only when neither the document nor the built-in text gives a string
    // title.
    parsed.title = "scenario";
    const bool ownSteps = root.isMember("steps");
    // With no steps of its own, the built-in text fills `parsed` with its title, steps, settings
    // and faults. The lines that follow may then override those.
    if (ownSteps ? !ParseSteps(root["steps"], parsed.steps, error)
                 : !ParseScenario(BuiltInScenarioText(), parsed, error))
        return false;
    if (root["title"].isString())
        parsed.title = root["title"].asString();
    // Always replaced: settings from the built-in text are discarded, and a document without
    // "settings" leaves them null.
    parsed.settings = root.get("settings", Json::Value());
    // Faults are parsed only when present; otherwise those from the built-in text, if any, stay.
    if (root.isMember("faults") && !ParseFaultPlan(root["faults"], parsed.faults, error))
        return false;
    // The caller's scenario is written only here, so it is unchanged on any failure.
    scenario = std::move(parsed);
    return true;
}
