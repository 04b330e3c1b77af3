#include "scan/audio_conversion.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

#include "base/file_handle.h"
#include "base/message_pump.h"
#include "base/paths.h"
#include "base/progress_log.h"
#include "base/run_flags.h"
#include "base/text_file.h"
#include "formats/conversion_index.h"
#include "scan/file_bytes.h"
#include "scan/mp3_check.h"

namespace {

constexpr unsigned kMostConversionsAtOnce = 16;   // past this a machine's disk, not its cores, sets the pace
constexpr std::chrono::milliseconds kPollInterval{5};
constexpr std::size_t kReasonLineCapacity = 200;   // of ffmpeg's last error line, in the log
// Of ffmpeg's error output, at most this much is read at each end: the
// source's length comes near its start, the error at its end, and a
// damaged file can have it complain of every frame in between.
constexpr std::int64_t kErrorOutputPiece = 64 * 1024;
// An MP3 may be this much shorter or longer than its source: the encoder's
// delay and padding are a few dozen milliseconds.
constexpr std::int64_t kLengthToleranceMs = 2000;

std::chrono::milliseconds conversionTimeLimit = std::chrono::minutes(10);

int knownBitrate(int kbps) {
    const auto& known = kConversionBitrates;
    return std::find(std::begin(known), std::end(known), kbps) != std::end(known) ? kbps : kDefaultConversionKbps;
}

// Everything after the input and before the output: the settings of the MP3.
std::vector<std::string> settingArguments(int kbps) {
    return {
        "-map", "0:a:0",
        "-map_metadata", "0:s:a:0",   // Ogg and Opus keep their tags on the stream,
        "-map_metadata", "0:g",       // FLAC and MP4 on the file
        "-c:a", "libmp3lame", "-b:a", std::to_string(knownBitrate(kbps)) + "k", "-ar", "44100",
        "-af", "aformat=channel_layouts=mono|stereo",
        "-id3v2_version", "3", "-write_id3v1", "0",
        "-f", "mp3",
    };
}

unsigned conversionsAtOnce() { return std::clamp(platform::usableProcessors(), 1u, kMostConversionsAtOnce); }

std::string withExtension(const std::string& output, const char* extension) {
    return output.substr(0, output.size() - 4) + extension;
}

std::string cacheNotWritable() { return "cannot write the conversion cache: " + platform::lastFileError(); }

// ---- What ffmpeg said ------------------------------------------------------

// Its lines carry their level ("-loglevel level+info"), after the name of
// the part that speaks when there is one: "[flac @ 0x5581...] [error] ...".
// The level is the last of the bracketed groups a line starts with.
std::string_view levelOf(std::string_view line) {
    std::string_view level;
    while (!line.empty() && line[0] == '[') {
        const std::size_t close = line.find("] ");
        if (close == std::string_view::npos) break;
        level = line.substr(1, close - 1);
        line.remove_prefix(close + 2);
    }
    return level;
}

bool isErrorLine(std::string_view line) {
    const std::string_view level = levelOf(line);
    return level == "error" || level == "fatal" || level == "panic";
}

// The message alone: without its level and the part's name, whose address
// changes from run to run.
std::string_view withoutLevel(std::string_view line) {
    while (!line.empty() && line[0] == '[') {
        const std::size_t close = line.find("] ");
        if (close == std::string_view::npos) break;
        line.remove_prefix(close + 2);
    }
    return line;
}

// The last line of its error output at the error level, else its last line
// of any kind (a wrapper's own message): control bytes left out, cut short.
std::string lastErrorLine(std::string_view output) {
    std::string_view chosen;
    std::string_view last;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = output.size();
        const std::string_view line = output.substr(start, end - start);
        if (line.find_first_not_of(" \t") != std::string_view::npos) {
            last = line;
            if (isErrorLine(line)) chosen = line;
        }
        start = end + 1;
    }
    if (chosen.empty()) chosen = last;
    std::string cleaned;
    for (const char c : withoutLevel(chosen)) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) continue;
        if (cleaned.size() == kReasonLineCapacity) break;
        cleaned.push_back(c);
    }
    while (!cleaned.empty() && cleaned.back() == ' ') cleaned.pop_back();
    return cleaned;
}

