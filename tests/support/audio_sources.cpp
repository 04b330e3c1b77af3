/*
 * Makes tone files by running ffmpeg as a child process, and lets a test put a logging shell
 * script in its place. A request flows from makeTone, which builds the arguments, through
 * runToEnd, which repeats failed runs, to runOnce, which starts the program and waits. The script
 * from wrapFfmpeg appends a line per call to a log that ffmpegCalls and ffmpegCallIds read back.
 * PATH is shared by the whole process, so a SavedPath must exist before wrapFfmpeg changes it.
 */
#include "support/audio_sources.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "base/text_file.h"
#include "platform/platform.h"

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace audio {

namespace {

// A UTF-8 text as an argument the program hands on: ANSI on Windows.
std::string argumentText(const std::string& utf8) {
#if defined(_WIN32)
    // MultiByteToWideChar fails on a length of 0, so an empty text returns early.
    if (utf8.empty()) return utf8;
    const int length = static_cast<int>(utf8.size());
    // Each conversion runs twice: with no buffer it only measures, then it fills. The length is
    // passed explicitly, so no terminator is counted.
    const int wideSize = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wideSize), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, &wide[0], wideSize);
    const int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), wideSize, nullptr, 0, nullptr, nullptr);
    std::string ansi(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), wideSize, &ansi[0], size, nullptr, nullptr);
    return ansi;
#else
    return utf8;
#endif
}

int processId() {
#if defined(_WIN32)
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
}

// One run; what it wrote to its standard error goes to the test's.
bool runOnce(const std::string& program, const std::vector<std::string>& arguments, const std::string& errorPath) {
    platform::StartedProgram started;
    if (!platform::startProgram(program, arguments, started, errorPath)) {
        std::fprintf(stderr, "%s could not be started\n", program.c_str());
        return false;
    }
    platform::ProgramEnd end;
    while ((end = platform::programEnd(started)) == platform::ProgramEnd::Running)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (end == platform::ProgramEnd::Succeeded) return true;
    // Read only after the program has ended, so its message is complete. An unreadable file counts
    // as empty text.
    const std::string said = readWholeFile(errorPath).value_or(std::string());
    std::fprintf(stderr, "%s ended with status %d: %s\n", program.c_str(), started.exitStatus, said.c_str());
    return false;
}

}  // namespace

std::string ffmpeg() { return platform::findProgram("ffmpeg"); }

bool runToEnd(const std::string& program, const std::vector<std::string>& arguments) {
    // The process id and this atomic count keep parallel runs apart: the third call in process 812
    // gets a name ending in "-812-3.err". All attempts of one call share that file.
    static std::atomic<int> runs{0};
    const std::string errorPath = (std::filesystem::temp_directory_path() /
                                   ("sorvanel-fixture-" + std::to_string(processId()) + "-" + std::to_string(++runs) + ".err"))
                                      .string();
    bool ended = false;
    for (int attempt = 0; attempt < 3 && !ended; ++attempt) ended = runOnce(program, arguments, errorPath);
    // With an error code, remove does not throw if the file cannot be deleted.
    std::error_code ignored;
    std::filesystem::remove(errorPath, ignored);
    return ended;
}

bool makeTone(const std::string& path, const Tags& tags, double seconds, int sampleRate, int channels,
              const std::vector<std::string>& encoding) {
    const std::string program = ffmpeg();
    if (program.empty()) return false;
    char source[96];
    // 1.5 seconds at 44100 gives "sine=frequency=440:duration=1.50:sample_rate=44100"; durations
    // are rounded to hundredths.
    std::snprintf(source, sizeof source, "sine=frequency=440:duration=%.2f:sample_rate=%d", seconds, sampleRate);
    std::vector<std::string> arguments = {"-nostdin", "-hide_banner", "-loglevel", "error", "-f", "lavfi",
                                          "-i", source, "-ac", std::to_string(channels)};
    const std::pair<const char*, const std::string*> fields[] = {
        {"title", &tags.title}, {"artist", &tags.artist}, {"album", &tags.album},
        {"genre", &tags.genre}, {"track", &tags.track}};
    for (const auto& [name, value] : fields) {
        if (value->empty()) continue;
        arguments.push_back("-metadata");
        arguments.push_back(std::string(name) + "=" + argumentText(*value));
    }
    // ffmpeg applies options to the next file named, so the encoding must stand after the input
    // and before the output path.
    arguments.insert(arguments.end(), encoding.begin(), encoding.end());
    arguments.push_back("-y");
    // The "file:" prefix keeps a colon in the path from being read as a protocol.
    arguments.push_back("file:" + path);
    return runToEnd(program, arguments);
}

