// POSIX implementation: no window system. The main window is an in-memory model
// of the dialog's controls, the message queue holds what tests (or the timer)
// post, questions are answered by a policy, and files go through POSIX calls.
#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>

#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <map>
#include <optional>
#include <thread>

#include "platform/file_fault.h"
#include "platform/stand_in_drive.h"
#include "platform/url_path.h"

namespace platform {

// The extern declaration in the header, seen first, gives this const external linkage; a const at
// namespace scope would otherwise be private to this source.
const char kPathSeparator = '/';

// Changes byte for byte, so the length stays and forward slashes pass as they are. A backslash is
// a legal character in a POSIX name, so a path that came from the file system must not go through
// here.
std::string nativePath(std::string_view backslashPath) {
    std::string path(backslashPath);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// ---- The dialog model -------------------------------------------------------

namespace {

// Controls come into being on first access by id, through the map's operator[]. An id nobody has
// set therefore reads as an empty, unchecked, enabled control with nothing chosen.
struct Control {
    std::string text;
    // Byte offsets into text, the end one past the last selected byte; equal offsets are a caret.
    int selectionStart = 0;
    int selectionEnd = 0;
    bool checked = false;
    bool enabled = true;
    std::vector<std::string> items;   // a drop-down list's
    int chosen = -1;
};

struct Message {
    MessageKind kind;
    int id;
};

// The steady clock keeps ticks regular when the wall clock is set while the program runs.
struct Timer {
    unsigned period;
    std::chrono::steady_clock::time_point due;
};

// The state behind all the window, control, queue and timer functions below. None of them takes a
// lock, so they must be called from one thread.
struct WindowModel {
    bool created = false;
    WindowHandlers handlers;
    std::map<int, Control> controls;
    std::deque<Message> queue;
    std::map<int, Timer> timers;
    // A flag and not an entry of the queue, so that quit waits behind every queued message and
    // several posts of it count as one.
    bool quitPosted = false;
};

// Built on first use, so it is ready even for a caller that runs while other sources still
// initialise their globals.
WindowModel& window() {
    static WindowModel model;
    return model;
}

QuestionPolicy& policy() {
    static QuestionPolicy current;
    return current;
}

std::vector<std::string>& programArguments() {
    static std::vector<std::string> arguments;
    return arguments;
}


// The commands of the POSIX program (the Windows one takes the same words).
bool isProgramCommand(std::string_view argument) {
    // Compares whole words and case: "/s" is known, "/S" and "/s " are not.
    for (const char* command : {"/s", "/n", "--check", "/check", "--preview", "/preview", "--preview-drive", "--dry-run"})
        if (argument == command) return true;
    return false;
}

void dispatch(const Message& message) {
    if (window().handlers.onMessage) window().handlers.onMessage(message.kind, message.id);
}

// Moves timers that are due into the queue, as WM_TIMER messages appear.
void queueDueTimers() {
    // One reading of the clock serves all timers, so they are judged against the same moment.
    const auto now = std::chrono::steady_clock::now();
    for (auto& [id, timer] : window().timers) {
        if (timer.due <= now) {
            window().queue.push_back({MessageKind::Timer, id});
            // Counted from now and not from the missed time, so a late look gives one tick instead
            // of a burst. With a period of 100 ms, due at 1000 and looked at in 1350, one message
            // is queued and the next is due at 1450.
            timer.due = now + std::chrono::milliseconds(timer.period);
        }
    }
}

}  // namespace

void setProgramArguments(int argc, char** argv) {
    // Copies the strings, the program's own path first at index 0, which unknownArgument relies on
    // when it starts at 1.
    programArguments().assign(argv, argv + argc);
}

bool createMainWindow(WindowHandlers handlers) {
    WindowModel& model = window();
    // Drops the controls, timers, queued messages and pending quit of an earlier window, so that
    // successive runs in one process do not see each other's state.
    model = WindowModel{};
    model.handlers = std::move(handlers);
    model.created = true;
    // Comes after the reset and after the handlers are in place: what onInit puts into controls,
    // timers or the queue has to survive.
    if (model.handlers.onInit) model.handlers.onInit();
    return true;
}

void showMainWindow(bool minimised, std::string_view withoutWindow) {
    if (minimised) return;
    // Written by length, as a string_view need not end in a zero byte; empty text writes nothing.
    std::fwrite(withoutWindow.data(), 1, withoutWindow.size(), stdout);
}

namespace {

enum class Taken { Message, Quit, Nothing };

// Takes the next message as GetMessage/PeekMessage would: posted messages and
// due timer ticks first, the quit message only when nothing else is pending.
Taken takeNextMessage() {
    WindowModel& model = window();
    queueDueTimers();
    if (!model.queue.empty()) {
        // Copied and taken off the queue before the handler runs, as the handler may post messages
        // or take further ones itself.
        const Message message = model.queue.front();
        model.queue.pop_front();
        dispatch(message);
        return Taken::Message;
    }
    if (model.quitPosted) {
        // Quit is consumed here. Left set, it would end the next message loop as soon as its queue
        // was empty.
        model.quitPosted = false;
        return Taken::Quit;
    }
    return Taken::Nothing;
}

}  // namespace

void runMessageLoop() {
    for (;;) {
        const Taken taken = takeNextMessage();
        if (taken == Taken::Quit) return;
        // Goes round again without sleeping, so whatever the handler just posted is taken before
        // the loop waits.
        if (taken == Taken::Message) continue;
        const auto& timers = window().timers;
        if (timers.empty()) return;  // nothing can ever arrive: do not wait for ever
        // Finds the earliest due time of all timers, since the map is ordered by id. With timers
        // due in 200 and 50 ms the loop sleeps 50, and takeNextMessage then turns the due one into
        // a message.
        auto next = timers.begin()->second.due;
        for (const auto& entry : timers) next = std::min(next, entry.second.due);
        std::this_thread::sleep_until(next);
    }
}

bool dispatchPendingMessages() {
    for (;;) {
        const Taken taken = takeNextMessage();
        // Messages that handlers post are dispatched in the same call, as the loop ends only on an
        // empty queue or on quit. A timer must have a longer period than its handling takes, or a
        // new tick keeps the loop going.
        if (taken != Taken::Message) return taken == Taken::Quit;
    }
}

void postQuit() { window().quitPosted = true; }

void postMessage(MessageKind kind, int id) { window().queue.push_back({kind, id}); }

unsigned long tickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole milliseconds: 12 s and 345678901 ns give 12000 + 345 = 12345. The mask keeps 32 bits
    // where long has 64, so the count wraps after about 49.7 days as GetTickCount does;
    // differences have to be taken in 32 bits too.
    return static_cast<unsigned long>(static_cast<unsigned long long>(now.tv_sec) * 1000u +
                                      static_cast<unsigned long long>(now.tv_nsec) / 1000000u) &
           0xffffffffUL;
}

std::string controlText(int id) { return window().controls[id].text; }

void setControlText(int id, std::string_view text) {
    Control& control = window().controls[id];
    control.text.assign(text);
    // The old offsets may lie past the end of the new text, so the caret goes back to the start.
    control.selectionStart = control.selectionEnd = 0;
}

void selectText(int id, int start, int end) {
    Control& control = window().controls[id];
    const int length = static_cast<int>(control.text.size());
    if (start == -1) {
        // Deselects, leaving the caret where the selection ended, as an edit control does.
        control.selectionStart = control.selectionEnd;
        return;
    }
    // An end of -1 means the end of the text, so 0 and -1 select everything. In a text of 5 bytes,
    // 2 to 9 becomes 2 to 5.
    if (end == -1 || end > length) end = length;
    start = std::clamp(start, 0, length);
    if (start > end) std::swap(start, end);
    control.selectionStart = start;
    control.selectionEnd = end;
}

void replaceSelection(int id, std::string_view text) {
    Control& control = window().controls[id];
    const int length = static_cast<int>(control.text.size());
    // Ordered and clamped once more before use: std::string::replace throws when its start lies
    // past the end of the text.
    const int start = std::clamp(std::min(control.selectionStart, control.selectionEnd), 0, length);
    const int end = std::clamp(std::max(control.selectionStart, control.selectionEnd), 0, length);
    control.text.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start), text);
    // Leaves the caret behind the inserted text, so repeated calls append one after another. In
    // "abc" with 1 to 2 selected, "XY" gives "aXYc" and a caret at 3.
    control.selectionStart = control.selectionEnd = start + static_cast<int>(text.size());
}

