/*
 * Carries the settings between the window's controls and the text files in the settings folder.
 * Two tables drive both directions: one pairs text boxes with files, the other pairs check boxes
 * with option lines. The conversion bitrate stands apart, as a list choice stored in a KBPS line.
 * The list has to be filled before loadSettings runs, which chooses an item in it by position.
 */
#include "app/settings_store.h"

#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

#include "app/box_text.h"
#include "app/version.h"
#include "base/file_handle.h"
#include "base/paths.h"
#include "base/run_inputs.h"
#include "base/text_file.h"
#include "base/text_lines.h"
#include "platform/platform.h"
#include "resources/control_ids.h"

const std::string_view kDefaultMenuTemplate =
    "All Songs\n"
    "\t<FILES FMT=\"$a9 - $t ($d)\">\n"
    "Artist / Albums\n"
    "\t<ARTISTS>\n"
    "\t\t<ALBUMS>\n"
    "\t\t\t<FILES FMT=\"$n $t ($d)\">\n"
    "Artist / Songs\n"
    "\t<ARTISTS>\n"
    "\t\t<FILES  FMT=\"$t ($d)\">\n"
    "Genres / Albums\n"
    "\t<GENRES>\n"
    "\t\t<ALBUMS FMT=\"$a9 - $l\">\n"
    "\t\t\t<FILES FMT=\"$n $t ($d)\">\n"
    "Genres / Songs\n"
    "\t<GENRES>\n"
    "\t\t<FILES  FMT=\"$a9 - $t ($d)\">\n"
    "Playlists\n"
    "\t<PLAYLISTS>\n"
    "\t\t<FILES FMT=\"$a9 - $t ($d)\">\n"
    "Folders\n"
    "\t<FOLDERS>\n"
    "\t\t<FILES FMT=\"$a9 - $t ($d)\">\n"
    "Information\n"
    "\tSorvanel for KX40\n"
    "\tVersion " SORVANEL_VERSION "\n"
    "\tMay 26, 2006\n";

const std::string_view kDefaultSourceFolders = "C:\\Documents and Settings\\All Users\\Documents\\My Music";
const std::string_view kDefaultDestination = "E:\\";
// Read by loadSettings, this text checks the recurse box and the two strip boxes. DEBUGLOG=no
// leaves its box alone, since only the "=yes" form is searched for.
const std::string_view kDefaultOptions = "RECURSE=yes\nCHANGED=yes\nSTRIPTRACK=yes\nSTRIPARTIST=yes\nDEBUGLOG=no";

namespace {

struct OptionLine {
    int checkBox;
    std::string_view line;  // without its line feed
};

// The order in which the options are written back.
constexpr OptionLine kOptionLines[] = {
    {IDC_STRIP_TRACK, "STRIPTRACK=yes"},
    {IDC_STRIP_ARTIST, "STRIPARTIST=yes"},
    {IDC_VERBOSE_LOG, "DEBUGLOG=yes"},
    {IDC_RECURSE, "RECURSE=yes"},
    {IDC_INCREMENTAL, "INCREMENTAL=yes"},
    {IDC_CONVERT, "CONVERT=yes"},
    // Last: the lines of the options before it stay where they stood.
    {IDC_FILL_DRIVE, "FILL=yes"},
};

constexpr std::string_view kKbpsOption = "KBPS=";

// The position in kConversionBitrates is also the item's position in the drop-down, which is
// filled in the same order. An unknown rate gives -1.
int bitrateIndex(int kbps) {
    for (std::size_t i = 0; i < std::size(kConversionBitrates); ++i)
        if (kConversionBitrates[i] == kbps) return static_cast<int>(i);
    return -1;
}

struct BoxFile {
    int box;
    std::string_view fileName;
    std::string (*firstStartText)();
    // An editor that ends the file with a line end (or a stray blank) must not
    // name another folder; a source line's blanks may be part of its name.
    bool trailingBlanksIgnored;
};

const BoxFile kBoxFiles[] = {
    {IDC_MENU_STRUCTURE, "sorvmenu.txt", [] { return std::string(kDefaultMenuTemplate); }, false},
    {IDC_SOURCE_FOLDERS, "sorvsrce.txt", firstStartSourceFolders, false},
    {IDC_DESTINATION, "sorvdest.txt", [] { return std::string(kDefaultDestination); }, true},
};

// For text made only of blanks, find_last_not_of gives npos, and npos + 1 wraps to 0, so
// everything is erased. For "E:\" followed by a line end it gives 2, and the text is cut from
// index 3.
void dropTrailingBlanks(std::string& text) { text.erase(text.find_last_not_of(" \t\r\n") + 1); }

}  // namespace