// The source's length from the first "  Duration: HH:MM:SS.cc" line, when
// ffmpeg knows it: "N/A" when it does not, and a stream without an index (an
// ADTS file) it only guesses from its first packets, and says so.
std::optional<std::int64_t> sourceLengthMs(std::string_view output) {
    if (output.find("Estimating duration from bitrate") != std::string_view::npos) return std::nullopt;
    constexpr std::string_view kDuration = "Duration: ";
    const std::size_t at = output.find(kDuration);
    if (at == std::string_view::npos) return std::nullopt;
    int hours = 0, minutes = 0, seconds = 0, hundredths = 0;
    const std::string text(output.substr(at + kDuration.size(), 16));
    if (std::sscanf(text.c_str(), "%d:%2d:%2d.%2d", &hours, &minutes, &seconds, &hundredths) != 4)
        return std::nullopt;
    return ((static_cast<std::int64_t>(hours) * 60 + minutes) * 60 + seconds) * 1000 + hundredths * 10;
}

std::string secondsText(std::int64_t milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(milliseconds) / 1000.0);
    return text;
}

std::string limitText(std::chrono::milliseconds limit) {
    const long long milliseconds = static_cast<long long>(limit.count());
    if (milliseconds % 60000 == 0) {
        const long long minutes = milliseconds / 60000;
        return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
    }
    if (milliseconds % 1000 == 0) return std::to_string(milliseconds / 1000) + " seconds";
    return std::to_string(milliseconds) + " milliseconds";
}

// The start and the end of ffmpeg's error output (all of it when short).
struct ErrorOutput {
    std::string start;
    std::string end;
};

ErrorOutput readErrorOutput(const std::string& path) {
    ErrorOutput output;
    std::unique_ptr<std::FILE, FileCloser> file(platform::openRegularFile(path));
    if (!file) return output;
    const std::int64_t length = platform::fileLength(file.get());
    const auto readPiece = [&file](std::int64_t offset, std::int64_t count, std::string& piece) {
        if (count <= 0 || !platform::seekFile(file.get(), offset)) return;
        piece.resize(static_cast<std::size_t>(count));
        piece.resize(std::fread(&piece[0], 1, piece.size(), file.get()));
    };
    readPiece(0, std::min(length, kErrorOutputPiece), output.start);
    if (length > kErrorOutputPiece) {
        readPiece(length - kErrorOutputPiece, kErrorOutputPiece, output.end);
        // The first line of the piece may be cut: only whole lines are told.
        const std::size_t lineEnd = output.end.find('\n');
        output.end.erase(0, lineEnd == std::string::npos ? output.end.size() : lineEnd + 1);
    } else {
        output.end = output.start;
    }
    return output;
}

// ---- The journal -------------------------------------------------------------

// The journal beside the index, open for appending while the conversions run.
class Journal {
public:
    explicit Journal(const std::string& path) : path_(path) {}

    // Opens it, with its first line when it is new or no journal; a last
    // line a kill cut short is ended, so that the next one stands alone.
    bool open(const std::optional<std::string>& existing) {
        const bool usable = existing && existing->compare(0, conversionJournalHeader().size(),
                                                          conversionJournalHeader()) == 0;
        file_.reset(platform::openFileForWriting(path_, usable ? "ab" : "wb"));
        if (!file_) return fail();
        std::string start;
        if (!usable) start = conversionJournalHeader();
        else if (existing->back() != '\n') start = "\n";
        return start.empty() || write(start);
    }
    bool append(std::string_view source, const Conversion& conversion) {
        if (file_ && write(conversionJournalLine(source, conversion))) return true;
        platform::setLastFileErrorNumber(error_);
        return false;
    }
    // A journal not closed whole is no worse than one a kill cut short: its
    // whole lines count and the index is written after it.
    void close() { platform::closeFile(file_.release()); }

private:
    bool write(std::string_view bytes) {
        if (!platform::writeToFile(file_.get(), bytes) || !platform::flushFile(file_.get())) return fail();
        return true;
    }
    bool fail() {
        error_ = platform::lastFileErrorNumber();
        return false;
    }
    std::string path_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    int error_ = 0;   // of the open, write or flush that failed
};

