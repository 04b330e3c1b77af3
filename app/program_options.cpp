/*
 * Builds the help's section on the settings files: a fixed block of file names, then one row for
 * each entry of the option table, with the meanings aligned.
 */
#include "app/program_options.h"

#include <algorithm>

namespace {

constexpr OptionHelp kOptionHelp[] = {
    {"RECURSE=yes", "search the source folders' sub-folders too"},
    {"STRIPTRACK=yes", "strip duplicate track numbers from song titles"},
    {"STRIPARTIST=yes", "strip duplicate artist names from song titles"},
    {"DEBUGLOG=yes", "write a verbose log (for debugging)"},
    {"INCREMENTAL=yes", "copy only new and changed songs"},
    {"CONVERT=yes", "convert other audio files to MP3 with ffmpeg"},
    {"KBPS=N", "their bitrate: 128, 192, 256 (the default) or 320 kbps, about 0.96 / 1.4 / 1.9 / 2.4 MB a minute"},
    {"FILL=yes", "fill the drive when not every song fits"},
};

// Where an option's line begins: under the file names' meanings.
constexpr std::string_view kOptionIndent = "                ";

}  // namespace

std::string settingsFilesText() {
    std::string text =
        "  sorvsrce.txt  source folders, one per line\n"
        "  sorvdest.txt  the folder where the player's drive is mounted\n"
        "  sorvmenu.txt  the menu template\n"
        "  sorvoptn.txt  options, one per line:\n";
    std::size_t width = 0;  // the meanings stand in one column
    for (const OptionHelp& option : kOptionHelp) width = std::max(width, option.line.size());
    for (const OptionHelp& option : kOptionHelp) {
        text += kOptionIndent;
        text += option.line;
        // The first loop made width at least as large as each line's size, so this unsigned
        // subtraction cannot wrap. The longest lines, such as INCREMENTAL=yes with 15 characters,
        // get 2 blanks; KBPS=N with 6 gets 15 + 2 - 6 = 11.
        text.append(width + 2 - option.line.size(), ' ');
        text += option.meaning;
        text += '\n';
    }
    return text;
}
