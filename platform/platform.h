// The one boundary to the operating system. Everything above this header speaks
// the program's language; platform/win32 calls the real API, platform/posix keeps
// an in-memory model of the dialog and uses POSIX files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ---- Paths ----------------------------------------------------------------

// The separator that joins a folder and a name ('\\' on Windows, '/' on POSIX).
extern const char kPathSeparator;

// A path written with backslashes, as the program's fixed paths are
// ("usr\\db", "sorvanel_files\\sorvtree.txt"), in this system's form.
std::string nativePath(std::string_view backslashPath);

// ---- Main window ----------------------------------------------------------

enum class MessageKind { Command, Timer, Close };

struct WindowHandlers {
    std::function<void()> onInit;                         // WM_INITDIALOG
    std::function<void(MessageKind, int id)> onMessage;   // WM_COMMAND, WM_TIMER, WM_CLOSE/WM_DESTROY
};

// Creates the main window from dialog template 101, hidden. onInit runs during
// creation. Returns false when the window cannot be created.
bool createMainWindow(WindowHandlers handlers);

// Shows the window minimised (silent mode) or with the start-up show state.
// A system without windows prints withoutWindow on standard output instead
// of showing one that is not minimised.
void showMainWindow(bool minimised, std::string_view withoutWindow = {});

// Runs the message loop (IsDialogMessage first) until the quit message is taken.
void runMessageLoop();

// Removes and dispatches every pending message once. Returns true when the quit
// message was among them (it is consumed, as PeekMessage with PM_REMOVE does).
bool dispatchPendingMessages();

void postQuit();

// Puts a message into the queue, as a click, a timer tick or a close would.
void postMessage(MessageKind kind, int id);

// Milliseconds since start-up (GetTickCount).
unsigned long tickCount();

// Controls of the main window.
std::string controlText(int id);
void setControlText(int id, std::string_view text);           // WM_SETTEXT
void selectText(int id, int start, int end);                   // EM_SETSEL
void replaceSelection(int id, std::string_view text);          // EM_REPLACESEL
bool isChecked(int id);                                        // BM_GETCHECK
void setChecked(int id, bool checked);                         // BM_SETCHECK
void enableControl(int id, bool enabled);                      // EnableWindow
bool isControlEnabled(int id);                                 // IsWindowEnabled
// A drop-down list's items, and which one is chosen (-1: none).
void setListItems(int id, const std::vector<std::string>& items);   // CB_RESETCONTENT, CB_ADDSTRING
int chosenListItem(int id);                                          // CB_GETCURSEL
void chooseListItem(int id, int index);                              // CB_SETCURSEL
void startTimer(int id, unsigned milliseconds);
void killTimer(int id);

// ---- Questions ------------------------------------------------------------

// Message boxes without owner window and without icon.
bool askYesNo(std::string_view title, std::string_view text);
void showOk(std::string_view title, std::string_view text);

enum class FolderPick { Cancelled, Picked, PickedWithoutPath };

// The shell's folder browser. On Picked, folder holds the chosen path.
FolderPick browseForFolder(std::string_view title, std::string& folder);

// Starts Notepad on the log file; the outcome is not reported.
void openLogInNotepad();

// The full command line, program path first. POSIX builds it from the
// arguments that the entry point hands over (Windows ignores them).
std::string commandLine();
void setProgramArguments(int argc, char** argv);

// The first program argument this build does not understand, if any. POSIX
// knows "/s" only; Windows passes over what its command line holds besides.
std::optional<std::string> unknownArgument();

// A failure told to a person at a console: standard error on POSIX; nothing
// on Windows, whose program has no console.
void printError(std::string_view text);

// A result line for the person who started the program from a console:
// standard output on POSIX; on Windows the console of the program that
// started it, when there is one (nothing otherwise).
void printResultLine(std::string_view text);

// Whether the program is run from a shell and speaks on standard output and
// error (POSIX); the Windows program has only its window.
extern const bool kConsoleProgram;

// Whether standard error is a terminal a person watches, and how many columns
// it has (80 when it does not say).
bool errorStreamIsTerminal();
int terminalColumns();

// Test and unattended hooks: when a policy is set it answers instead of a
// real box. Without one, the POSIX build answers No, prints OK boxes on
// standard error and cancels the folder browser.
struct QuestionPolicy {
    std::function<bool(std::string_view title, std::string_view text)> yesNo;
    std::function<void(std::string_view title, std::string_view text)> ok;
    std::function<FolderPick(std::string_view title, std::string& folder)> folder;
};
void setQuestionPolicy(QuestionPolicy policy);