// ---- The conversions ---------------------------------------------------------

enum class JobState { Waiting, Running, Ended, Stopped };

struct Job {
    const ConversionSource* source;
    std::string output;        // the MP3 in the cache
    std::string temporary;     // what ffmpeg writes
    std::string errorOutput;   // its standard error
    JobState state = JobState::Waiting;
    platform::StartedProgram program{};
    std::chrono::steady_clock::time_point started{};
    std::optional<std::string> failure{};   // once ended: why it gave no MP3
};

void removeFilesOf(const Job& job) {
    platform::removeFile(job.temporary);
    platform::removeFile(job.errorOutput);
}

Mp3Check checkFile(const std::string& path, int kbps) {
    std::unique_ptr<std::FILE, FileCloser> file(platform::openRegularFile(path));
    if (!file) return Mp3Check{false, "the file could not be read", 0};
    const std::int64_t size = platform::fileLength(file.get());
    if (size < 0) return Mp3Check{false, "the file could not be read", 0};
    const FileBytes bytes({}, {}, size, [&file](std::int64_t offset, std::int64_t count, std::string& read) {
        if (!platform::seekFile(file.get(), offset)) return false;
        read.resize(static_cast<std::size_t>(count));
        read.resize(std::fread(&read[0], 1, read.size(), file.get()));
        return true;
    });
    return checkConvertedMp3(bytes, kbps);
}

// A conversion whose ffmpeg ended: its MP3 checked, put in place and recorded,
// or the reason it is not.
std::optional<std::string> finish(Job& job, platform::ProgramEnd end, int kbps, const std::string& settings,
                                  Journal& journal, ConversionIndex& index, ConvertedSongs& result) {
    const ErrorOutput said = readErrorOutput(job.errorOutput);
    platform::removeFile(job.errorOutput);
    if (end != platform::ProgramEnd::Succeeded) {
        const std::string line = lastErrorLine(said.end);
        return "ffmpeg ended with status " + std::to_string(job.program.exitStatus) +
               (line.empty() ? std::string() : ": " + line);
    }
    const Mp3Check check = checkFile(job.temporary, kbps);
    if (!check.playable) return "ffmpeg wrote no playable MP3: " + check.problem;
    const std::optional<std::int64_t> sourceMs = sourceLengthMs(said.start);
    if (sourceMs && std::llabs(check.lengthMs - *sourceMs) > kLengthToleranceMs)
        return "ffmpeg wrote no playable MP3: " + secondsText(check.lengthMs) + " of audio from a source of " +
               secondsText(*sourceMs);
    if (!platform::renameFile(job.temporary, job.output)) return cacheNotWritable();
    platform::FileStamp stamp;
    if (!platform::fileStamp(job.output, stamp)) {
        platform::removeFile(job.output);
        return "cannot write the conversion cache: the MP3 cannot be looked at";
    }
    const ConversionSource& source = *job.source;
    const Conversion made{source.stamp, settings, convertedFileName(source.path), stamp};
    // Recorded before the next conversion starts: a kill loses no finished one.
    if (!journal.append(source.path, made)) {
        const std::string reason = cacheNotWritable();
        platform::removeFile(job.output);
        return reason;
    }
    index.bySource[source.path] = made;
    result.mp3BySource[source.path] = job.output;
    result.mp3Stamps[source.path] = stamp;
    return std::nullopt;
}

