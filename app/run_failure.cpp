/*
 * Tells of a failed run in a box, or for a silent run on the console and, where allowed, in the
 * log.
 */
#include "app/run_failure.h"

#include <string>

#include "base/progress_log.h"
#include "base/run_flags.h"
#include "platform/platform.h"

void reportRunFailure(std::string_view message, FailureLog log) {
    if (!silentMode) {
        platform::showOk("Synchonize", message);
        return;
    }
    platform::printError(message);
    if (log == FailureLog::LeftAlone) return;
    // Passed through "%s" so that a percent sign in a folder name is not read as a format.
    logProgress(true, "%s", std::string(message).c_str());
    logLastLine("Sync Failed");
}
