#pragma once

#include <string_view>

// What becomes of a failure's message in the log.
enum class FailureLog {
    Started,    // a new log of the message and "Sync Failed"
    LeftAlone,  // the log is another run's and stays whole
};

// A failure that ends a run before its steps: an OK box titled "Synchonize"
// in the window. A silent run cannot wait for OK: there the message goes to
// the console where there is one, and to the log as `log` says.
void reportRunFailure(std::string_view message, FailureLog log = FailureLog::Started);