bool isChecked(int id) { return window().controls[id].checked; }

void setChecked(int id, bool checked) { window().controls[id].checked = checked; }

void enableControl(int id, bool enabled) { window().controls[id].enabled = enabled; }

bool isControlEnabled(int id) { return window().controls[id].enabled; }

void setListItems(int id, const std::vector<std::string>& items) {
    Control& control = window().controls[id];
    control.items = items;
    // An index into the old items would name some other item of the new list, or none at all.
    control.chosen = -1;
}

int chosenListItem(int id) { return window().controls[id].chosen; }

void chooseListItem(int id, int index) {
    Control& control = window().controls[id];
    // As CB_SETCURSEL: an index past the items chooses none.
    control.chosen = index >= 0 && index < static_cast<int>(control.items.size()) ? index : -1;
    // The text follows the choice, so controlText gives the chosen item, or an empty string when
    // none is chosen.
    control.text = control.chosen < 0 ? std::string() : control.items[static_cast<std::size_t>(control.chosen)];
}

void startTimer(int id, unsigned milliseconds) {
    // An id already in use gets the new period and starts anew; there is one timer for an id.
    window().timers[id] = Timer{milliseconds, std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds)};
}

// A tick that already stands in the queue stays there and is still dispatched, as it would be on
// Windows.
void killTimer(int id) { window().timers.erase(id); }

// ---- Questions --------------------------------------------------------------

bool askYesNo(std::string_view title, std::string_view text) {
    // A call here blocks as long as the policy takes to answer.
    if (policy().yesNo) return policy().yesNo(title, text);
    return false;  // unattended: nobody can say Yes
}

void showOk(std::string_view title, std::string_view text) {
    if (policy().ok) {
        policy().ok(title, text);
        return;
    }
    // The precision gives the length of each view, which need not end in a zero byte. The lengths
    // are cast because the format takes them as int.
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(title.size()), title.data(),
                 static_cast<int>(text.size()), text.data());
}

FolderPick browseForFolder(std::string_view title, std::string& folder) {
    // The policy fills in folder; without one the caller's string is left as it was.
    if (policy().folder) return policy().folder(title, folder);
    return FolderPick::Cancelled;
}

void openLogInNotepad() {
    std::fprintf(stderr, "The log is in sorvanel_files/sorv_log.txt\n");
}