std::string firstStartSourceFolders() {
    const std::string defaultFolder(kDefaultSourceFolders);
    if (platform::folderExists(defaultFolder)) return defaultFolder;
    // A system that keeps its music elsewhere: the user's own folder is where it most likely lies.
    std::string musicFolder = platform::userMusicFolder();
    return musicFolder.empty() ? defaultFolder : musicFolder;
}

void loadSettings() {
    for (const BoxFile& boxFile : kBoxFiles) {
        // This string must stay a named local: defaultText only points into it, and a temporary
        // would be gone before loadTextFile reads the view.
        const std::string firstStartText = boxFile.firstStartText();
        const std::string_view defaultText = firstStartText;
        std::optional<std::string> text = loadTextFile(settingsFile(boxFile.fileName), &defaultText);
        if (!text) continue;
        if (boxFile.trailingBlanksIgnored) dropTrailingBlanks(*text);
        setBoxText(boxFile.box, *text);
    }
    if (const auto options = loadTextFile(settingsFile("sorvoptn.txt"), &kDefaultOptions)) {
        // An option is on when its line occurs anywhere (case-sensitive); boxes are never unchecked here.
        for (const OptionLine& option : kOptionLines)
            if (options->find(option.line) != std::string::npos) platform::setChecked(option.checkBox, true);
        platform::chooseListItem(IDC_CONVERT_KBPS, bitrateIndex(conversionKbpsOf(*options)));
    }
    // Runs after the check boxes are set, and also when no options were loaded, so that the list's
    // state follows the Convert box either way.
    enableConversionQuality();
}

void fillConversionQualityList() {
    std::vector<std::string> items;
    for (const int kbps : kConversionBitrates) items.push_back(std::to_string(kbps) + " kbps");
    platform::setListItems(IDC_CONVERT_KBPS, items);
    platform::chooseListItem(IDC_CONVERT_KBPS, bitrateIndex(kDefaultConversionKbps));
    enableConversionQuality();
}

void enableConversionQuality() { platform::enableControl(IDC_CONVERT_KBPS, platform::isChecked(IDC_CONVERT)); }

int chosenConversionKbps() {
    const int chosen = platform::chosenListItem(IDC_CONVERT_KBPS);
    // Rejects a negative or too large position before it is used as an array index.
    if (chosen < 0 || chosen >= static_cast<int>(std::size(kConversionBitrates))) return kDefaultConversionKbps;
    return kConversionBitrates[chosen];
}

std::string conversionKbpsLine(int kbps) {
    // The default is written as no line at all, which conversionKbpsOf reads back as the default:
    // 192 gives "KBPS=192" and a line feed, 256 gives an empty string.
    if (kbps == kDefaultConversionKbps || bitrateIndex(kbps) < 0) return std::string();
    return std::string(kKbpsOption) + std::to_string(kbps) + "\n";
}

int conversionKbpsOf(std::string_view options) {
    const std::size_t at = options.find(kKbpsOption);
    if (at == std::string_view::npos) return kDefaultConversionKbps;
    std::string_view value = options.substr(at + kKbpsOption.size());
    // Cuts at either line-end character, so a file with "\r\n" ends reads the same. The value must
    // then match a known rate exactly as text: "192" is accepted, while "192 " with a trailing
    // blank falls back to the default.
    value = value.substr(0, value.find_first_of("\r\n"));
    for (const int kbps : kConversionBitrates)
        if (value == std::to_string(kbps)) return kbps;
    return kDefaultConversionKbps;
}

void saveSettings() {
    for (const BoxFile& boxFile : kBoxFiles) saveTextFile(settingsFile(boxFile.fileName), getBoxText(boxFile.box));
    // The options file is rebuilt from the controls alone, so a line that they do not produce is
    // not carried over. With Convert checked and 192 chosen, KBPS=192 follows directly after
    // CONVERT=yes; an unchecked box leaves no line.
    std::string options;
    for (const OptionLine& option : kOptionLines) {
        if (platform::isChecked(option.checkBox)) {
            options += option.line;
            options += '\n';
        }
        // Kept whether or not conversion is on: checking it again brings the choice back.
        if (option.checkBox == IDC_CONVERT) options += conversionKbpsLine(chosenConversionKbps());
    }
    saveTextFile(settingsFile("sorvoptn.txt"), options);
}