// ---- Files ----------------------------------------------------------------

struct DirEntry {
    std::string name;  // as paths take it
    bool isFolder = false;
    // Set only where paths take another name than text does: on Windows a name
    // the ANSI code page cannot hold is opened by its 8.3 short name, while
    // titles, folder menus and playlist names show the long one ("?" for each
    // character the code page lacks).
    std::string longName{};

    // The name as it becomes text (before nameAsDisplayText, base/windows1252.h).
    const std::string& textName() const { return longName.empty() ? name : longName; }
};

// Lists the entries of a folder that match a pattern path ("...\\*.*",
// "...\\*.trm") in the order the file system gives. Returns false when the
// listing cannot be started (missing folder, no access; for a pattern other than
// "*.*", also when nothing matches).
bool listFolder(const std::string& patternPath, std::vector<DirEntry>& entries);

// Copies a file; fails when the target exists. A copy that fails leaves no
// part of a target it created behind.
bool copyFileNoOverwrite(const std::string& source, const std::string& target);

// Whether a path names an existing folder.
bool folderExists(const std::string& path);

// The size of a file in bytes; false when it cannot be looked at.
bool fileSize(const std::string& path, unsigned long long& size);

// A file's size and last modification time, the quick check of whether it
// changed. The time is in the system's own unit (nanoseconds since 1970 on
// POSIX, 100-nanosecond ticks since 1601 on Windows): only compared, never shown.
struct FileStamp {
    std::int64_t size = 0;
    std::int64_t modified = 0;
};
inline bool operator==(const FileStamp& a, const FileStamp& b) {
    return a.size == b.size && a.modified == b.modified;
}
// False when the file cannot be looked at (missing, no access).
bool fileStamp(const std::string& path, FileStamp& stamp);

// The files of a folder (no sub-folders, links followed) with their stamps,
// as fileStamp gives them, in no set order; false when the folder cannot be
// listed. One look per file relative to the open folder instead of a whole
// path each, a large folder's shared out between threads: the player's
// folders hold tens of thousands of files.
struct ListedFile {
    std::string name;
    FileStamp stamp;
};
bool listFilesWithStamps(const std::string& folder, std::vector<ListedFile>& files);

// Renames a file, replacing a file of the new name; false when that fails.
bool renameFile(const std::string& from, const std::string& to);

// Makes the bytes a file's whole content, creating the file when it is
// missing. A file already there is written over from its start and then cut
// to their length, never emptied first, so it keeps its blocks: on some
// drives freeing blocks and taking new ones costs many times the writing. A
// name that holds a link, a FIFO or a file with other names as well gets a
// new file of its own instead, so nothing but this name's bytes is ever
// written over. False when the bytes could not all be written; the file then
// holds anything.
bool overwriteFile(const std::string& path, std::string_view bytes);

// Gives two regular files each other's names in one step: a process stopped
// at any moment leaves each name with one of the two files, whole. False, and
// both left as they were, when either is missing or not a regular file, or
// the system or the drive cannot exchange names (Windows never can).
bool exchangeFiles(const std::string& first, const std::string& second);

// Waits until everything written to files on the drive that holds a folder
// has reached the drive itself, not only the system's cache: what follows
// then reaches it after. False when the system cannot tell or a write failed.
bool flushDrive(const std::string& folder);

// Room on the drive that holds a folder: the bytes this user may still write,
// the drive's allocation unit, which every file takes whole, and its size.
struct DriveSpace {
    unsigned long long freeBytes = 0;
    unsigned long long clusterBytes = 0;
    unsigned long long totalBytes = 0;
};
// False when the system cannot tell.
bool driveSpace(const std::string& folder, DriveSpace& space);

// Creates one folder; an existing folder or a failure is not reported.
void createFolder(const std::string& path);

// The user's own music folder (the shell's My Music on Windows, $HOME/Music on
// POSIX) when the system names one that exists; empty otherwise.
std::string userMusicFolder();

// What a path names once links are followed.
enum class PathKind { Missing, RegularFile, Folder, Other };
PathKind pathKind(const std::string& path);

// pathKind and, for a regular file, fileStamp from one look at the path (a
// scan asks both of every song, and each look is a system call); the stamp is
// set only for a regular file.
PathKind pathKindAndStamp(const std::string& path, FileStamp& stamp);

