// Audio files of other kinds (FLAC, Ogg, Opus, AAC, WAV, ...), and MP3 files
// the player cannot play, converted to MP3 with ffmpeg, a program the user
// installs, on the way to the player. The MP3 files are kept in the conversion
// cache (formats/conversion_index.h), so that a source is converted again only
// when it changed.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

struct ConversionSource {
    std::string path;
    platform::FileStamp stamp;   // taken before the conversion: a change made during it shows next time
};

struct ConvertedSongs {
    std::map<std::string, std::string> mp3BySource;   // the MP3 of each source that has one now
    std::map<std::string, platform::FileStamp> mp3Stamps;   // the stamp of each of those MP3s, by source
    std::vector<std::string> failed;                   // sources left without one (each logged)
};

// The arguments given to ffmpeg after its own path, which README.md documents:
// no standard input; the input read as a file whatever its name ("-x.flac",
// "http:x.flac"); its first audio stream only (no picture); the tags of the
// file and of that stream; MPEG-1 Layer III at a constant 256 kbps and
// 44100 Hz, mono or stereo as the source (more channels mixed down to two);
// an ID3v2.3 tag, no ID3v1 tag.
std::vector<std::string> conversionArguments(const std::string& sourcePath, const std::string& outputPath);

// The part of that command that decides what the MP3 is, as the index keeps
// it: an MP3 made with other settings is made again.
std::string conversionSettings();

// Gives every source an MP3 in cacheFolder: taken from the cache where the
// index holds it for the same path, size, time and settings and the file is
// there at the size the index names; otherwise converted, up to one
// conversion per core (at most 16) at a time, each logged as
// "   Converting %d of %d: %s". A conversion that fails, or takes longer than
// the time limit, is logged "      ERROR: Could not convert: %s" and listed in
// the result's failed songs (the run counts them as songs not written);
// without ffmpeg none is made, told in one line. An abort
// (the button, or an interrupt on POSIX, which sets abortRequested) ends the
// conversions under way at once. No file of a conversion not finished is left.
// The index is then written through a temporary file and a rename. With
// forgetOthers, entries and files of sources not among these go (the run came
// to every source); without it they stay for a later run.
ConvertedSongs convertSources(const std::vector<ConversionSource>& sources, const std::string& cacheFolder,
                              bool forgetOthers);

// What convertSources would take from the cache, converting nothing and
// changing nothing: the MP3s the cache holds for these sources, the others
// listed in failed (a run would convert them).
ConvertedSongs cachedConversions(const std::vector<ConversionSource>& sources, const std::string& cacheFolder);

// The bitrate of the MP3s the conversions make, in kbit/s: the one figure
// the command and the estimate of their size go by.
int conversionKbps();

// The longest one conversion may take: ten minutes, a hundred times what a
// long song takes on a slow machine. Tests shorten it.
void setConversionTimeLimit(std::chrono::milliseconds limit);
