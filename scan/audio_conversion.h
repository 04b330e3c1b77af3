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

#include "base/run_inputs.h"
#include "platform/platform.h"

struct ConversionSource {
    std::string path;
    platform::FileStamp stamp;   // taken before the conversion: a change made during it shows next time
};

struct ConvertedSongs {
    std::map<std::string, std::string> mp3BySource;   // the MP3 of each source that has one now
    std::map<std::string, platform::FileStamp> mp3Stamps;   // the stamp of each of those MP3s, by source
    std::vector<std::string> failed;                   // sources left without one (each logged)
    bool cacheNotWritten = false;   // the index could not be written (logged): a drive or settings error
};


// The arguments given to ffmpeg after its own path, which README.md documents:
// no standard input; the input read as a file whatever its name ("-x.flac",
// "http:x.flac"); its first audio stream only (no picture); the tags of the
// file and of that stream; MPEG-1 Layer III at a constant bitrate (one of
// kConversionBitrates; another is taken as 256) and 44100 Hz, mono or stereo
// as the source (more channels mixed down to two); an ID3v2.3 tag, no ID3v1
// tag. Its messages carry their level, so that the error among them can be
// told, and the source's length.
std::vector<std::string> conversionArguments(const std::string& sourcePath, const std::string& outputPath,
                                             int bitrateKbps = kDefaultConversionKbps);

// The part of that command that decides what the MP3 is, as the index keeps
// it: an MP3 made with other settings (another bitrate) is made again.
std::string conversionSettings(int bitrateKbps = kDefaultConversionKbps);

// Gives every source an MP3 in cacheFolder: taken from the cache where the
// index holds it for the same path, size, time and settings and the file is
// there at the size and time the index names; otherwise converted, up to one
// conversion per processor the process may run on (at most 16) at a time.
// A conversion counts only when ffmpeg ended well and its output passes
// checkConvertedMp3 at the bitrate and lasts within 2 s of what ffmpeg told
// of the source. Each is logged in the order of sources, however the
// conversions end, as "   Converting %d of %d: %s", and one that fails
// "      ERROR: Could not convert: %s (%s)" with the reason, and listed in
// the result's failed songs (the run counts them as songs not written);
// without ffmpeg none is made, told in one line. Each finished conversion
// is in the journal before the next starts; the index is written at the end
// through a temporary file and a rename, and the journal then removed; a
// later run takes what a killed one left in the journal and removes the
// files of conversions it left unfinished. An abort (the button, or on
// POSIX an interrupt, SIGTERM or SIGHUP, which set abortRequested) ends the
// conversions under way at once, each with what it started. No file of a
// conversion not finished is left. With forgetOthers, entries and files of
// sources not among these go (the run came to every source); without it
// they stay for a later run.
ConvertedSongs convertSources(const std::vector<ConversionSource>& sources, const std::string& cacheFolder,
                              bool forgetOthers, int bitrateKbps = kDefaultConversionKbps);

// What convertSources would take from the cache, converting nothing and
// changing nothing: the MP3s the cache holds for these sources, the others
// listed in failed (a run would convert them).
ConvertedSongs cachedConversions(const std::vector<ConversionSource>& sources, const std::string& cacheFolder,
                                 int bitrateKbps = kDefaultConversionKbps);

// The bitrate the MP3s are made at when bitrateKbps is asked for (one of
// kConversionBitrates, else the default): the one figure the command and the
// estimate of their size go by.
int conversionBitrate(int bitrateKbps);

// The longest one conversion may take: ten minutes, a hundred times what a
// long song takes on a slow machine. Tests shorten it.
void setConversionTimeLimit(std::chrono::milliseconds limit);
