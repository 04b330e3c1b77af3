// Win32 implementation: the real dialog, message loop, message boxes, shell
// folder browser and file services, through the ANSI ("A") API. Listing and
// the folder browser read wide names, so that a name the ANSI code page cannot
// hold comes back as its 8.3 short form, which the ANSI calls can open.
#include "platform/platform.h"

#include <windows.h>
#include <commctrl.h>
#include <io.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/file_fault.h"
#include "platform/stand_in_drive.h"
#include "platform/url_path.h"
#include "resources/control_ids.h"

namespace platform {

const char kPathSeparator = '\\';

std::string nativePath(std::string_view backslashPath) { return std::string(backslashPath); }

// ---- ANSI and wide text -------------------------------------------------------

namespace {

bool shortNamesAvailable = true;

struct AnsiText {
    std::string text;
    bool exact = true;  // false: "?" stands for a character the code page lacks
};

// A wide text in the ANSI code page, without best-fit letters: a best fit
// (an "S" for U+015C) would name some other file and show another letter.
AnsiText ansiText(std::wstring_view wide) {
    AnsiText result;
    if (wide.empty()) return result;
    const UINT codePage = GetACP();
    const int length = static_cast<int>(wide.size());
    if (codePage == CP_UTF8) {
        // UTF-8 holds every character; only a lone surrogate has no form in it.
        DWORD flags = WC_ERR_INVALID_CHARS;
        int size = WideCharToMultiByte(codePage, flags, wide.data(), length, nullptr, 0, nullptr, nullptr);
        if (size <= 0) {
            flags = 0;
            result.exact = false;
            size = WideCharToMultiByte(codePage, flags, wide.data(), length, nullptr, 0, nullptr, nullptr);
        }
        if (size <= 0) return {std::string(), false};
        result.text.resize(static_cast<std::size_t>(size));
        WideCharToMultiByte(codePage, flags, wide.data(), length, &result.text[0], size, nullptr, nullptr);
        return result;
    }
    const int size =
        WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), length, nullptr, 0, "?", nullptr);
    if (size <= 0) return {std::string(), false};
    result.text.resize(static_cast<std::size_t>(size));
    BOOL usedDefault = FALSE;
    WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), length, &result.text[0], size, "?",
                        &usedDefault);
    result.exact = !usedDefault;
    return result;
}

std::wstring wideText(std::string_view ansi) {
    if (ansi.empty()) return std::wstring();
    const int length = static_cast<int>(ansi.size());
    const int size = MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, nullptr, 0);
    if (size <= 0) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, &wide[0], size);
    return wide;
}

// The 8.3 form of a whole path, "" when the system gives none.
std::wstring shortPath(const std::wstring& longPath) {
    const DWORD size = GetShortPathNameW(longPath.c_str(), nullptr, 0);
    if (size == 0) return std::wstring();
    std::wstring path(size, L'\0');
    const DWORD written = GetShortPathNameW(longPath.c_str(), &path[0], size);
    if (written == 0 || written >= size) return std::wstring();
    path.resize(written);
    return path;
}

std::vector<std::wstring> pathComponents(const std::wstring& path) {
    std::vector<std::wstring> components;
    std::size_t start = 0;
    for (;;) {
        const std::size_t cut = path.find(L'\\', start);
        components.push_back(path.substr(start, cut == std::wstring::npos ? cut : cut - start));
        if (cut == std::wstring::npos) return components;
        start = cut + 1;
    }
}

// A path for the ANSI calls. As in a listing, a folder that the code page
// cannot name goes by its short name; the others keep the names the user knows.
AnsiText ansiPath(const std::wstring& path) {
    const AnsiText whole = ansiText(path);
    if (whole.exact) return whole;
    const std::wstring shortForm = shortPath(path);
    const std::vector<std::wstring> longNames = pathComponents(path);
    const std::vector<std::wstring> shortNames = pathComponents(shortForm);
    if (shortForm.empty() || shortNames.size() != longNames.size()) return whole;
    AnsiText result;
    for (std::size_t i = 0; i < longNames.size(); ++i) {
        AnsiText name = ansiText(longNames[i]);
        if (!name.exact) name = ansiText(shortNames[i]);
        if (!name.exact) return whole;
        if (i > 0) result.text.push_back('\\');
        result.text += name.text;
    }
    return result;
}

}  // namespace

