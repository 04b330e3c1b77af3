// Win32 implementation: the real dialog, message loop, message boxes, shell
// folder browser and file services, all through the ANSI ("A") API.
#include "platform/platform.h"

#include <windows.h>
#include <commctrl.h>
#include <io.h>
#include <shlobj.h>

#include "resources/control_ids.h"

namespace platform {

const char kPathSeparator = '\\';

std::string nativePath(std::string_view backslashPath) { return std::string(backslashPath); }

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

void showMainWindow(bool minimised) {
    ShowWindow(mainWindow, minimised ? SW_MINIMIZE : startupShowState());
}

void runMessageLoop() {
    MSG message;
    // GetMessage gives 0 for the quit message and -1 when it fails (no loop for ever then).
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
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

    constexpr ULONG kDisplayNameCapacity = MAX_PATH;  // the shell writes up to MAX_PATH bytes
    IMalloc* allocator = nullptr;
    if (FAILED(SHGetMalloc(&allocator)) || !allocator) return FolderPick::Cancelled;
    char* displayName = static_cast<char*>(allocator->Alloc(kDisplayNameCapacity));
    if (!displayName) {
        allocator->Release();
        return FolderPick::Cancelled;
    }
    const std::string titleText = zeroTerminated(title);
    BROWSEINFOA browse{};
    browse.hwndOwner = mainWindow;
    browse.pidlRoot = nullptr;  // the desktop
    browse.pszDisplayName = displayName;
    browse.lpszTitle = titleText.c_str();
    browse.ulFlags = BIF_RETURNONLYFSDIRS;

    FolderPick result = FolderPick::Cancelled;
    if (LPITEMIDLIST item = SHBrowseForFolderA(&browse)) {
        if (SHGetPathFromIDListA(item, displayName)) {
            folder = displayName;
            result = FolderPick::Picked;
        } else {
            result = FolderPick::PickedWithoutPath;
        }
        allocator->Free(item);
    }
    allocator->Free(displayName);
    allocator->Release();
    return result;
}

void openLogInNotepad() { WinExec("notepad.exe sorvanel_files\\sorv_log.txt", SW_SHOWNORMAL); }

std::string commandLine() {
    const char* line = GetCommandLineA();
    return line ? std::string(line) : std::string();
}

void setQuestionPolicy(QuestionPolicy newPolicy) { policy() = std::move(newPolicy); }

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

}  // namespace

bool listFolder(const std::string& patternPath, std::vector<DirEntry>& entries) {
    entries.clear();
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA(patternPath.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    do {
        entries.push_back({found.cFileName, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return true;
}

bool copyFileNoOverwrite(const std::string& source, const std::string& target) {
    return CopyFileA(source.c_str(), target.c_str(), TRUE) != 0;
}

void createFolder(const std::string& path) { CreateDirectoryA(path.c_str(), nullptr); }

bool truncateFile(const std::string& path, long length) {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool cut = SetFilePointer(file, length, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
                     SetEndOfFile(file) != 0;
    CloseHandle(file);
    return cut;
}

PathKind pathKind(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return PathKind::Other;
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

bool pathStartsWith(std::string_view path, std::string_view folder) {
    return path.size() >= folder.size() && equalNoCase(path, folder, folder.size());
}

bool nameFitsLibrary(std::string_view) { return true; }  // Windows never lists names the files cannot carry

std::string nameAsDisplayText(std::string_view name) { return std::string(name); }

}  // namespace platform