// Joins with single spaces and without quoting, so an argument that holds a space cannot be told
// from two. unknownArgument reads the list itself for that reason.
std::string commandLine() {
    std::string line;
    for (const std::string& argument : programArguments()) {
        if (!line.empty()) line += ' ';
        line += argument;
    }
    return line;
}

void setQuestionPolicy(QuestionPolicy newPolicy) { policy() = std::move(newPolicy); }

std::optional<std::string> unknownArgument() {
    const std::vector<std::string>& arguments = programArguments();
    // Index 0 is the program's own path and is skipped. The first unknown word in the order given
    // is the one reported.
    for (std::size_t at = 1; at < arguments.size(); ++at)
        if (!isProgramCommand(arguments[at])) return arguments[at];
    return std::nullopt;
}

void printError(std::string_view text) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

void printResultLine(std::string_view text) {
    std::fprintf(stdout, "%.*s\n", static_cast<int>(text.size()), text.data());
    // Standard output is held back in a buffer when it goes to a pipe or a file; the flush lets
    // whoever reads it have the line at once.
    std::fflush(stdout);
}

const bool kConsoleProgram = true;
const bool kNamesAreUtf8 = true;

bool errorStreamIsTerminal() { return isatty(STDERR_FILENO) == 1; }

int terminalColumns() {
    winsize size{};
    // The call fails when standard error is not a terminal, and some terminals give 0 columns;
    // both fall through to 80.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

// ---- Files ------------------------------------------------------------------

namespace {

// Folds the ASCII letters by itself, so the result does not hang on the locale and the bytes of a
// UTF-8 character are compared as they are. "Song.TRM" ends with ".trm".
bool endsWithNoCase(std::string_view name, std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    const std::string_view tail = name.substr(name.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
        if (lower(static_cast<unsigned char>(tail[i])) != lower(static_cast<unsigned char>(suffix[i]))) return false;
    }
    return true;
}

// The two wildcards the program uses: "*.*" (everything) and "*.ext".
bool matchesPattern(std::string_view name, std::string_view pattern) {
    // Takes names without a dot as well, as Windows does, and also "." and "..", which listFolder
    // therefore hands to its caller.
    if (pattern == "*.*" || pattern == "*") return true;
    if (pattern.size() > 1 && pattern[0] == '*') return endsWithNoCase(name, pattern.substr(1));
    // Without a star the whole name must match: equal lengths make the comparison of endings one
    // of entire names, still ignoring case.
    return name.size() == pattern.size() && endsWithNoCase(name, pattern);
}

// Where the player's drive is mounted: the page or content folder less its
// last two components ("usr/db", "usr/content") and any trailing '/'.
std::string_view driveRoot(std::string_view folder) {
    // "/mnt/player/usr/db/" loses "db", then "usr", and leaves "/mnt/player". Both "usr/db" and
    // "/usr/db" leave an empty root. The result is a view into the argument and lives no longer
    // than its characters.
    for (int component = 0; component < 2; ++component) {
        while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
        const std::size_t slash = folder.rfind('/');
        folder = slash == std::string_view::npos ? std::string_view() : folder.substr(0, slash);
    }
    while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
    return folder;
}

// A file's stamp from what stat gave of it.
FileStamp stampOf(const struct stat& status) {
    // Seconds and nanoseconds in one number: 5 s and 7 ns give 5000000007. Widened to 64 bits
    // before the multiplication, as the product does not fit 32.
    return FileStamp{static_cast<std::int64_t>(status.st_size),
                     static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

}  // namespace

bool listFolder(const std::string& patternPath, std::vector<DirEntry>& entries) {
    entries.clear();
    const std::size_t slash = patternPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : patternPath.substr(0, slash + 1);
    const std::string pattern = slash == std::string::npos ? patternPath : patternPath.substr(slash + 1);
    DIR* directory = opendir(folder.c_str());
    if (!directory) return false;
    while (const dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (!matchesPattern(name, pattern)) continue;
        // The type from the listing itself spares a system call for most file systems' ordinary
        // entries.
        bool isFolder = entry->d_type == DT_DIR;
        // Links (followed, as a listing on Windows would) and file systems that
        // give no type need a look at the entry itself.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat status {};
            const std::string full = folder + (folder.back() == '/' ? "" : "/") + name;
            // A link that leads nowhere fails the look and is listed as something other than a
            // folder.
            isFolder = stat(full.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        }
        entries.push_back({name, isFolder});
    }
    closedir(directory);
    return !entries.empty() || pattern == "*.*";
}

bool listFilesWithStamps(const std::string& folder, std::vector<ListedFile>& files) {
    files.clear();
    DIR* directory = opendir(folder.c_str());
    if (!directory) return false;
    // The names are gathered first, by this thread alone, since one directory stream is not for
    // several threads to read; only the looks that follow are shared out.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(directory))
        if (entry->d_type != DT_DIR) names.emplace_back(entry->d_name);
    // The looks at the files are independent of each other: a large folder
    // shares them out.
    const int folderHandle = dirfd(directory);
    constexpr std::size_t kFilesPerPart = 4096;
    constexpr std::size_t kMostParts = 4;
    // Rounded up to whole parts and held to the most: 10000 names give 14095 / 4096 = 3 parts, and
    // 20000 would give 5 but get 4.
    const std::size_t parts = std::min(kMostParts, (names.size() + kFilesPerPart - 1) / kFilesPerPart);
    // An empty folder still gets one part. The step of the loop in look is found.size(), and a
    // step of 0 would never end for a folder with names.
    std::vector<std::vector<ListedFile>> found(std::max<std::size_t>(parts, 1));
    auto look = [&](std::size_t part) {
        // Part p takes the names p, p + n, p + 2n and so on for n parts: of three, part 1 takes 1,
        // 4, 7. No two threads touch the same name or the same result list, so no lock is needed.
        for (std::size_t k = part; k < names.size(); k += found.size()) {
            struct stat status {};
            // An entry gone since the listing is no file of the folder.
            if (fstatat(folderHandle, names[k].c_str(), &status, 0) != 0 || S_ISDIR(status.st_mode)) continue;
            found[part].push_back({std::move(names[k]), stampOf(status)});
        }
    };
    std::vector<std::thread> helpers;
    for (std::size_t part = 1; part < found.size(); ++part) helpers.emplace_back(look, part);
    // The calling thread does the first part itself, so a folder of up to 4096 names starts no
    // thread.
    look(0);
    // All helpers must be done before closedir, which closes the handle their looks are relative
    // to, and before their results are read.
    for (std::thread& helper : helpers) helper.join();
    closedir(directory);
    for (std::vector<ListedFile>& part : found)
        for (ListedFile& file : part) files.push_back(std::move(file));
    return true;
}

// The switch sees a whole copy as three operations: creating the target, writing it and closing
// it. The steps before the target exists leave nothing to clean up; from then on each failure
// removes it.
bool copyFileNoOverwrite(const std::string& source, const std::string& target) {
    // Not blocking: a song replaced by a FIFO since the scan must not hang the copy.
    const int in = open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return false;
    struct stat status {};
    // Asks the open descriptor and not the path, so the file found regular is the very one that is
    // read, even if the name changes hands meanwhile.
    if (fstat(in, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(in);
        return false;
    }
    // O_EXCL makes the check for an existing target and its creation one step. It also proves the
    // target is this call's own, which is what allows the unlink calls below.
    const int out = passFileOperation() ? open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644) : -1;
    if (out < 0) {
        noteFileError();
        close(in);
        return false;
    }
    bool ok = true;
    // Kept for the life of the thread, so copying many songs does not allocate and clear a
    // megabyte for each.
    static thread_local std::vector<char> buffer(1 << 20);
    // The kernel copies a large file without a round trip through user space;
    // for a small one its copy costs more than one read and one write.
    off_t remaining = status.st_size > static_cast<off_t>(buffer.size()) ? status.st_size : 0;
    // The copy's writes are one operation for the switch, whichever way they go.
    if (!passFileOperation()) {
        noteFileError();
        close(in);
        close(out);
        unlink(target.c_str());
        return false;
    }
    while (remaining > 0) {
        const ssize_t copied = copy_file_range(in, nullptr, out, nullptr, static_cast<std::size_t>(remaining), 0);
        // An error, for instance where the kernel cannot copy between these two file systems, is
        // no failure of the copy. Both descriptors stand where the kernel stopped, as it was given
        // no offsets, and the loop below carries on from there.
        if (copied <= 0) break;
        remaining -= copied;
    }
    for (;;) {
        // Runs after a complete kernel copy as well and then reads 0 bytes, which confirms the
        // end. A source that has grown since fstat is thus copied to its present end.
        const ssize_t got = read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ssize_t written = 0;
        // A write may take fewer bytes than it is given, so the rest is offered again from where
        // it stopped.
        while (written < got) {
            const ssize_t put = write(out, buffer.data() + written, static_cast<std::size_t>(got - written));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                noteFileError();
                ok = false;
                break;
            }
            written += put;
        }
        if (!ok) break;
    }
    close(in);
    // Some file systems report a failed write only when the file is closed, so the copy counts as
    // whole only after this. The close comes first in the condition: the descriptor must be given
    // up whatever the switch says.
    if (close(out) != 0 || !passFileOperation()) {
        noteFileError();
        ok = false;
    }
    // A partial target would pass for a finished song, and O_EXCL would refuse every later attempt
    // to copy it.
    if (!ok) unlink(target.c_str());
    return ok;
}

void createFolder(const std::string& path) {
    // Makes the last component only, so the parent folder must exist. The mode is narrowed by the
    // process's umask.
    if (passFileOperation()) mkdir(path.c_str(), 0777);
}

bool folderExists(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool fileSize(const std::string& path, unsigned long long& size) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return false;
    size = static_cast<unsigned long long>(status.st_size);
    return true;
}

bool fileStamp(const std::string& path, FileStamp& stamp) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return false;
    stamp = stampOf(status);
    return true;
}

bool renameFile(const std::string& from, const std::string& to) {
    // Within one file system the name passes from the old file to the new in one step. Between two
    // file systems rename fails, and nothing is copied instead.
    if (passFileOperation() && std::rename(from.c_str(), to.c_str()) == 0) return true;
    noteFileError();
    return false;
}

namespace {

// A file whose blocks may be written over: a regular file that no other name
// shares (a hard link kept elsewhere, as a backup, keeps its bytes). Its length.
std::optional<off_t> lengthOfOwnFile(int descriptor) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1) return std::nullopt;
    return status.st_size;
}

}  // namespace