// Whether the output can be written at all, before ffmpeg is asked to.
std::optional<std::string> cacheWritable(const Job& job) {
    std::FILE* file = platform::openFileForWriting(job.temporary, "wb");
    if (!file || !platform::closeFile(file)) return cacheNotWritable();
    return std::nullopt;
}

// The lines of the conversions ended, in the walk's order however they end:
// one library gives one log.
class OrderedLines {
public:
    explicit OrderedLines(const std::vector<Job>& jobs) : jobs_(jobs) {}
    void logEnded() {
        while (next_ < jobs_.size() && jobs_[next_].state != JobState::Waiting &&
               jobs_[next_].state != JobState::Running)
            logJob(next_++);
    }
    // After an abort: those that ended, in order, past the ones it stopped.
    void logRest() {
        for (; next_ < jobs_.size(); ++next_)
            if (jobs_[next_].state == JobState::Ended) logJob(next_);
    }

private:
    void logJob(std::size_t at) {
        const Job& job = jobs_[at];
        if (job.state != JobState::Ended) return;
        logProgress(false, "   Converting %ld of %ld: %s", static_cast<long>(at + 1), static_cast<long>(jobs_.size()),
                    job.source->path.c_str());
        if (job.failure)
            logProgress(false, "      ERROR: Could not convert: %s (%s)", job.source->path.c_str(),
                        job.failure->c_str());
    }
    const std::vector<Job>& jobs_;
    std::size_t next_ = 0;
};

// The conversions of jobs, as many at once as the run has processors; each
// finished one joins the index and the journal.
void runConversions(const std::string& ffmpeg, std::vector<Job>& jobs, int kbps, const std::string& settings,
                    Journal& journal, ConversionIndex& index, ConvertedSongs& result) {
    const unsigned slots = conversionsAtOnce();
    std::size_t running = 0;
    std::size_t nextJob = 0;
    OrderedLines lines(jobs);
    ConversionProgress progress{0, jobs.size()};
    reportConversionProgress(progress);
    platform::catchInterrupts(true);
    const auto ended = [&](Job& job, std::optional<std::string> failure) {
        job.state = JobState::Ended;
        job.failure = std::move(failure);
        if (job.failure) {
            removeFilesOf(job);
            result.failed.push_back(job.source->path);
        }
        ++progress.filesDone;
        reportConversionProgress(progress);
    };
    while (nextJob < jobs.size() || running > 0) {
        if (platform::interruptRequested()) abortRequested = true;
        if (abortRequested) break;
        while (running < slots && nextJob < jobs.size()) {
            Job& job = jobs[nextJob++];
            if (std::optional<std::string> unwritable = cacheWritable(job)) {
                ended(job, std::move(unwritable));
                continue;
            }
            job.started = std::chrono::steady_clock::now();
            if (!platform::startProgram(ffmpeg, conversionArguments(job.source->path, job.temporary, kbps),
                                        job.program, job.errorOutput)) {
                ended(job, std::string("ffmpeg could not be started"));
                continue;
            }
            job.state = JobState::Running;
            ++running;
        }
        bool anyEnded = false;
        for (Job& job : jobs) {
            if (job.state != JobState::Running) continue;
            platform::ProgramEnd end = platform::programEnd(job.program);
            std::optional<std::string> failure;
            if (end == platform::ProgramEnd::Running) {
                if (std::chrono::steady_clock::now() - job.started <= conversionTimeLimit) continue;
                platform::stopProgram(job.program);
                failure = "took longer than " + limitText(conversionTimeLimit);
            }
            anyEnded = true;
            --running;
            if (platform::interruptRequested()) abortRequested = true;
            // A conversion the abort's signal ended is no failure but the abort's.
            if (abortRequested && end != platform::ProgramEnd::Succeeded) {
                job.state = JobState::Stopped;
                removeFilesOf(job);
                continue;
            }
            if (!failure) failure = finish(job, end, kbps, settings, journal, index, result);
            ended(job, std::move(failure));
        }
        lines.logEnded();
        pumpMessages(0);
        if (!anyEnded) std::this_thread::sleep_for(kPollInterval);
    }
    // An abort ends the conversions under way at once, each with all it started.
    for (Job& job : jobs) {
        if (job.state != JobState::Running) continue;
        platform::stopProgram(job.program);
        job.state = JobState::Stopped;
        removeFilesOf(job);
    }
    lines.logRest();
    progress.over = true;
    reportConversionProgress(progress);
    platform::catchInterrupts(false);
}

