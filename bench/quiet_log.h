#pragma once
// The recording log.dll beside the program, which the module binds, counting its lines without
// keeping them while this lives: figures about waiting then show the module's own waits, not
// those of a log library that formats, allocates and grows beside a save.
#include "logging/testing/log_recorder.h"

namespace bench {

class QuietLog
{
public:
    QuietLog() { recorder_.KeepCalls(false); }
    ~QuietLog() { recorder_.KeepCalls(true); }
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;

private:
    LogRecorder recorder_;
};

} // namespace bench