bool overwriteFile(const std::string& path, std::string_view bytes) {
    // Not following a link, nor waiting for a FIFO's reader.
    if (!passFileOperation()) {
        noteFileError();
        return false;
    }
    int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    // errno is read here before another call can change it. ELOOP means the name is a link, ENXIO
    // a FIFO without a reader; both can be unlinked and replaced. Any other error, such as a
    // missing folder or no access, ends the call below.
    const bool replaceable = descriptor >= 0 || errno == ELOOP || errno == ENXIO;
    std::optional<off_t> length;
    // The open succeeded, but on something whose bytes are not this name's alone, such as a file
    // with a second hard link. It is closed untouched and the name gets a new file.
    if (descriptor >= 0 && !(length = lengthOfOwnFile(descriptor))) {
        close(descriptor);
        descriptor = -1;
    }
    if (descriptor < 0) {
        // Removes the name only: a link's target and a file's other names keep their bytes.
        if (!replaceable || unlink(path.c_str()) != 0) return false;
        // O_EXCL again, so that something that took the name since the unlink is not written to.
        descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0) return false;
        length = 0;
    }
    // All the writes and the cut count as one operation, passed even when there are no bytes to
    // write.
    bool ok = passFileOperation();
    std::size_t written = 0;
    while (ok && written < bytes.size()) {
        // Each write names its own offset, so a short one simply continues at written, starting
        // from 0 at the beginning of the file.
        const ssize_t put = pwrite(descriptor, bytes.data() + written, bytes.size() - written, static_cast<off_t>(written));
        if (put < 0 && errno == EINTR) continue;
        // A write that took nothing is treated as a failure, as the loop would otherwise repeat it
        // for ever.
        ok = put > 0;
        if (ok) written += static_cast<std::size_t>(put);
    }
    // The writes made the file at least this long; only a longer one is cut.
    if (ok && *length > static_cast<off_t>(bytes.size())) ok = ftruncate(descriptor, static_cast<off_t>(bytes.size())) == 0;
    if (!ok) noteFileError();
    // The descriptor is closed after a failed write too. The switch's closing operation is counted
    // only when the close itself succeeded.
    if (close(descriptor) != 0 || !passFileOperation()) {
        noteFileError();
        ok = false;
    }
    return ok;
}

