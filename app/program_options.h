// The lines of sorvoptn.txt a person may write, and what each does: the one
// list that --help and the first start's message show. A new option is one
// more row of kOptionHelp.
#pragma once

#include <string>
#include <string_view>

struct OptionHelp {
    std::string_view line;     // as sorvoptn.txt holds it ("RECURSE=yes")
    std::string_view meaning;  // what it does, in a few words
};

// The settings files and the options, one a line, as both texts show them:
// "  sorvsrce.txt  source folders, one per line\n" ... and every option
// under "sorvoptn.txt".
std::string settingsFilesText();
