#include "scan/audio_conversion.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <thread>

#include "base/message_pump.h"
#include "base/paths.h"
#include "base/progress_log.h"
#include "base/run_flags.h"
#include "base/text_file.h"
#include "formats/conversion_index.h"

namespace {

constexpr unsigned kMostConversionsAtOnce = 16;   // past this a machine's disk, not its cores, sets the pace
constexpr std::chrono::milliseconds kPollInterval{5};

std::chrono::milliseconds conversionTimeLimit = std::chrono::minutes(10);

// Everything after the input and before the output: the settings of the MP3.
const std::vector<std::string>& settingArguments() {
    static const std::vector<std::string> kSettings = {
        "-map", "0:a:0",
        "-map_metadata", "0:s:a:0",   // Ogg and Opus keep their tags on the stream,
        "-map_metadata", "0:g",       // FLAC and MP4 on the file
        "-c:a", "libmp3lame", "-b:a", "256k", "-ar", "44100",
        "-af", "aformat=channel_layouts=mono|stereo",
        "-id3v2_version", "3", "-write_id3v1", "0",
        "-f", "mp3",
    };
    return kSettings;
}

unsigned conversionsAtOnce() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores, 1u, kMostConversionsAtOnce);
}

std::string temporaryFor(const std::string& output) {
    return output.substr(0, output.size() - 4) + ".tmp";
}

void conversionFailed(const std::string& source, ConvertedSongs& result) {
    logProgress(false, "      ERROR: Could not convert: %s", source.c_str());
    result.failed.push_back(source);
}

struct Running {
    const ConversionSource* source;
    std::string output;
    platform::StartedProgram program;
    std::chrono::steady_clock::time_point started;
};

// The conversions of jobs, as many at once as there are cores; each finished
// one joins the index.
void runConversions(const std::string& ffmpeg, const std::vector<const ConversionSource*>& jobs,
                    const std::string& cacheFolder, const std::string& settings, ConversionIndex& index,
                    ConvertedSongs& result) {
    const unsigned slots = conversionsAtOnce();
    std::vector<Running> running;
    std::size_t nextJob = 0;
    ConversionProgress progress{0, jobs.size()};
    reportConversionProgress(progress);
    platform::catchInterrupts(true);
    while (nextJob < jobs.size() || !running.empty()) {
        if (platform::interruptRequested()) abortRequested = true;
        if (abortRequested) {
            for (Running& conversion : running) {
                platform::stopProgram(conversion.program);
                platform::removeFile(temporaryFor(conversion.output));
            }
            break;
        }
        while (running.size() < slots && nextJob < jobs.size() && !abortRequested) {
            const ConversionSource& job = *jobs[nextJob++];
            logProgress(false, "   Converting %ld of %ld: %s", static_cast<long>(nextJob),
                        static_cast<long>(jobs.size()), job.path.c_str());
            Running conversion{&job, joinName(cacheFolder, convertedFileName(job.path)), {},
                               std::chrono::steady_clock::now()};
            const std::string temporary = temporaryFor(conversion.output);
            platform::removeFile(temporary);
            if (!platform::startProgram(ffmpeg, conversionArguments(job.path, temporary), conversion.program)) {
                conversionFailed(job.path, result);
                ++progress.filesDone;
                reportConversionProgress(progress);
                continue;
            }
            running.push_back(std::move(conversion));
        }
        bool anyEnded = false;
        for (auto conversion = running.begin(); conversion != running.end();) {
            const std::string temporary = temporaryFor(conversion->output);
            platform::ProgramEnd end = platform::programEnd(conversion->program);
            if (end == platform::ProgramEnd::Running) {
                if (std::chrono::steady_clock::now() - conversion->started <= conversionTimeLimit) {
                    ++conversion;
                    continue;
                }
                platform::stopProgram(conversion->program);
                end = platform::ProgramEnd::Failed;
            }
            anyEnded = true;
            // Ctrl+C reaches the conversions too: one it ended is no failure but the abort's.
            if (platform::interruptRequested()) abortRequested = true;
            if (abortRequested && end != platform::ProgramEnd::Succeeded) {
                platform::removeFile(temporary);
                conversion = running.erase(conversion);
                continue;
            }
            unsigned long long size = 0;
            if (end == platform::ProgramEnd::Succeeded && platform::fileSize(temporary, size) && size > 0 &&
                platform::renameFile(temporary, conversion->output)) {
                const ConversionSource& source = *conversion->source;
                index.bySource[source.path] = Conversion{source.stamp, settings,
                                                         convertedFileName(source.path),
                                                         static_cast<std::int64_t>(size)};
                result.mp3BySource[source.path] = conversion->output;
                platform::FileStamp stamp;
                if (platform::fileStamp(conversion->output, stamp)) result.mp3Stamps[source.path] = stamp;
            } else {
                platform::removeFile(temporary);
                conversionFailed(conversion->source->path, result);
            }
            conversion = running.erase(conversion);
            ++progress.filesDone;
            reportConversionProgress(progress);
        }
        pumpMessages(0);
        if (!anyEnded) std::this_thread::sleep_for(kPollInterval);
    }
    platform::catchInterrupts(false);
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

}  // namespace

