#pragma once
// Whether the module itself reads back what a run left in the settings store: a new monitor,
// given a store on the same file and no faults, logs at Init the size of the list it loaded.
#include <string>

#include "log_watch.h"

class QvModuleLibrary;

// Empty when the new monitor loaded every stored item without an error; else what went wrong.
std::string ReadBackProblem(QvModuleLibrary& module, const std::wstring& settingsFile, const LogWatch& log);