// Files a conversion under way leaves when the run is stopped dead.
void removeLeftovers(const std::string& cacheFolder) {
    std::vector<platform::DirEntry> entries;
    if (!platform::listFolder(joinName(cacheFolder, "*.*"), entries)) return;
    for (const platform::DirEntry& entry : entries)
        if (!entry.isFolder && isConversionLeftover(entry.name)) platform::removeFile(joinName(cacheFolder, entry.name));
}

// Files of the cache's own form that the index does not name: left by an
// index that was lost, or by sources that are gone.
void removeUnnamedFiles(const std::string& cacheFolder, const ConversionIndex& index) {
    std::vector<platform::DirEntry> entries;
    if (!platform::listFolder(joinName(cacheFolder, "*.*"), entries)) return;
    std::vector<std::string> named;
    for (const auto& entry : index.bySource) named.push_back(entry.second.outputName);
    std::sort(named.begin(), named.end());
    for (const platform::DirEntry& entry : entries) {
        if (entry.isFolder || !isConvertedFolderName(entry.name)) continue;
        if (std::binary_search(named.begin(), named.end(), entry.name)) continue;
        platform::removeFile(joinName(cacheFolder, entry.name));
    }
}

// The index as the last run left it: its file, and the journal of a run that
// was stopped before it could fold its conversions in.
ConversionIndex previousIndex(const std::optional<std::string>& indexText,
                              const std::optional<std::string>& journalText) {
    std::optional<ConversionIndex> previous;
    if (indexText && !indexText->empty()) {
        previous = parseConversionIndex(*indexText);
        if (!previous && !isOlderConversionIndex(*indexText))
            logProgress(false, "   The conversion cache's index was damaged; its songs are converted again");
    }
    if (!previous) previous.emplace();   // a missing or damaged index holds nothing: every source is converted
    if (journalText)
        for (auto& [source, conversion] : parseConversionJournal(*journalText).bySource)
            previous->bySource.insert_or_assign(source, std::move(conversion));
    return std::move(*previous);
}

// The index's entry for a source when its MP3 stands for it (same path,
// stamp and settings, the MP3 there at the stamp it was made with, as the
// drive's files are trusted), which then goes into the result; none when the
// source is to be converted.
const Conversion* takenFromCache(const ConversionIndex& index, const ConversionSource& source,
                                 const std::string& output, const std::string& settings, ConvertedSongs& result) {
    const auto found = index.bySource.find(source.path);
    platform::FileStamp stamp;
    if (found == index.bySource.end() || !(found->second.source == source.stamp) ||
        found->second.settings != settings || !platform::fileStamp(output, stamp) || !(stamp == found->second.output))
        return nullptr;
    result.mp3BySource[source.path] = output;
    result.mp3Stamps[source.path] = stamp;
    return &found->second;
}

}  // namespace

int conversionBitrate(int bitrateKbps) { return knownBitrate(bitrateKbps); }

ConvertedSongs cachedConversions(const std::vector<ConversionSource>& sources, const std::string& cacheFolder,
                                 int bitrateKbps) {
    ConvertedSongs result;
    const ConversionIndex index = previousIndex(readWholeFile(joinName(cacheFolder, kConversionIndexName)),
                                                readWholeFile(joinName(cacheFolder, kConversionJournalName)));
    const std::string settings = conversionSettings(knownBitrate(bitrateKbps));
    for (const ConversionSource& source : sources)
        if (!takenFromCache(index, source, joinName(cacheFolder, convertedFileName(source.path)), settings, result))
            result.failed.push_back(source.path);
    return result;
}