bool exchangeFiles(const std::string& first, const std::string& second) {
#if defined(RENAME_EXCHANGE)
    // Filled by lstat, which looks at a link itself where stat would report the file it leads to.
    struct stat firstStatus {};
    struct stat secondStatus {};
    // The exchange itself takes any two entries: a folder or a link must not
    // end up under the other name.
    if (lstat(first.c_str(), &firstStatus) != 0 || !S_ISREG(firstStatus.st_mode) ||
        lstat(second.c_str(), &secondStatus) != 0 || !S_ISREG(secondStatus.st_mode))
        return false;
    if (passFileOperation() && renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0)
        return true;
    noteFileError();
    return false;
#else
    (void)first;
    (void)second;
    return false;
#endif
}

bool flushDrive(const std::string& folder) {
    // Any descriptor on the file system will do for syncfs; the folder serves because it needs no
    // file to be created or opened for writing.
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
#if defined(__linux__)
    // Writes back the whole file system and not just this folder, so the wait grows with what
    // other programs have pending there.
    const bool flushed = passFileOperation() && syncfs(descriptor) == 0;
#else
    // sync() elsewhere may return before the writes are done.
    const bool flushed = false;
#endif
    close(descriptor);
    return flushed;
}

bool driveSpace(const std::string& folder, DriveSpace& space) {
    if (standin::driveSpace(folder, space)) return true;
    struct statvfs drive {};
    if (statvfs(folder.c_str(), &drive) != 0 || drive.f_frsize == 0) return false;
    // f_bavail leaves out the blocks reserved for the superuser, which this user cannot fill. The
    // count is widened before multiplying, as blocks times bytes may not fit 32 bits.
    space.freeBytes = static_cast<unsigned long long>(drive.f_bavail) * drive.f_frsize;
    space.clusterBytes = drive.f_frsize;
    space.totalBytes = static_cast<unsigned long long>(drive.f_blocks) * drive.f_frsize;
    return true;
}

std::string userMusicFolder() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return std::string();
    std::string folder = home;
    // Both "/home/u" and "/home/u/" lead to "/home/u/Music".
    if (folder.back() != '/') folder += '/';
    folder += "Music";
    return folderExists(folder) ? folder : std::string();
}

PathKind pathKind(const std::string& path) {
    struct stat status {};
    // Missing stands for any failed look: no such name, a folder on the way that may not be
    // searched, or a link that leads nowhere.
    if (stat(path.c_str(), &status) != 0) return PathKind::Missing;
    if (S_ISREG(status.st_mode)) return PathKind::RegularFile;
    if (S_ISDIR(status.st_mode)) return PathKind::Folder;
    return PathKind::Other;
}

PathKind pathKindAndStamp(const std::string& path, FileStamp& stamp) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return PathKind::Missing;
    if (S_ISDIR(status.st_mode)) return PathKind::Folder;
    if (!S_ISREG(status.st_mode)) return PathKind::Other;
    stamp = stampOf(status);
    return PathKind::RegularFile;
}

std::FILE* openRegularFile(const std::string& path) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        return nullptr;
    }
    const int flags = fcntl(descriptor, F_GETFL);
    // Waiting was turned off for the open alone; with the flag cleared, the stream reads as one
    // from fopen would.
    if (flags >= 0) fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* file = fdopen(descriptor, "rb");
    // The stream takes over the descriptor only when fdopen succeeds; until then it has to be
    // closed here.
    if (!file) close(descriptor);
    return file;
}

