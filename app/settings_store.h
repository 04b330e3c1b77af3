#pragma once

#include <optional>
#include <string>
#include <string_view>

// The default menu template: what a first start shows and Defaults restores.
extern const std::string_view kDefaultMenuTemplate;
extern const std::string_view kDefaultSourceFolders;
extern const std::string_view kDefaultDestination;
extern const std::string_view kDefaultOptions;

// What a first start puts into the source folder box: the default folder where
// it exists, otherwise the user's own music folder, otherwise the default text.
std::string firstStartSourceFolders();

// Fills the window's boxes and check boxes from the settings files.
void loadSettings();

// Writes the boxes and check boxes back to the settings files.
void saveSettings();

// The drop-down of the converted songs' bitrate: its items ("128 kbps" ...)
// with 256 kbps chosen, before the settings are read.
void fillConversionQualityList();
// The list can be changed only while "Convert other audio files to MP3" is checked.
void enableConversionQuality();
// The bitrate chosen in the list; 256 when none is.
int chosenConversionKbps();

// The option line of a bitrate: "KBPS=N", none for 256, so that settings
// files written before the list stay as they are. And the bitrate a settings
// file's text names: a missing or unknown value is 256.
std::string conversionKbpsLine(int kbps);
int conversionKbpsOf(std::string_view options);
