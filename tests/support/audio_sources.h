// Audio files of the kinds that are converted, made by the real ffmpeg in the
// test: a second or two of tone with the tags given, so that no audio file is
// kept in the repository.
#pragma once

#include <string>
#include <vector>

namespace audio {

struct Tags {
    std::string title, artist, album, genre, track;   // UTF-8; empty: no such tag
};

// The ffmpeg the program finds; empty when there is none.
std::string ffmpeg();

// Runs a program that makes a test's files to its end; true when it ended
// well. A failed run is told on standard error and made again, twice at most:
// under Wine a start of ffmpeg.exe now and then fails for no reason of the test's.
bool runToEnd(const std::string& program, const std::vector<std::string>& arguments);

// Makes path a tone of the kind its extension names (ffmpeg's choice of
// format and codec for it), with these tags. encoding, when given, replaces
// the codec choice (e.g. {"-c:a", "libmp3lame"}).
bool makeTone(const std::string& path, const Tags& tags, double seconds = 1.0, int sampleRate = 44100,
              int channels = 2, const std::vector<std::string>& encoding = {});

// PATH as a test leaves it: what it was when this was made.
class SavedPath {
public:
    SavedPath();
    ~SavedPath();
    SavedPath(const SavedPath&) = delete;
    SavedPath& operator=(const SavedPath&) = delete;
    const std::string& path() const { return saved_; }

private:
    std::string saved_;
};
void setPath(const std::string& value);

// A shell script named ffmpeg in folder bin, first on PATH before pathAfter
// (POSIX): it appends a line "call PID" to the file calls for each call, then
// runs body.
void wrapFfmpeg(const std::string& bin, const std::string& calls, const std::string& body,
                const std::string& pathAfter);
// The calls a wrapper counted.
int ffmpegCalls(const std::string& calls);
// The process ids of those calls, in order: the program starts each in a
// process group of its own, whose id this is.
std::vector<int> ffmpegCallIds(const std::string& calls);
// Whether a process of a process group still runs (POSIX) once a killed one
// has had its moment to end; a zombie that waits for its parent runs no longer.
bool processGroupLives(int group);

}  // namespace audio
