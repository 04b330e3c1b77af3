#pragma once

#include <string>
#include <string_view>

// A folder and a sub-path joined by the system's separator unless the folder
// already ends in one. The sub-path is given with backslashes ("usr\\db").
std::string joinDestPath(std::string_view folder, std::string_view subPath);

// The settings folder and the files kept in it, in this system's path form.
std::string settingsFolder();                          // "sorvanel_files"
std::string settingsFile(std::string_view fileName);   // "sorvanel_files\\<name>"
