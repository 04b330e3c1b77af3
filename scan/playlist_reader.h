// Reads M3U playlists into the playlist index: every entry that names an MP3
// file, tagged with the playlist's file name.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// The playlist's file name with its extension: the path after its last
// separator, else after its last colon, else the whole path.
std::string playlistName(std::string_view playlistPath);

// The playlist index lines for one playlist's bytes. Lines are taken as a
// 1999-byte line buffer reads them, so a line of more than 1998 characters
// arrives as several pieces, each judged on its own.
std::string playlistIndexLines(std::string_view playlistBytes, std::string_view name);

// Appends the entries of one playlist file to the open playlist index, tagged
// with fileName as display text (the listing's name for text, which on Windows
// may differ from the short name in the path). A playlist that cannot be
// opened is passed over without a message.
void readPlaylist(const std::string& playlistPath, std::string_view fileName, std::FILE* playlistIndex);
