// Turns one MP3 file into one track record: texts from its ID3v2 tag, else
// its ID3v1 tag, else its file name; bitrate and length from its frames.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/step_status.h"
#include "scan/file_bytes.h"
#include "formats/library_format.h"

struct TrackOptions {
    bool stripTrackNumbers = false;
    bool stripArtistNames = false;
    bool verbose = false;
};

// Why a stream was refused. The frame walk refuses one thing, a sample rate
// the player cannot play; with conversion on, such an MP3 is resampled.
enum class TrackRefusal { None, SampleRate };

struct TrackReading {
    bool accepted = false;            // false: the frame walk refused the stream
    TrackRefusal refusal = TrackRefusal::None;   // why, when it did
    TrackRecord record;               // all eight fields, the path included
    std::vector<std::string> progressLines;
    // Nonzero when the bytes given did not reach far enough: read this many
    // bytes from the start of the file and parse again.
    std::int64_t neededPrefix = 0;
};

// The whole reading of one file over its bytes. titleName is the file name as
// display text; its first ".mp3" and ".MP3" are cut for the starting title.
TrackReading readTrackBytes(const FileBytes& file, std::string_view filePath,
                            std::string_view titleName, std::int16_t recordNumber,
                            const TrackOptions& options);

// Reads the file at the edge. No reading, after its progress line, when the
// file cannot be opened or its bytes cannot be read.
std::optional<TrackReading> readTrackFile(const std::string& filePath, const std::string& fileName,
                                          std::int16_t recordNumber, const TrackOptions& options);

// What a reading shows and leaves in the library file: its progress lines,
// then, when its stream was accepted, the separator and fields 0 to 6 of its
// record. Failure for a refused stream. The scan writes a song it did not
// read again through this too, so both give the same bytes and lines.
StepStatus writeTrackReading(const TrackReading& reading, std::FILE* library);

// readTrackFile and writeTrackReading in one: reads the file and writes the
// separator and fields 0 to 6 of its record to the library file. Failure,
// with its progress line, when the file cannot be read or its stream is
// refused; nothing is written then.
StepStatus readTrack(const std::string& filePath, const std::string& fileName, std::FILE* library,
                     std::int16_t recordNumber, bool stripTrackNumbers, bool stripArtistNames,
                     bool verbose);
