// The kinds of audio file the scan knows by their extension: MP3 files, which
// go to the player as they are, and the kinds that are converted to MP3 on the
// way when the user asks for it.
#pragma once

#include <string_view>

// Whether a file name ends in ".mp3", in any case.
bool isMp3Name(std::string_view name);

// Whether an extension (from the last "." of a name on) is that of an audio
// kind that is converted, in any case.
bool isConvertedKindExtension(std::string_view extension);

// Whether a file name ends in the extension of an audio kind that is converted
// (".flac", ".ogg", ".oga", ".opus", ".m4a", ".aac", ".wav", ".aif", ".aiff",
// ".wma", ".wv", ".ape"), in any case. A name that is only the extension
// names no file.
bool isConvertedKindName(std::string_view name);