SavedPath::SavedPath() {
    const char* path = std::getenv("PATH");
    // An unset PATH is saved as empty text, since a std::string cannot be built from null.
    saved_ = path ? path : "";
}

SavedPath::~SavedPath() { setPath(saved_); }

void setPath(const std::string& value) {
#if defined(_WIN32)
    _putenv_s("PATH", value.c_str());
#else
    setenv("PATH", value.c_str(), 1);
#endif
}

// $$ is the shell's process id, which a program started by exec in the body keeps. As bin comes
// first in PATH, a plain "ffmpeg" in the body would find the wrapper again.
void wrapFfmpeg(const std::string& bin, const std::string& calls, const std::string& body,
                const std::string& pathAfter) {
    std::filesystem::create_directories(bin);
    const std::string wrapper = bin + "/ffmpeg";
    if (std::FILE* file = std::fopen(wrapper.c_str(), "wb")) {
        const std::string script = "#!/bin/sh\necho \"call $$\" >> '" + calls + "'\n" + body + "\n";
        std::fwrite(script.data(), 1, script.size(), file);
        std::fclose(file);
    }
    // fopen creates the file without execute permission, which running it by name needs.
    std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
    setPath(bin + ":" + pathAfter);
}

int ffmpegCalls(const std::string& calls) {
    std::FILE* file = std::fopen(calls.c_str(), "rb");
    // No log yet means no calls.
    if (!file) return 0;
    int lines = 0;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
        if (c == '\n') ++lines;
    std::fclose(file);
    return lines;
}

// Ids come in log order: "call 41" then "call 57" gives {41, 57}. Reading stops at the first line
// of another form.
std::vector<int> ffmpegCallIds(const std::string& calls) {
    std::vector<int> ids;
    std::FILE* file = std::fopen(calls.c_str(), "rb");
    if (!file) return ids;
    int id = 0;
    while (std::fscanf(file, "call %d\n", &id) == 1) ids.push_back(id);
    std::fclose(file);
    return ids;
}

namespace {

bool processGroupLivesNow(int group) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Only all-digit names in /proc are processes.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::FILE* file = std::fopen((entry.path() / "stat").string().c_str(), "rb");
        // A process may end between the listing and this open.
        if (!file) continue;
        char line[1024] = {};
        const std::size_t got = std::fread(line, 1, sizeof line - 1, file);
        std::fclose(file);
        const std::string stat(line, got);
        // The name in parentheses may itself hold spaces or ')', so fields are read after the last
        // one: "41 (a) b) S 7 40" gives state S, parent 7, group 40.
        const std::size_t afterName = stat.rfind(')');
        if (afterName == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        int processGroup = 0;
        if (std::sscanf(stat.c_str() + afterName + 1, " %c %d %d", &state, &parent, &processGroup) != 3) continue;
        // Zombie (Z) and dead (X) entries have already ended, so they do not keep the group alive.
        if (processGroup == group && state != 'Z' && state != 'X') return true;
    }
    return false;
}

}  // namespace

// Returns false at the first look that finds no live member; true takes all 100 looks, about five
// seconds.
bool processGroupLives(int group) {
    // A killed process leaves /proc only once the system has ended it and its
    // new parent has reaped it: a moment after the kill, never minutes.
    for (int look = 0; look < 100; ++look) {
        if (!processGroupLivesNow(group)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

}  // namespace audio