std::vector<std::string> conversionArguments(const std::string& sourcePath, const std::string& outputPath,
                                             int bitrateKbps) {
    std::vector<std::string> arguments = {"-nostdin", "-hide_banner", "-nostats", "-loglevel", "level+info",
                                          // a file that is really a playlist of addresses reads no address
                                          "-protocol_whitelist", "file", "-i", "file:" + sourcePath};
    const std::vector<std::string> settings = settingArguments(bitrateKbps);
    arguments.insert(arguments.end(), settings.begin(), settings.end());
    arguments.push_back("-y");
    arguments.push_back("file:" + outputPath);
    return arguments;
}

std::string conversionSettings(int bitrateKbps) {
    std::string joined;
    for (const std::string& argument : settingArguments(bitrateKbps)) {
        if (!joined.empty()) joined.push_back(' ');
        joined += argument;
    }
    return joined;
}

ConvertedSongs convertSources(const std::vector<ConversionSource>& sources, const std::string& cacheFolder,
                              bool forgetOthers, int bitrateKbps) {
    const int kbps = knownBitrate(bitrateKbps);
    ConvertedSongs result;
    platform::createFolder(cacheFolder);
    removeLeftovers(cacheFolder);
    const std::string indexPath = joinName(cacheFolder, kConversionIndexName);
    const std::string journalPath = joinName(cacheFolder, kConversionJournalName);
    const std::optional<std::string> indexText = readWholeFile(indexPath);
    const std::optional<std::string> journalText = readWholeFile(journalPath);
    const ConversionIndex previous = previousIndex(indexText, journalText);
    ConversionIndex next;
    if (!forgetOthers) next = previous;
    const std::string settings = conversionSettings(kbps);

    std::vector<Job> jobs;
    for (const ConversionSource& source : sources) {
        const std::string output = joinName(cacheFolder, convertedFileName(source.path));
        if (const Conversion* kept = takenFromCache(previous, source, output, settings, result)) {
            next.bySource[source.path] = *kept;
            continue;
        }
        next.bySource.erase(source.path);
        jobs.push_back(Job{&source, output, withExtension(output, ".tmp"), withExtension(output, ".err")});
    }
    Journal journal(journalPath);
    if (!jobs.empty()) {
        const std::string ffmpeg = platform::findProgram("ffmpeg");
        if (ffmpeg.empty()) {
            logProgress(false, "   ERROR: Converting needs ffmpeg, which was not found; %ld audio files were not converted",
                        static_cast<long>(jobs.size()));
            for (const Job& job : jobs) result.failed.push_back(job.source->path);
        } else {
            journal.open(journalText);   // a journal that cannot be written fails each conversion with its reason
            runConversions(ffmpeg, jobs, kbps, settings, journal, next, result);
            journal.close();
        }
    }
    const std::string nextText = formatConversionIndex(next);
    if (!indexText || *indexText != nextText) {
        if (!replaceFileWhole(indexPath, joinName(cacheFolder, kConversionIndexTempName), nextText)) {
            logProgress(false, "   ERROR: Cannot write the conversion cache's index: %s", indexPath.c_str());
            result.cacheNotWritten = true;
        }
    }
    // What the journal held is in the index now; while the index could not be
    // written the journal keeps it for the next run.
    if (!result.cacheNotWritten) platform::removeFile(journalPath);
    if (forgetOthers) removeUnnamedFiles(cacheFolder, next);
    return result;
}

// The limit is read at each poll, so a new value also applies to conversions already started.
void setConversionTimeLimit(std::chrono::milliseconds limit) { conversionTimeLimit = limit; }
