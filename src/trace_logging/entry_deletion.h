#pragma once
#include "trace_logging/held_entry.h"

// Deletes what the handle holds: a file, an empty folder, or a link itself. Read-only entries are
// deleted as they are where the system can; elsewhere the attribute is cleared, through this
// handle only and only when no other name shares it (a hard link shares its attributes with the
// file outside). False with the last error set when the entry stays.
bool DeleteHeldEntry(const HeldEntry& entry);