// Opens a regular file for reading as bytes, as fopen "rb" does. Anything
// else (a FIFO, a device, a socket, a folder) gives nullptr, and is never
// waited on: a FIFO without a writer would block the open for ever.
std::FILE* openRegularFile(const std::string& path);

// Positions and lengths of an open file in 64 bits on every build (a long
// holds only 32 on Windows). The length is -1 when it cannot be had.
bool seekFile(std::FILE* file, std::int64_t offset);
std::int64_t fileLength(std::FILE* file);

// The identity of a folder, the same whichever path or link leads to it:
// device and inode on POSIX, volume serial and file index on Windows.
struct FolderIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FolderIdentity& other) const { return volume == other.volume && index == other.index; }
};
bool folderIdentity(const std::string& path, FolderIdentity& identity);

// Whether a song lies on the player's drive. contentOrPageFolder is the
// destination joined to usr\content or usr\db.
bool onDestinationDrive(std::string_view contentOrPageFolder, std::string_view songPath);

// The player's path of a song on its drive, before XML escaping
// ("E:\\Music\\a.mp3" gives "//Music/a.mp3").
std::string deviceSongPath(std::string_view contentOrPageFolder, std::string_view songPath);

// The path on this system of the file the player names by a device path, as
// deviceSongPath makes them ("//Music/a.mp3" gives "E:\\Music\\a.mp3").
std::string pathOfDevicePath(std::string_view contentOrPageFolder, std::string_view devicePath);

// A path of this system made absolute from the working directory.
std::string absolutePath(const std::string& path);

// A file: URL for a path of this system (made absolute), every byte outside
// letters, digits and "-._~/" percent-encoded.
std::string fileUrl(const std::string& path);

// Opens a file (the preview's index.html) in the user's default program for
// it; false when that fails. POSIX opens nothing: the caller prints the path.
bool openInDefaultProgram(const std::string& path);

// Whether a path begins with a folder path, compared as this system compares
// paths (case ignored on Windows, byte for byte on POSIX).
bool pathStartsWith(std::string_view path, std::string_view folder);

// Whether the library files can carry a file or folder name (they cannot carry
// '<', '>', a backslash or a control byte; Windows never lists such names, but
// lists a name that the ANSI code page cannot hold and that has no short name
// with "?" for each character it lacks, and such a path opens nothing).
bool nameFitsLibrary(std::string_view name);

// Whether the names this system lists are UTF-8 (POSIX), to be made the
// player's Windows-1252 text, or that text already (Windows' ANSI names).
extern const bool kNamesAreUtf8;

// A UTF-8 playlist entry (an ".m3u8" line) as the library's paths can match
// it. POSIX paths are the bytes themselves. Windows paths are ANSI: the entry
// in the code page, or, when it names a file whose name the code page cannot
// hold, the path the scan reaches that file by (short names where needed),
// the entry resolved against the playlist's folder. Bytes that are not UTF-8
// stay as they are.
std::string playlistEntryAsPath(std::string_view utf8Entry, const std::string& playlistFolder);

// An exclusive lock on a file, held while a FileLock lives. The system drops
// it when the process ends, however it ends: a killed run leaves no stale
// lock behind. flock on POSIX (fcntl where the file system has no flock), a
// handle opened without sharing on Windows.
enum class LockOutcome {
    Taken,
    HeldElsewhere,   // another process holds it
    Unavailable,     // the file cannot be made or opened, or the system cannot lock it
};

class FileLock;

// Takes the lock on a file, created (empty) when missing, without waiting.
LockOutcome lockFile(const std::string& path, FileLock& lock);

// Takes a shared lock on a file that exists, without waiting and without
// creating it (Unavailable when it is missing): any number of them may be
// held at once, none of them while lockFile's is. flock's shared lock on
// POSIX, a handle that shares only reading on Windows.
LockOutcome lockExistingFileShared(const std::string& path, FileLock& lock);

class FileLock {
public:
    FileLock() = default;
    ~FileLock() { release(); }
    FileLock(FileLock&& other) noexcept : handle_(other.handle_) { other.handle_ = kNoHandle; }
    FileLock& operator=(FileLock&& other) noexcept {
        if (this != &other) {
            release();
            handle_ = other.handle_;
            other.handle_ = kNoHandle;
        }
        return *this;
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return handle_ != kNoHandle; }

private:
    friend LockOutcome lockFile(const std::string& path, FileLock& lock);
    friend LockOutcome lockExistingFileShared(const std::string& path, FileLock& lock);
    static constexpr std::intptr_t kNoHandle = -1;
    void release();
    std::intptr_t handle_ = kNoHandle;
};