bool seekFile(std::FILE* file, std::int64_t offset) {
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

std::int64_t fileLength(std::FILE* file) {
    struct stat status {};
    // Asks the system and leaves the read position alone. Bytes still in the buffer of a stream
    // opened for writing are not counted until it is flushed.
    if (fstat(fileno(file), &status) != 0) return -1;
    return static_cast<std::int64_t>(status.st_size);
}

bool folderIdentity(const std::string& path, FolderIdentity& identity) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return false;
    identity.volume = static_cast<std::uint64_t>(status.st_dev);
    identity.index = static_cast<std::uint64_t>(status.st_ino);
    return true;
}

bool onDestinationDrive(std::string_view contentOrPageFolder, std::string_view songPath) {
    const std::string_view root = driveRoot(contentOrPageFolder);
    // The slash after the root keeps "/mnt/player2/a.mp3" off the drive "/mnt/player". The
    // comparison is of text alone: links and ".." are not resolved, so both paths must be spelled
    // the same way.
    return songPath.size() > root.size() && songPath.substr(0, root.size()) == root &&
           songPath[root.size()] == '/';
}

std::string deviceSongPath(std::string_view contentOrPageFolder, std::string_view songPath) {
    const std::string_view root = driveRoot(contentOrPageFolder);
    // This slash and the one that begins the rest make the double slash: root "/mnt/player" and
    // "/mnt/player/Music/a.mp3" give "//Music/a.mp3". A song from outside the root keeps its whole
    // path behind the slash.
    std::string path = "/";
    if (songPath.substr(0, root.size()) == root) path.append(songPath.substr(root.size()));
    else path.append(songPath);
    return path;
}

std::string pathOfDevicePath(std::string_view contentOrPageFolder, std::string_view devicePath) {
    std::string path(driveRoot(contentOrPageFolder));
    // Takes off just the slash that deviceSongPath added. The second one stays as the separator:
    // "//Music/a.mp3" becomes "/mnt/player" followed by "/Music/a.mp3".
    if (!devicePath.empty() && devicePath[0] == '/') devicePath.remove_prefix(1);
    path.append(devicePath);
    return path;
}

std::string absolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    std::string folder(4096, '\0');
    // Fails when the working folder has been removed or its path does not fit the buffer; the path
    // then comes back relative.
    if (!getcwd(folder.data(), folder.size())) return path;
    // Cuts the buffer at the zero byte getcwd wrote, or the padding would stay in the middle of
    // the joined path.
    folder.resize(std::char_traits<char>::length(folder.c_str()));
    return folder + (folder.back() == '/' ? "" : "/") + path;
}

std::string fileUrl(const std::string& path) { return "file://" + percentEncoded(absolutePath(path)); }

bool openInDefaultProgram(const std::string&) { return false; }

bool pathStartsWith(std::string_view path, std::string_view folder) {
    // A bare prefix test with no regard for where a name ends: "/a/bc" begins with "/a/b". A
    // caller that means the folder itself passes it with its final slash. An empty folder matches
    // any path.
    return path.substr(0, folder.size()) == folder;
}

bool nameFitsLibrary(std::string_view name) {
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass, so names in UTF-8 with accents or other scripts fit.
        if (c == '<' || c == '>' || c == '\\' || (byte >= 0x01 && byte <= 0x1F)) return false;
    }
    return true;
}

std::string playlistEntryAsPath(std::string_view utf8Entry, const std::string&) { return std::string(utf8Entry); }

namespace {

// flock, and where the file system has none (some network ones) record
// locks: they are the process's, and no other descriptor of the file is ever
// opened here. A descriptor that could not be locked is closed.
LockOutcome lockDescriptor(int descriptor, bool exclusive, bool recordLocks) {
    int failure = 0;
    do failure = flock(descriptor, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0 ? 0 : errno;
    while (failure == EINTR);
    // EWOULDBLOCK is a real answer, that the lock is held, and must not be tried again another
    // way. Other errors mean flock does not work here, and the record lock gets its turn if the
    // descriptor allows it.
    if (failure != 0 && failure != EWOULDBLOCK && recordLocks) {
        // Start and length stay 0, which from SEEK_SET covers the whole file, however long it
        // grows.
        struct flock whole {};
        whole.l_type = exclusive ? F_WRLCK : F_RDLCK;
        whole.l_whence = SEEK_SET;
        do failure = fcntl(descriptor, F_SETLK, &whole) == 0 ? 0 : errno;
        while (failure == EINTR);
        // A held record lock may be refused with either error, depending on the system; both are
        // turned into the one that flock gives.
        if (failure == EACCES || failure == EAGAIN) failure = EWOULDBLOCK;
    }
    // The descriptor stays open and passes to the caller, as the lock lasts only as long as it
    // does.
    if (failure == 0) return LockOutcome::Taken;
    close(descriptor);
    return failure == EWOULDBLOCK ? LockOutcome::HeldElsewhere : LockOutcome::Unavailable;
}

}  // namespace

LockOutcome lockFile(const std::string& path, FileLock& lock) {
    // Not waiting on a FIFO of that name; a folder that may not be written
    // still locks through an existing file opened for reading.
    int descriptor = passFileOperation() ? open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666) : -1;
    const bool writable = descriptor >= 0;
    // Also reached when the switch failed the first open, so a fault there does not by itself
    // prevent locking an existing file.
    if (!writable) descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return LockOutcome::Unavailable;
    // A record lock for writing needs a descriptor open for writing.
    const LockOutcome outcome = lockDescriptor(descriptor, true, writable);
    if (outcome != LockOutcome::Taken) return outcome;
    // The lock held before is given up only once the new one is taken, so a failed attempt leaves
    // it in force. With flock, a lock object that already holds this same file gets HeldElsewhere,
    // as two separate opens conflict even within one process.
    lock.release();
    lock.handle_ = descriptor;
    return outcome;
}

