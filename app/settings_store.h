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
