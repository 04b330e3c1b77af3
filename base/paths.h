#pragma once

#include <string>
#include <string_view>

// A folder and a sub-path joined by the system's separator unless the folder
// already ends in one. The sub-path is given with backslashes ("usr\\db").
std::string joinDestPath(std::string_view folder, std::string_view subPath);

// A folder and a name as a listing gives it, joined the same way; the name is
// taken as it stands, not as a backslash path (a POSIX name may hold "\\").
std::string joinName(std::string_view folder, std::string_view name);

// A path's file name: after its last separator, else after a drive's colon
// ("C:list.m3u"), else the whole path.
std::string_view fileNameOf(std::string_view path);

// The settings folder and the files kept in it, in this system's path form.
std::string settingsFolder();                          // "sorvanel_files"
std::string settingsFile(std::string_view fileName);   // "sorvanel_files\\<name>"