LockOutcome lockExistingFileShared(const std::string& path, FileLock& lock) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return LockOutcome::Unavailable;
    // A shared record lock needs no more than a descriptor open for reading, so the fallback is
    // allowed here without condition.
    const LockOutcome outcome = lockDescriptor(descriptor, false, true);
    if (outcome != LockOutcome::Taken) return outcome;
    lock.release();
    lock.handle_ = descriptor;
    return outcome;
}

void FileLock::release() {
    // Closing is what unlocks. The descriptors are opened with O_CLOEXEC so that a started program
    // does not inherit one and keep the lock alive after this program has ended.
    if (handle_ != kNoHandle) close(static_cast<int>(handle_));
    handle_ = kNoHandle;
}

void setShortNamesAvailable(bool) {}

void setStandInDrive(const std::string& root, unsigned long long bytes) { standin::set(root, bytes); }

// ---- Programs ---------------------------------------------------------------

std::string findProgram(std::string_view name) {
    const char* path = std::getenv("PATH");
    // A name with a slash is a path and is not looked up on PATH.
    if (!path || name.empty() || name.find('/') != std::string_view::npos) return std::string();
    std::string_view folders(path);
    for (;;) {
        const std::size_t cut = folders.find(':');
        // "/usr/bin::/bin" gives "/usr/bin", an empty entry and "/bin". For the last entry cut is
        // npos, and substr takes all that is left.
        std::string folder(folders.substr(0, cut));
        if (folder.empty()) folder = ".";   // an empty entry is the working folder
        std::string candidate = folder + "/" + std::string(name);
        struct stat status {};
        // The execute bit alone is not enough, since folders carry it too.
        if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (cut == std::string_view::npos) return std::string();
        folders.remove_prefix(cut + 1);
    }
}

extern "C" char** environ;