// ---- Main window ------------------------------------------------------------

namespace {

HWND mainWindow = nullptr;
WindowHandlers windowHandlers;

QuestionPolicy& policy() {
    static QuestionPolicy current;
    return current;
}

// The show state the program was started with, as WinMain's nCmdShow gives it.
int startupShowState() {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    return (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWDEFAULT;
}

void deliver(MessageKind kind, int id) {
    // A copy: the handler may run the pump, which re-enters this procedure.
    const auto onMessage = windowHandlers.onMessage;
    if (onMessage) onMessage(kind, id);
}

// An edit control takes at most 30000 characters through EM_REPLACESEL unless
// told otherwise: a longer settings file would come back cut short when the
// window saves it on close.
BOOL CALLBACK liftTextLimit(HWND child, LPARAM) {
    char name[16] = "";
    GetClassNameA(child, name, sizeof name);
    if (lstrcmpiA(name, "Edit") == 0) SendMessageA(child, EM_SETLIMITTEXT, 0, 0);
    return TRUE;
}

INT_PTR CALLBACK mainWindowProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        // The controls are reachable through the handle while the settings load.
        mainWindow = dialog;
        EnumChildWindows(dialog, liftTextLimit, 0);
        const auto onInit = windowHandlers.onInit;
        if (onInit) onInit();
        return TRUE;  // the first tab stop gets the focus
    }
    if (dialog != mainWindow) return FALSE;  // a window being created or retired
    switch (message) {
        case WM_COMMAND:
            deliver(MessageKind::Command, LOWORD(wParam));
            break;
        case WM_TIMER:
            deliver(MessageKind::Timer, static_cast<int>(wParam));
            break;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(dialog, &paint);
            EndPaint(dialog, &paint);
            break;
        }
        case WM_CLOSE:
        case WM_DESTROY:
            deliver(MessageKind::Close, 0);
            break;
        default:
            break;
    }
    return FALSE;
}

HWND control(int id) { return GetDlgItem(mainWindow, id); }

// Ctrl+Tab types a tab in the menu structure box, as its hint says. Left to the
// dialog manager, the key moves the focus on some systems (Wine), and the next
// keys land in other boxes.
bool typeTabInMenuBox(const MSG& message) {
    if (message.message != WM_KEYDOWN || message.wParam != VK_TAB) return false;
    if (GetKeyState(VK_CONTROL) >= 0 || GetKeyState(VK_MENU) < 0) return false;
    const HWND menuBox = control(IDC_MENU_STRUCTURE);
    if (!menuBox || message.hwnd != menuBox) return false;
    SendMessageA(menuBox, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("\t"));
    return true;
}

std::string zeroTerminated(std::string_view text) { return std::string(text); }

}  // namespace

void setProgramArguments(int, char**) {}  // Windows reads its own command line

bool createMainWindow(WindowHandlers handlers) {
    // A window made earlier (a test opens one per case) goes without a close
    // request: its handlers are dropped before it is destroyed.
    if (mainWindow) {
        const HWND retired = mainWindow;
        mainWindow = nullptr;
        windowHandlers = WindowHandlers{};
        DestroyWindow(retired);
    }
    InitCommonControls();
    windowHandlers = std::move(handlers);
    const HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_MAIN_WINDOW), nullptr,
                                           mainWindowProc, 0);
    mainWindow = dialog;
    return dialog != nullptr;
}

void showMainWindow(bool minimised, std::string_view) {
    ShowWindow(mainWindow, minimised ? SW_MINIMIZE : startupShowState());
}