std::vector<std::string> conversionArguments(const std::string& sourcePath, const std::string& outputPath) {
    std::vector<std::string> arguments = {"-nostdin", "-hide_banner", "-loglevel", "error",
                                          // a file that is really a playlist of addresses reads no address
                                          "-protocol_whitelist", "file", "-i", "file:" + sourcePath};
    const std::vector<std::string>& settings = settingArguments();
    arguments.insert(arguments.end(), settings.begin(), settings.end());
    arguments.push_back("-y");
    arguments.push_back("file:" + outputPath);
    return arguments;
}

std::string conversionSettings() {
    std::string joined;
    for (const std::string& argument : settingArguments()) {
        if (!joined.empty()) joined.push_back(' ');
        joined += argument;
    }
    return joined;
}

ConvertedSongs convertSources(const std::vector<ConversionSource>& sources, const std::string& cacheFolder,
                              bool forgetOthers) {
    ConvertedSongs result;
    platform::createFolder(cacheFolder);
    const std::string indexPath = joinName(cacheFolder, kConversionIndexName);
    const std::optional<std::string> indexText = readWholeFile(indexPath);
    std::optional<ConversionIndex> previous = indexText ? parseConversionIndex(*indexText) : std::nullopt;
    if (!previous) previous.emplace();   // a missing or damaged index holds nothing: every source is converted
    ConversionIndex next;
    if (!forgetOthers) next = *previous;
    const std::string settings = conversionSettings();

    std::vector<const ConversionSource*> jobs;
    for (const ConversionSource& source : sources) {
        const std::string output = joinName(cacheFolder, convertedFileName(source.path));
        const auto found = previous->bySource.find(source.path);
        platform::FileStamp stamp;
        if (found != previous->bySource.end() && found->second.source == source.stamp &&
            found->second.settings == settings &&
            platform::fileStamp(output, stamp) && stamp.size == found->second.outputSize) {
            next.bySource[source.path] = found->second;
            result.mp3BySource[source.path] = output;
            result.mp3Stamps[source.path] = stamp;
            continue;
        }
        next.bySource.erase(source.path);
        jobs.push_back(&source);
    }
    if (!jobs.empty()) {
        const std::string ffmpeg = platform::findProgram("ffmpeg");
        if (ffmpeg.empty()) {
            logProgress(false, "   ERROR: Converting needs ffmpeg, which was not found; %ld audio files were not converted",
                        static_cast<long>(jobs.size()));
            for (const ConversionSource* job : jobs) result.failed.push_back(job->path);
        } else {
            runConversions(ffmpeg, jobs, cacheFolder, settings, next, result);
        }
    }
    const std::string nextText = formatConversionIndex(next);
    if (!indexText || *indexText != nextText) {
        if (!replaceFileWhole(indexPath, joinName(cacheFolder, kConversionIndexTempName), nextText))
            logProgress(false, "   ERROR: Cannot write the conversion cache's index: %s", indexPath.c_str());
    }
    if (forgetOthers) removeUnnamedFiles(cacheFolder, next);
    return result;
}

void setConversionTimeLimit(std::chrono::milliseconds limit) { conversionTimeLimit = limit; }