bool startProgram(const std::string& program, const std::vector<std::string>& arguments, StartedProgram& started,
                  const std::string& errorOutputPath) {
    // Copies, because argv wants pointers to characters that may be changed while the arguments
    // are const. By convention the program comes first, as argument 0.
    std::vector<std::string> vector;
    vector.reserve(arguments.size() + 1);
    vector.push_back(program);
    vector.insert(vector.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers are collected only after the vector is complete: growing it could move the
    // strings and leave earlier pointers dangling.
    for (std::string& argument : vector) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    for (int descriptor : {0, 1, 2}) {
        if (descriptor == 2 && !errorOutputPath.empty())
            posix_spawn_file_actions_addopen(&actions, descriptor, errorOutputPath.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        else
            posix_spawn_file_actions_addopen(&actions, descriptor, "/dev/null",
                                             descriptor == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    // The child starts with the default handling of what this program catches or ignores.
    sigset_t defaults;
    // A signal this program ignores would stay ignored in the child across the exec, so it is set
    // back to the default explicitly.
    sigemptyset(&defaults);
    for (int caught : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, caught);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    // Blocked signals are inherited as well; with an empty mask the child can be reached by all of
    // them.
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // A group of its own, whose id is the child's: one kill ends whatever it started.
    posix_spawnattr_setpgroup(&attributes, 0);
    // The three settings above have no effect without their flags.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    pid_t child = 0;
    // Takes program as a path and does not search PATH; findProgram gives such a path. The child
    // gets this program's environment.
    const int result = posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) return false;
    // From here the caller owes the child a call of programEnd until it reports an end, or of
    // stopProgram. Without one of them the ended process is not reaped while this program runs.
    started.handle = child;
    started.exitStatus = 0;
    return true;
}

namespace {

// An exit with 3 gives 3, and an end by SIGKILL, signal 9, gives 137, as a shell reports it.
int statusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return 1;
}

// Ends what is left running in an ended program's group, then reaps the
// program. Until it is reaped its id, which is the group's, is given to no
// other process: the kill cannot reach a stranger's group.
int endGroupAndReap(pid_t child) {
    ::kill(-child, SIGKILL);
    int status = 0;
    // A signal caught while waiting interrupts the call without reaping anything, so it is made
    // again.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

ProgramEnd programEnd(StartedProgram& started) {
    // Covers a program that was not started and one whose end was already given. A handle of 0
    // must not reach the kill, where it would mean this program's own group.
    if (started.handle <= 0) return ProgramEnd::Failed;
    const pid_t child = static_cast<pid_t>(started.handle);
    siginfo_t ended{};
    // Looked at without reaping it, so that its group can still be ended.
    if (::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT) != 0) {
        started.handle = 0;
        started.exitStatus = 1;
        return ProgramEnd::Failed;
    }
    // With WNOHANG the call also succeeds when nothing has ended; the process id then stays 0, as
    // siginfo_t was cleared above.
    if (ended.si_pid == 0) return ProgramEnd::Running;
    const int status = endGroupAndReap(child);
    started.handle = 0;
    started.exitStatus = statusOf(status);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ProgramEnd::Succeeded : ProgramEnd::Failed;
}

void stopProgram(StartedProgram& started) {
    if (started.handle <= 0) return;
    const pid_t child = static_cast<pid_t>(started.handle);
    ::kill(-child, SIGKILL);
    ::kill(child, SIGKILL);   // should it not have its group yet
    // Waits for the end without reaping, so the id stays reserved and the second kill in
    // endGroupAndReap still means this group.
    siginfo_t ended{};
    while (::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    started.exitStatus = statusOf(endGroupAndReap(child));   // and what it started meanwhile
    started.handle = 0;
}

namespace {

// Can stand for no quota because a quota that is read comes to at least 1 processor.
constexpr unsigned kNoQuota = 0;

#ifdef __linux__
// The CPU quota of the cgroup v2 the process runs in and of each cgroup above
// it, the smallest: "max" or a quota and a period in cpu.max, rounded up to
// whole processors. kNoQuota when none sets one or it cannot be read.
unsigned cgroupProcessors() {
    std::FILE* membership = std::fopen("/proc/self/cgroup", "rb");
    if (!membership) return kNoQuota;
    char line[4096];
    std::string group;
    while (std::fgets(line, sizeof line, membership)) {
        const std::string_view text(line);
        if (text.substr(0, 3) == "0::") {   // the unified hierarchy's line
            // From "0::/user.slice/app" the path "/user.slice/app" is left, and the loop below
            // strips the line end.
            group = std::string(text.substr(3));
            while (!group.empty() && (group.back() == '\n' || group.back() == '\r')) group.pop_back();
            break;
        }
    }
    std::fclose(membership);
    if (group.empty() || group[0] != '/') return kNoQuota;
    unsigned fewest = kNoQuota;
    // Climbs from the process's own group to the root, "/a/b", "/a", "/", since a limit on any of
    // them binds the process. A group without a readable cpu.max is passed over.
    for (;;) {
        std::FILE* limit = std::fopen(("/sys/fs/cgroup" + group + "/cpu.max").c_str(), "rb");
        if (limit) {
            char quota[64] = {};
            long long period = 0;
            // The width of 63 leaves room for the final zero byte in quota. Text is read first
            // because the field may hold the word "max" in place of a number.
            if (std::fscanf(limit, "%63s %lld", quota, &period) == 2 && std::string_view(quota) != "max" &&
                period > 0) {
                const long long microseconds = std::atoll(quota);
                if (microseconds > 0) {
                    // "150000 100000" allows one and a half processors: (150000 + 99999) / 100000
                    // = 2.
                    const unsigned processors =
                        static_cast<unsigned>(std::max(1LL, (microseconds + period - 1) / period));
                    if (fewest == kNoQuota || processors < fewest) fewest = processors;
                }
            }
            std::fclose(limit);
        }
        if (group == "/") break;
        const std::size_t cut = group.find_last_of('/');
        // The parent of "/a" is "/" and not an empty string, so the check above ends the climb.
        group = cut == 0 ? "/" : group.substr(0, cut);
    }
    return fewest;
}
#endif

}  // namespace

unsigned usableProcessors() {
    // May be 0 when the count is unknown, which the final max turns into 1.
    unsigned processors = std::thread::hardware_concurrency();
#ifdef __linux__
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // On failure, as with more processors than the set can hold, the count from above stands.
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) processors = static_cast<unsigned>(CPU_COUNT(&allowed));
    const unsigned quota = cgroupProcessors();
    // A quota can only lower the count: 8 allowed processors with a quota of 2 give 2, and a quota
    // of 16 leaves 8.
    if (quota != kNoQuota && quota < processors) processors = quota;
#endif
    return std::max(processors, 1u);
}

namespace {

// The signals that end a run as Abort does while it converts.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A signal handler may write just a few kinds of object, and this is one; volatile makes
// interruptRequested read it afresh.
volatile std::sig_atomic_t interrupted = 0;
struct sigaction handlingBefore[std::size(kEndingSignals)] {};
bool catchingInterrupts = false;

// Sets the flag and nothing more, as most library calls are not allowed inside a signal handler.
// The run has to ask interruptRequested from time to time.
void noteInterrupt(int) { interrupted = 1; }

}  // namespace

void catchInterrupts(bool on) {
    // Turning it on twice would save noteInterrupt as the earlier handling, and turning it off
    // would then put that back instead of the original.
    if (on == catchingInterrupts) return;
    if (on) {
        // Cleared before the handlers are in place: an interrupt from an earlier run must not stop
        // this one, and one that arrives right after installation must not be wiped out.
        interrupted = 0;
        // No flags are set, SA_RESTART among them, so a system call that blocks may return with
        // EINTR; the waits and copies above repeat it then.
        struct sigaction action {};
        action.sa_handler = noteInterrupt;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
            ::sigaction(kEndingSignals[i], &action, &handlingBefore[i]);
    } else {
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
            ::sigaction(kEndingSignals[i], &handlingBefore[i], nullptr);
    }
    catchingInterrupts = on;
}

// Stays true after catchInterrupts(false), so the reason for an abort can still be asked once the
// handlers are gone; the next catchInterrupts(true) clears it.
bool interruptRequested() { return interrupted != 0; }

}  // namespace platform
