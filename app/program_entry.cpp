/*
 * Holds the process entry point and the text of the command-line help. The arguments go to the
 * platform layer first; a console build then answers a help or version request by itself and ends
 * with status 0. Otherwise control passes to runProgram, whose result becomes the exit status. The
 * help is joined from two fixed parts around settingsFilesText, so its list of options comes from
 * the table behind that function.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "app/main_window.h"
#include "app/program_options.h"
#include "app/terminal_progress.h"
#include "app/version.h"
#include "platform/platform.h"

namespace {

// Before the settings files and their options.
const char kHelpCommands[] =
    "Usage: sorvanel [/s | --dry-run | --check | --preview | --preview-drive]\n"
    "Puts the MP3 files of the source folders and their browse menus onto the drive\n"
    "of a Pellux KX40, as set in ./sorvanel_files.\n"
    "\n"
    "  /s         synchronise once, without questions, and exit\n"
    "  --dry-run  plan a run as /s would make it and say what it would do, change\n"
    "             nothing on the drive; exit 0 when it would complete, 1 when not\n"
    "  --check    check the player's drive as the player reads it, change nothing;\n"
    "             exit 0 with no problem, 1 with any, 2 when it cannot be read\n"
    "             or another run is writing it\n"
    "  --preview  the menus a run would write, as web pages in sorvanel_files/preview\n"
    "             (prints its index.html's absolute path and file: address; the\n"
    "             drive is not touched)\n"
    "  --preview-drive  the same for the menus on the player's drive now\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Settings, in ./sorvanel_files:\n";

// After them.
const char kHelpEnd[] =
    "\n"
    "The log of the last run is sorvanel_files/sorv_log.txt; the other commands\n"
    "print to the terminal and leave it as it is. On a terminal the run shows its\n"
    "progress; elsewhere (cron) it writes only what went wrong.\n"
    "\n"
    "Exit status of /s: 0 when the run ended \"Sync Complete\" (or, with FILL=yes,\n"
    "\"Sync Complete; N songs did not fit and were left off\"), 1 for any other end,\n"
    "2 for an argument it does not know.\n";

// --help and --version answer at once, before any window or run.
bool answerInformationRequest(int argc, char** argv) {
    // Index 0 is skipped, as by convention it holds the program's name. The first of the two
    // requests in argument order wins and other arguments are passed over: "/s --help" prints the
    // help.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs((kHelpCommands + settingsFilesText() + kHelpEnd).c_str(), stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s\n%s\n", kAboutText, SORVANEL_VERSION);
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    platform::setProgramArguments(argc, argv);
    if (platform::kConsoleProgram && answerInformationRequest(argc, argv)) return 0;
    // Named objects rather than temporaries, so that both last through runProgram; they are
    // destroyed in reverse order after its result is taken.
    const TerminalProgress terminal;
    const ErrorLineReport errorLines;
    return runProgram();
}
