// Reads M3U playlists (".m3u", and ".m3u8" in UTF-8) into the playlist index:
// every entry that names a song, tagged with the playlist's file name.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

// Whether a file name is a playlist's: it ends in ".m3u" or ".m3u8", in any case.
bool isPlaylistFileName(std::string_view name);

// How a playlist's lines are read.
struct PlaylistForm {
    // Entries naming audio files of the kinds that are converted are kept
    // besides those naming MP3 files.
    bool keepConvertedKinds = false;
    // Set for an ".m3u8": its lines are UTF-8, a leading byte-order mark is
    // dropped and each kept entry is written as this makes it a path.
    std::function<std::string(std::string_view)> utf8EntryAsPath;
};

// The playlist index lines for one playlist's bytes. Lines are taken as a
// 1999-byte line buffer reads them, so a line of more than 1998 characters
// arrives as several pieces, each judged on its own. Lines that begin with
// "#" (extended-M3U lines) are never entries.
std::string playlistIndexLines(std::string_view playlistBytes, std::string_view name, const PlaylistForm& form = {});

// Appends the entries of one playlist file to the open playlist index, tagged
// with fileName as display text (the listing's name for text, which on Windows
// may differ from the short name in the path). An ".m3u8" fileName reads the
// file as UTF-8. A playlist that cannot be opened is passed over without a
// message.
void readPlaylist(const std::string& playlistPath, std::string_view fileName, std::FILE* playlistIndex,
                  bool keepConvertedKinds = false);