// ---- Writing files ----------------------------------------------------------

// Every change the program makes to a file passes through these or the file
// functions above (each create, write, flush, close, rename, delete and new
// folder is one operation), so that a test can make any one of them fail.

// fopen for writing ("wb", "ab", "r+b"); nullptr when it fails.
std::FILE* openFileForWriting(const std::string& path, const char* mode);
// fwrite of all the bytes; false when not all were written.
bool writeToFile(std::FILE* file, std::string_view bytes);
bool flushFile(std::FILE* file);
// fclose of any stream. For one opened for writing, false when the close
// failed or an earlier write or flush did: the file is not whole.
bool closeFile(std::FILE* file);
// Deletes a file; false when it could not be deleted (missing included).
bool removeFile(const std::string& path);

// The system's message for the last file operation of this thread that
// failed ("No space left on device").
std::string lastFileError();
// The error behind it, to keep it across a clean-up that may fail too.
int lastFileErrorNumber();
void setLastFileErrorNumber(int error);

// Test hook: the operation-th file operation counted from the program's start
// fails with the error a full disk, a read-only file system or an I/O error
// gives (0: none). The environment variable SORVANEL_FILE_FAULT sets it as
// "N", "N:ENOSPC", "N:EROFS" or "N:EIO"; "count" prints "File operations: N"
// on standard error when the program ends.
enum class FileFault { DiskFull, ReadOnly, InputOutput };
void failFileOperation(long operation, FileFault fault);
long fileOperationsPassed();

// ---- Programs ---------------------------------------------------------------

// The path of a program the user installed ("ffmpeg"): on Windows "name.exe"
// beside the running program first, then on PATH; on POSIX the first
// executable regular file of that name on PATH. Empty when none is found.
std::string findProgram(std::string_view name);

// A program started directly with an argument vector, never through a shell,
// so that no byte of an argument means anything but itself (on Windows the
// command line is quoted by the rules the C runtime parses it back with). Its
// standard input and output are the null device; its standard error is the
// file errorOutputPath names (made anew), or the null device when none is
// named. It runs with whatever it starts in a group of its own (a process
// group on POSIX, a job object on Windows), which is ended as a whole: when
// it is stopped, when it ends (what it left running goes with it) and, on
// Windows, when this program ends however it ends.
struct StartedProgram {
    std::intptr_t handle = 0;   // the process (POSIX: its id, its group's too)
    std::intptr_t group = 0;    // Windows: the job object; POSIX: unused
    int exitStatus = 0;         // once it ended: its status (POSIX: 128 + the signal that ended it)
};
bool startProgram(const std::string& program, const std::vector<std::string>& arguments, StartedProgram& started,
                  const std::string& errorOutputPath = std::string());

enum class ProgramEnd { Running, Succeeded, Failed };
// How a started program stands, without waiting; once it has ended it is gone,
// its group with it, and its end is given once.
ProgramEnd programEnd(StartedProgram& started);
// Ends a started program and its group at once and waits until it is gone.
void stopProgram(StartedProgram& started);

// How many processors this process may run on: its affinity mask and, on
// Linux, its cgroup's CPU quota; at least 1.
unsigned usableProcessors();

// While a run converts, an interrupt from the terminal (Ctrl+C on POSIX),
// SIGTERM and SIGHUP (a logout, a service stop, timeout) become a request to
// abort instead of ending the program there and then, so that no
// half-written file and no conversion is left behind. Windows has no such
// interrupt.
void catchInterrupts(bool on);
bool interruptRequested();

// Test hook: where no small file system can be mounted, driveSpace of root
// or a folder below it answers as for a drive of `bytes` (clusters of 4096
// bytes) whose files are those below root; writes there never run out of
// room. Several roots may stand in at once; 0 bytes ends one.
void setStandInDrive(const std::string& root, unsigned long long bytes);

// Test hook: the Windows listing acts as on a volume whose 8.3 short names are
// turned off. POSIX has no short names; there it changes nothing.
void setShortNamesAvailable(bool available);

}  // namespace platform