void runMessageLoop() {
    MSG message;
    // GetMessage gives 0 for the quit message and -1 when it fails (no loop for ever then).
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (mainWindow && typeTabInMenuBox(message)) continue;
        if (mainWindow && IsDialogMessageA(mainWindow, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

bool dispatchPendingMessages() {
    bool quitTaken = false;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) quitTaken = true;
        if (mainWindow && typeTabInMenuBox(message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return quitTaken;
}

void postQuit() { PostQuitMessage(0); }

void postMessage(MessageKind kind, int id) {
    switch (kind) {
        case MessageKind::Command:
            PostMessageA(mainWindow, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control(id)));
            break;
        case MessageKind::Timer:
            PostMessageA(mainWindow, WM_TIMER, static_cast<WPARAM>(id), 0);
            break;
        case MessageKind::Close:
            PostMessageA(mainWindow, WM_CLOSE, 0, 0);
            break;
    }
}

unsigned long tickCount() { return GetTickCount(); }

std::string controlText(int id) {
    const HWND box = control(id);
    const LRESULT length = SendMessageA(box, WM_GETTEXTLENGTH, 0, 0);
    if (length <= 0) return std::string();
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    const LRESULT copied = SendMessageA(box, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
    return text;
}

void setControlText(int id, std::string_view text) {
    const std::string value = zeroTerminated(text);
    SendMessageA(control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value.c_str()));
}

void selectText(int id, int start, int end) {
    // EM_SETSEL reads both positions as signed ints: -1 passes through.
    SendMessageA(control(id), EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
}

void replaceSelection(int id, std::string_view text) {
    const std::string value = zeroTerminated(text);
    SendMessageA(control(id), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(value.c_str()));
}

bool isChecked(int id) { return SendMessageA(control(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

void setChecked(int id, bool checked) {
    SendMessageA(control(id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void enableControl(int id, bool enabled) { EnableWindow(control(id), enabled ? TRUE : FALSE); }

bool isControlEnabled(int id) { return IsWindowEnabled(control(id)) != FALSE; }

void setListItems(int id, const std::vector<std::string>& items) {
    SendMessageA(control(id), CB_RESETCONTENT, 0, 0);
    for (const std::string& item : items) SendMessageA(control(id), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
}

int chosenListItem(int id) {
    const LRESULT chosen = SendMessageA(control(id), CB_GETCURSEL, 0, 0);
    return chosen == CB_ERR ? -1 : static_cast<int>(chosen);
}

void chooseListItem(int id, int index) { SendMessageA(control(id), CB_SETCURSEL, static_cast<WPARAM>(index), 0); }

void startTimer(int id, unsigned milliseconds) {
    SetTimer(mainWindow, static_cast<UINT_PTR>(id), milliseconds, nullptr);
}

void killTimer(int id) { KillTimer(mainWindow, static_cast<UINT_PTR>(id)); }

// ---- Questions --------------------------------------------------------------

bool askYesNo(std::string_view title, std::string_view text) {
    if (policy().yesNo) return policy().yesNo(title, text);
    return MessageBoxA(nullptr, zeroTerminated(text).c_str(), zeroTerminated(title).c_str(), MB_YESNO) == IDYES;
}

void showOk(std::string_view title, std::string_view text) {
    if (policy().ok) {
        policy().ok(title, text);
        return;
    }
    MessageBoxA(nullptr, zeroTerminated(text).c_str(), zeroTerminated(title).c_str(), MB_OK);
}

FolderPick browseForFolder(std::string_view title, std::string& folder) {
    if (policy().folder) return policy().folder(title, folder);

    IMalloc* allocator = nullptr;
    if (FAILED(SHGetMalloc(&allocator)) || !allocator) return FolderPick::Cancelled;
    wchar_t displayName[MAX_PATH] = L"";  // the shell writes up to MAX_PATH characters
    const std::wstring titleText = wideText(title);
    BROWSEINFOW browse{};
    browse.hwndOwner = mainWindow;
    browse.pidlRoot = nullptr;  // the desktop
    browse.pszDisplayName = displayName;
    browse.lpszTitle = titleText.c_str();
    browse.ulFlags = BIF_RETURNONLYFSDIRS;

    FolderPick result = FolderPick::Cancelled;
    if (LPITEMIDLIST item = SHBrowseForFolderW(&browse)) {
        wchar_t path[MAX_PATH] = L"";
        if (SHGetPathFromIDListW(item, path)) {
            // The box and every file call take ANSI paths. Without a short
            // form the path keeps its "?", as the ANSI browser gave it.
            folder = ansiPath(path).text;
            result = FolderPick::Picked;
        } else {
            result = FolderPick::PickedWithoutPath;
        }
        allocator->Free(item);
    }
    allocator->Release();
    return result;
}

void openLogInNotepad() { WinExec("notepad.exe sorvanel_files\\sorv_log.txt", SW_SHOWNORMAL); }

std::string commandLine() {
    const char* line = GetCommandLineA();
    return line ? std::string(line) : std::string();
}

void setQuestionPolicy(QuestionPolicy newPolicy) { policy() = std::move(newPolicy); }

std::optional<std::string> unknownArgument() { return std::nullopt; }

void printError(std::string_view) {}  // a window program has no console to print on

// A window program has no console of its own; started from one, it may
// write to that of its parent (cmd.exe prints the lines beside its prompt).
void printResultLine(std::string_view text) {
    static const HANDLE console = [] {
        if (!AttachConsole(ATTACH_PARENT_PROCESS)) return INVALID_HANDLE_VALUE;
        return CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    }();
    if (console == INVALID_HANDLE_VALUE) return;
    const std::string line = std::string(text) + "\r\n";
    DWORD written = 0;
    WriteFile(console, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

const bool kConsoleProgram = false;
const bool kNamesAreUtf8 = false;

// The window's status box shows the progress; a GUI program has no terminal.
bool errorStreamIsTerminal() { return false; }
int terminalColumns() { return 80; }

// ---- Files ------------------------------------------------------------------

namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares as _strnicmp does: a shorter text ends in its terminator.
bool equalNoCase(std::string_view a, std::string_view b, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const char left = i < a.size() ? lowerAscii(a[i]) : '\0';
        const char right = i < b.size() ? lowerAscii(b[i]) : '\0';
        if (left != right) return false;
        if (left == '\0') return true;
    }
    return true;
}

// The short name that opens an entry whose long name the ANSI code page cannot
// hold; "" when there is none (8.3 names turned off on the volume).
std::string shortNameOf(const std::wstring& folder, const WIN32_FIND_DATAW& found) {
    if (!shortNamesAvailable) return std::string();
    std::wstring name = found.cAlternateFileName;
    if (name.empty()) {
        const std::wstring path = shortPath(folder + found.cFileName);
        name = path.substr(path.find_last_of(L"\\/") + 1);
    }
    const AnsiText text = ansiText(name);
    return text.exact ? text.text : std::string();
}

DirEntry listedEntry(const std::wstring& folder, const WIN32_FIND_DATAW& found) {
    DirEntry entry;
    entry.isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    AnsiText name = ansiText(found.cFileName);
    if (!name.exact) {
        std::string shortName = shortNameOf(folder, found);
        // Without one the "?" name stays: the scan skips it as a name the
        // library files cannot keep.
        if (!shortName.empty()) {
            entry.longName = std::move(name.text);
            entry.name = std::move(shortName);
            return entry;
        }
    }
    entry.name = std::move(name.text);
    return entry;
}

}  // namespace

bool listFolder(const std::string& patternPath, std::vector<DirEntry>& entries) {
    entries.clear();
    const std::wstring pattern = wideText(patternPath);
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        // The root of an empty drive has not even "." and "..": it is there all the same.
        const std::size_t cut = patternPath.find_last_of('\\');
        return cut != std::string::npos && patternPath.compare(cut + 1, std::string::npos, "*.*") == 0 &&
               folderExists(patternPath.substr(0, cut + 1));
    }
    const std::wstring folder = pattern.substr(0, pattern.find_last_of(L"\\/:") + 1);
    do {
        entries.push_back(listedEntry(folder, found));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return true;
}

namespace {

// The C library's error for the last Win32 file call that failed, so that
// lastFileError speaks as it does for stdio.
void noteSystemFileError() {
    switch (GetLastError()) {
        case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
        case ERROR_WRITE_PROTECT: errno = EROFS; break;
        case ERROR_ACCESS_DENIED: case ERROR_SHARING_VIOLATION: errno = EACCES; break;
        case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: errno = ENOENT; break;
        case ERROR_FILE_EXISTS: case ERROR_ALREADY_EXISTS: errno = EEXIST; break;
        default: errno = EIO; break;
    }
    noteFileError();
}

}  // namespace

bool copyFileNoOverwrite(const std::string& source, const std::string& target) {
    // A file already there is not this copy's to remove.
    if (GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    if (!passFileOperation()) return false;
    if (CopyFileA(source.c_str(), target.c_str(), TRUE)) return true;
    noteSystemFileError();
    // A copy cut short (full drive, drive gone) can leave a target of any length.
    DeleteFileA(target.c_str());
    return false;
}

void createFolder(const std::string& path) {
    if (passFileOperation()) CreateDirectoryA(path.c_str(), nullptr);
}

bool folderExists(const std::string& path) {
    // "E:" alone names the current folder of drive E:, not its root.
    const std::string asked = path.size() == 2 && path[1] == ':' ? path + "\\" : path;
    const DWORD attributes = GetFileAttributesA(asked.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool fileSize(const std::string& path, unsigned long long& size) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
    size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

namespace {

// A file's stamp from its attributes.
FileStamp stampOf(const WIN32_FILE_ATTRIBUTE_DATA& data) {
    return FileStamp{
        static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow),
        static_cast<std::int64_t>((static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                  data.ftLastWriteTime.dwLowDateTime)};
}

}  // namespace

bool fileStamp(const std::string& path, FileStamp& stamp) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
    stamp = stampOf(data);
    return true;
}

bool listFilesWithStamps(const std::string& folder, std::vector<ListedFile>& files) {
    files.clear();
    const std::string prefix = folder.empty() || folder.back() == '\\' ? folder : folder + "\\";
    std::vector<DirEntry> entries;
    if (!listFolder(prefix + "*.*", entries)) return false;
    for (const DirEntry& entry : entries) {
        if (entry.isFolder) continue;
        FileStamp stamp;
        const std::string path = prefix + entry.name;
        if (fileStamp(path, stamp)) files.push_back({entry.name, stamp});
    }
    return true;
}

bool renameFile(const std::string& from, const std::string& to) {
    if (!passFileOperation()) return false;
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return true;
    noteSystemFileError();
    return false;
}

namespace {

// A file whose clusters may be written over: a disk file that no other name
// shares and that is no reparse point (a link, a junction).
bool fileOfItsOwn(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information{};
    return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information) != 0 &&
           information.nNumberOfLinks == 1 &&
           (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

}  // namespace

bool overwriteFile(const std::string& path, std::string_view bytes) {
    if (!passFileOperation()) return false;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE && !fileOfItsOwn(file)) {
        CloseHandle(file);
        if (!DeleteFileA(path.c_str())) return false;
        file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (file == INVALID_HANDLE_VALUE) {
        noteSystemFileError();
        return false;
    }
    bool ok = passFileOperation();
    std::size_t written = 0;
    while (ok && written < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
        DWORD put = 0;
        ok = WriteFile(file, bytes.data() + written, chunk, &put, nullptr) != 0 && put > 0;
        if (!ok) noteSystemFileError();
        written += put;
    }
    // The file pointer stands after the last byte written.
    if (ok && SetEndOfFile(file) == 0) {
        noteSystemFileError();
        ok = false;
    }
    if (!CloseHandle(file) || !passFileOperation()) ok = false;
    return ok;
}

// Windows has no exchange of two names in one step (ReplaceFile passes
// through moments where the name is missing): the caller renames instead.
bool exchangeFiles(const std::string&, const std::string&) { return false; }

// A whole volume is flushed only with administrator rights.
bool flushDrive(const std::string&) { return false; }

bool driveSpace(const std::string& folder, DriveSpace& space) {
    if (standin::driveSpace(folder, space)) return true;
    ULARGE_INTEGER freeToCaller, total;
    if (!GetDiskFreeSpaceExA(folder.c_str(), &freeToCaller, &total, nullptr)) return false;
    space.freeBytes = freeToCaller.QuadPart;
    space.totalBytes = total.QuadPart;
    // The cluster size is asked of the volume's root, as GetDiskFreeSpaceA wants it.
    char root[MAX_PATH];
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    if (GetVolumePathNameA(folder.c_str(), root, sizeof root) &&
        GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters) &&
        sectorsPerCluster * bytesPerSector != 0)
        space.clusterBytes = static_cast<unsigned long long>(sectorsPerCluster) * bytesPerSector;
    else
        space.clusterBytes = 4096;  // a common cluster size, when the volume will not tell
    return true;
}

std::string userMusicFolder() {
    char folder[MAX_PATH];
    if (SHGetFolderPathA(nullptr, CSIDL_MYMUSIC, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK) return std::string();
    return folderExists(folder) ? std::string(folder) : std::string();
}

LockOutcome lockFile(const std::string& path, FileLock& lock) {
    // No sharing: while the handle is open, every other open of the file
    // fails, whatever it asks for. A folder that may not be written still
    // locks through an existing file opened for reading.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_SHARING_VIOLATION)
        file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION ? LockOutcome::HeldElsewhere : LockOutcome::Unavailable;
    lock.release();
    lock.handle_ = reinterpret_cast<std::intptr_t>(file);
    return LockOutcome::Taken;
}

LockOutcome lockExistingFileShared(const std::string& path, FileLock& lock) {
    // Others may read beside it, none may hold the file as lockFile does.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION ? LockOutcome::HeldElsewhere : LockOutcome::Unavailable;
    lock.release();
    lock.handle_ = reinterpret_cast<std::intptr_t>(file);
    return LockOutcome::Taken;
}

void FileLock::release() {
    if (handle_ != kNoHandle) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = kNoHandle;
}

PathKind pathKind(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return PathKind::Other;
    return PathKind::RegularFile;
}

PathKind pathKindAndStamp(const std::string& path, FileStamp& stamp) {
    // The attributes pathKind looks at, with the size and time fileStamp gives beside them.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return PathKind::Missing;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Folder;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) return PathKind::Other;
    stamp = stampOf(data);
    return PathKind::RegularFile;
}

std::FILE* openRegularFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return nullptr;
    // A device name or a pipe opens, but reading it could wait for ever.
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

bool seekFile(std::FILE* file, std::int64_t offset) { return _fseeki64(file, offset, SEEK_SET) == 0; }

std::int64_t fileLength(std::FILE* file) { return _filelengthi64(_fileno(file)); }

bool folderIdentity(const std::string& path, FolderIdentity& identity) {
    // A folder opens as a handle only with backup semantics; no access is asked for.
    const HANDLE folder = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(folder, &information) != 0;
    CloseHandle(folder);
    if (!known) return false;
    identity.volume = information.dwVolumeSerialNumber;
    identity.index = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    return true;
}

bool onDestinationDrive(std::string_view contentOrPageFolder, std::string_view songPath) {
    return equalNoCase(contentOrPageFolder, songPath, 2);
}

std::string deviceSongPath(std::string_view, std::string_view songPath) {
    std::string path(songPath);
    for (char& c : path)
        if (c == '\\') c = '/';
    if (path.size() >= 2 && path[1] == ':') path.erase(0, 1)[0] = '/';
    return path;
}

// A drive letter's colon became the first "/": the destination's drive
// gives it back. A network path kept its two leading separators.
std::string pathOfDevicePath(std::string_view contentOrPageFolder, std::string_view devicePath) {
    std::string path;
    if (contentOrPageFolder.size() >= 2 && contentOrPageFolder[1] == ':' && !devicePath.empty() &&
        devicePath[0] == '/') {
        path.assign(contentOrPageFolder.substr(0, 2));
        devicePath.remove_prefix(1);
    }
    path.append(devicePath);
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}



std::string absolutePath(const std::string& path) {
    std::string full(MAX_PATH * 4, '\0');
    const DWORD length = GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    return length > 0 && length < full.size() ? full.substr(0, length) : path;
}

std::string fileUrl(const std::string& path) {
    std::string full = absolutePath(path);
    for (char& c : full)
        if (c == '\\') c = '/';
    // "C:/Music" becomes "file:///C:/Music", "//server/share" "file://server/share".
    if (full.size() >= 2 && full[1] == ':') return "file:///" + full.substr(0, 2) + percentEncoded(full.substr(2));
    return "file:" + percentEncoded(full);
}

bool openInDefaultProgram(const std::string& path) {
    const std::wstring wide = [&] {
        const int length = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
        std::wstring text(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
        if (length > 0) MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, text.data(), length);
        return text;
    }();
    const HINSTANCE result = ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;
}

bool pathStartsWith(std::string_view path, std::string_view folder) {
    return path.size() >= folder.size() && equalNoCase(path, folder, folder.size());
}

// Windows never lists '<', '>', a backslash or a control byte, nor a real '?':
// a '?' stands for a character that the ANSI code page lacks in a name that has
// no short form.
bool nameFitsLibrary(std::string_view name) { return name.find('?') == std::string_view::npos; }

std::string playlistEntryAsPath(std::string_view utf8Entry, const std::string& playlistFolder) {
    if (utf8Entry.empty()) return std::string();
    const int length = static_cast<int>(utf8Entry.size());
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Entry.data(), length, nullptr, 0);
    if (size <= 0) return std::string(utf8Entry);
    std::wstring entry(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Entry.data(), length, &entry[0], size);
    const AnsiText text = ansiText(entry);
    if (text.exact) return text.text;
    // The "?" form matches no song: the file the entry names is reached as the scan reaches it.
    std::replace(entry.begin(), entry.end(), L'/', L'\\');
    const bool absolute = entry.compare(0, 2, L"\\\\") == 0 || (entry.size() >= 2 && entry[1] == L':');
    std::wstring path;
    if (absolute) {
        path = entry;
    } else if (entry[0] == L'\\') {
        path = wideText(playlistFolder.substr(0, 2)) + entry;   // from the root of the playlist's drive
    } else {
        path = wideText(playlistFolder);
        if (path.empty() || path.back() != L'\\') path += L'\\';
        path += entry;
    }
    const AnsiText reached = ansiPath(path);
    return reached.exact ? reached.text : text.text;
}

void setShortNamesAvailable(bool available) { shortNamesAvailable = available; }

void setStandInDrive(const std::string& root, unsigned long long bytes) { standin::set(root, bytes); }

// ---- Programs ---------------------------------------------------------------

namespace {

bool isFileW(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// One argument as the C runtime's command-line parser reads it back: quoted
// when it holds a blank, a tab or a quote (or is empty); inside the quotes a
// quote is escaped by a backslash, and the backslashes in front of a quote or
// of the closing quote are doubled. Other backslashes stand for themselves.
void appendQuoted(std::wstring& line, const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line.push_back(L'"');
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            line.append(2 * backslashes + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line.push_back(c);
    }
    line.append(2 * backslashes, L'\\');
    line.push_back(L'"');
}

HANDLE nullDevice(DWORD access) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

std::string findProgram(std::string_view name) {
    const std::wstring file = wideText(name) + L".exe";
    std::vector<std::wstring> folders;
    wchar_t self[MAX_PATH];
    const DWORD selfLength = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (selfLength > 0 && selfLength < MAX_PATH) {
        std::wstring folder(self, selfLength);
        folders.push_back(folder.substr(0, folder.find_last_of(L"\\/") + 1));
    }
    const DWORD pathLength = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (pathLength > 0) {
        std::wstring path(pathLength, L'\0');
        path.resize(GetEnvironmentVariableW(L"PATH", &path[0], pathLength));
        std::size_t start = 0;
        for (;;) {
            const std::size_t cut = path.find(L';', start);
            std::wstring folder = path.substr(start, cut == std::wstring::npos ? cut : cut - start);
            if (!folder.empty()) {
                if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
                folders.push_back(folder);
            }
            if (cut == std::wstring::npos) break;
            start = cut + 1;
        }
    }
    for (const std::wstring& folder : folders) {
        if (!isFileW(folder + file)) continue;
        const AnsiText path = ansiPath(folder + file);
        if (path.exact) return path.text;
    }
    return std::string();
}

namespace {

// A job object that ends every process in it when its last handle closes:
// this program's end, however it ends, ends the conversions too.
HANDLE killingJob() {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

void endGroup(StartedProgram& started) {
    if (!started.group) return;
    const HANDLE job = reinterpret_cast<HANDLE>(started.group);
    TerminateJobObject(job, 1);
    CloseHandle(job);
    started.group = 0;
}

}  // namespace

bool startProgram(const std::string& program, const std::vector<std::string>& arguments, StartedProgram& started,
                  const std::string& errorOutputPath) {
    const std::wstring application = wideText(program);
    std::wstring commandLine;
    appendQuoted(commandLine, application);
    for (const std::string& argument : arguments) {
        commandLine.push_back(L' ');
        appendQuoted(commandLine, wideText(argument));
    }
    HANDLE input = nullDevice(GENERIC_READ);
    HANDLE output = nullDevice(GENERIC_WRITE);
    HANDLE error = INVALID_HANDLE_VALUE;
    if (!errorOutputPath.empty()) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        error = CreateFileW(wideText(errorOutputPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    const bool errorWanted = !errorOutputPath.empty();
    if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE ||
        (errorWanted && error == INVALID_HANDLE_VALUE)) {
        for (HANDLE handle : {input, output, error})
            if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        return false;
    }
    // Only these handles are handed down: a file this program holds open
    // would otherwise stay open in the child, and could be neither renamed nor
    // deleted while it runs.
    HANDLE inherited[3] = {input, output, error};
    const DWORD inheritedCount = errorWanted ? 3 : 2;
    SIZE_T listSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<unsigned char> listBytes(listSize);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBytes.data());
    const bool listMade = InitializeProcThreadAttributeList(list, 1, 0, &listSize) &&
                          UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                                    inheritedCount * sizeof(HANDLE), nullptr, nullptr);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = output;
    startup.StartupInfo.hStdError = errorWanted ? error : output;
    startup.lpAttributeList = listMade ? list : nullptr;
    PROCESS_INFORMATION process{};
    // Suspended until it is in its job, so that nothing it starts escapes it.
    const BOOL created = listMade && CreateProcessW(application.c_str(), &commandLine[0], nullptr, nullptr, TRUE,
                                                    CREATE_NO_WINDOW | CREATE_SUSPENDED |
                                                        EXTENDED_STARTUPINFO_PRESENT,
                                                    nullptr, nullptr, &startup.StartupInfo, &process);
    if (listMade) DeleteProcThreadAttributeList(list);
    for (HANDLE handle : {input, output, error})
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    if (!created) return false;
    started.group = 0;
    HANDLE job = killingJob();
    if (job && AssignProcessToJobObject(job, process.hProcess)) {
        started.group = reinterpret_cast<std::intptr_t>(job);
    } else if (job) {
        CloseHandle(job);   // a system that refuses nested jobs runs it alone
    }
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    started.handle = reinterpret_cast<std::intptr_t>(process.hProcess);
    started.exitStatus = 0;
    return true;
}

ProgramEnd programEnd(StartedProgram& started) {
    if (!started.handle) return ProgramEnd::Failed;
    const HANDLE process = reinterpret_cast<HANDLE>(started.handle);
    if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) return ProgramEnd::Running;
    DWORD code = 1;
    const BOOL known = GetExitCodeProcess(process, &code);
    CloseHandle(process);
    started.handle = 0;
    endGroup(started);
    started.exitStatus = known ? static_cast<int>(code) : 1;
    return known && code == 0 ? ProgramEnd::Succeeded : ProgramEnd::Failed;
}

void stopProgram(StartedProgram& started) {
    if (!started.handle) return;
    const HANDLE process = reinterpret_cast<HANDLE>(started.handle);
    endGroup(started);
    TerminateProcess(process, 1);
    WaitForSingleObject(process, INFINITE);
    DWORD code = 1;
    started.exitStatus = GetExitCodeProcess(process, &code) ? static_cast<int>(code) : 1;
    CloseHandle(process);
    started.handle = 0;
}

unsigned usableProcessors() {
    DWORD_PTR processMask = 0;
    DWORD_PTR systemMask = 0;
    unsigned processors = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask))
        for (; processMask; processMask &= processMask - 1) ++processors;
    if (processors == 0) {
        SYSTEM_INFO system{};
        GetSystemInfo(&system);
        processors = system.dwNumberOfProcessors;
    }
    return processors == 0 ? 1 : processors;
}

void catchInterrupts(bool) {}
bool interruptRequested() { return false; }

}  // namespace platform
