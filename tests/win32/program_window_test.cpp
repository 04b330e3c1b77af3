// The shipped Windows program seen from outside: its dialog template as stored
// in sorvanel.exe, the window it opens, and how it ends. A probe of the real
// program, so it talks to Windows directly.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/settings_store.h"
#include "platform/platform.h"
#include "resources/control_ids.h"
#include "support/scan_mp3_synth.h"
#include "support/shell_fixture.h"
#include "support/workspace.h"

namespace {

constexpr DWORD kStartTimeoutMs = 60000;  // a cold Wine start takes seconds
constexpr DWORD kExitTimeoutMs = 60000;

enum class Kind { Button, Static, Edit, ComboBox };

// One row serves two checks: the item stored in the program file and the live child window.
// Positions and sizes are dialog units, so the live check maps them to pixels first.
struct ExpectedControl {
    int id;
    Kind kind;
    const char* text;
    short x, y, cx, cy;
    DWORD style;
};

// Styles are compared for equality, not bit by bit, so a style bit added to a control in the
// resource has to be added here too.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kPushButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kCheckBox = kChild | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD kGroupBox = kChild | BS_GROUPBOX;
constexpr DWORD kLeftText = kChild | WS_GROUP | SS_LEFT;
constexpr DWORD kCentredText = kChild | WS_GROUP | SS_CENTER;
constexpr DWORD kMultiLineBox =
    kChild | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN;
// Without WS_TABSTOP the read-only box is passed over when the user tabs through the window.
constexpr DWORD kStatusBox = kChild | WS_BORDER | ES_READONLY;
constexpr DWORD kDestinationBox = kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kDropDownList = kChild | WS_TABSTOP | CBS_DROPDOWNLIST;
constexpr int kUnnamed = 0xFFFF;  // IDC_STATIC as the template stores it

// The main window's controls in template (tab) order.
const ExpectedControl kControls[] = {
    {IDC_SYNCHRONIZE, Kind::Button, "&Synchronize Files", 320, 209, 94, 15, kPushButton},
    {kUnnamed, Kind::Static, "CURRENT STATUS:", 7, 263, 71, 10, kLeftText},
    {IDC_STATUS, Kind::Edit, "", 81, 259, 333, 14, kStatusBox},
    {kUnnamed, Kind::Button, "SOURCE FOLDERS", 7, 5, 194, 120, kGroupBox},
    {kUnnamed, Kind::Static, "( enter full paths to each folder with mp3 files )", 14, 19, 154, 10, kCentredText},
    {IDC_ADD_SOURCE, Kind::Button, "Add...", 168, 19, 27, 13, kPushButton},
    {IDC_SOURCE_FOLDERS, Kind::Edit, "", 14, 35, 181, 83, kMultiLineBox},
    {kUnnamed, Kind::Button, "MENU STRUCTURE", 208, 5, 206, 177, kGroupBox},
    {kUnnamed, Kind::Static, "( use ctrl+tab to insert tabs )", 215, 19, 192, 9, kCentredText},
    {IDC_MENU_STRUCTURE, Kind::Edit, "", 215, 35, 192, 125, kMultiLineBox},
    {IDC_PREVIEW_MENUS, Kind::Button, "&Preview Menus", 215, 164, 192, 14, kPushButton},
    {kUnnamed, Kind::Button, "DESTINATION FOLDER", 7, 135, 194, 47, kGroupBox},
    {kUnnamed, Kind::Static, "( typically set to root folder of KX40 drive )", 14, 149, 154, 10, kCentredText},
    {IDC_DESTINATION, Kind::Edit, "", 14, 161, 154, 14, kDestinationBox},
    {IDC_SET_DESTINATION, Kind::Button, "Set...", 168, 162, 27, 13, kPushButton},
    {IDC_ABOUT, Kind::Button, "&About", 215, 209, 98, 15, kPushButton},
    {IDC_VIEW_LOG, Kind::Button, "View &Log", 320, 189, 94, 15, kPushButton},
    {IDC_RECURSE, Kind::Button, "Search sub-folders for valid files", 7, 189, 115, 10, kCheckBox},
    {IDC_STRIP_TRACK, Kind::Button, "Strip duplicate track numbers from song titles", 7, 201, 159, 10, kCheckBox},
    {IDC_STRIP_ARTIST, Kind::Button, "Strip duplicate artist names from song titles", 7, 214, 159, 10, kCheckBox},
    {IDC_DEFAULTS, Kind::Button, "&Defaults", 215, 189, 98, 15, kPushButton},
    {IDC_VERBOSE_LOG, Kind::Button, "Generate verbose log (for debugging)", 7, 227, 159, 10, kCheckBox},
    {IDC_FILL_DRIVE, Kind::Button, "Fill the drive when not every song fits", 7, 240, 159, 10, kCheckBox},
    {IDC_INCREMENTAL, Kind::Button, "Copy only new and changed songs", 215, 229, 192, 10, kCheckBox},
    {IDC_CONVERT, Kind::Button, "Convert other audio files to MP3", 215, 241, 148, 10, kCheckBox},
    {IDC_CONVERT_KBPS, Kind::ComboBox, "", 365, 239, 42, 60, kDropDownList},
};

const char kCaption[] = "Sorvanel for KX40 - by Sorvanel Software";
// DS_SETFONT also decides the layout: with it the header goes on after the caption with a point
// size and a typeface name, which the template test reads there.
constexpr DWORD kWindowStyle =
    DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

const char* className(Kind kind) {
    switch (kind) {
        case Kind::Button: return "Button";
        case Kind::Static: return "Static";
        case Kind::Edit: return "Edit";
        case Kind::ComboBox: return "ComboBox";
    }
    return "";
}

WORD classAtom(Kind kind) {  // the predefined classes of a dialog item
    switch (kind) {
        case Kind::Button: return 0x0080;
        case Kind::Edit: return 0x0081;
        case Kind::Static: return 0x0082;
        case Kind::ComboBox: return 0x0085;
    }
    return 0;
}

// The program sits next to this test program (both go to the build's top folder).
std::string programPath() {
    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path(self, length);
    // Keeps the folder with its last separator: "C:\build\tests.exe" becomes "C:\build\". With no
    // separator, npos + 1 wraps to 0 and the bare file name remains.
    path.resize(path.find_last_of("\\/") + 1);
    return path + "sorvanel.exe";
}

// Expects bare newlines: "a\nb" becomes "a\r\nb", but text that already has "\r\n" would get a
// second "\r".
std::string withCrLf(std::string_view text) {
    std::string converted;
    for (const char c : text) {
        if (c == '\n') converted += '\r';
        converted += c;
    }
    return converted;
}

// ---- The template stored in the program file ----------------------------------

// Reads a DLGTEMPLATE (the classic form windres and rc write) word by word.
class TemplateReader {
public:
    // The reader only borrows the data, so the module it came from must stay loaded while reading.
    // The size is in bytes; an odd last byte is dropped by the division.
    TemplateReader(const void* data, std::size_t size)
        : words_(static_cast<const WORD*>(data)), count_(size / sizeof(WORD)) {}

    // Past the end this gives 0 and stays put. That also ends the loop in text(), so a template
    // cut short shows up as failed expectations and not as a read beyond the resource.
    WORD word() { return at_ < count_ ? words_[at_++] : 0; }
    DWORD dword() {
        // The low word is stored first: 0x0003 then 0x5000 give 0x50000003. It is read in a
        // statement of its own because the operands of | have no fixed order of evaluation.
        const DWORD low = word();
        return low | (static_cast<DWORD>(word()) << 16);
    }
    // The cast brings back the sign: a stored 0xFFFF is -1.
    short coordinate() { return static_cast<short>(word()); }
    std::string text() {  // a zero-terminated UTF-16 string, ASCII here
        std::string value;
        while (WORD c = word()) value += static_cast<char>(c);
        return value;
    }
    // A name or an ordinal: 0 (none), 0xFFFF + number, or a string.
    std::string nameOrOrdinal(WORD& ordinal) {
        // Cleared first, so that a name leaves 0 here and not the number of an earlier call.
        ordinal = 0;
        // Looks at the word without taking it, since it may be the first character of a string. A
        // single 0 (none) goes on to text(), which takes that one word and returns an empty
        // string.
        if (at_ < count_ && words_[at_] == 0xFFFF) {
            word();
            ordinal = word();
            return std::string();
        }
        return text();
    }
    void alignToDword() {
        // Positions count words from the start of the template, so an odd one lies two bytes off a
        // DWORD boundary: word 37 moves on to word 38, byte 76.
        if (at_ % 2) ++at_;
    }

private:
    const WORD* words_;
    std::size_t count_;
    // Index of the next word. alignToDword() may move it one past the count, which is why the
    // bounds tests use "less than" and not "not equal".
    std::size_t at_ = 0;
};

// Checks the stored template field by field. Each call on the reader moves it forward, so the
// expectations must stay in the order of the format; leaving one out would shift all that follow.
TEST(DialogTemplate, ProgramFileHoldsTheMainWindowTemplate) {
    const std::string program = programPath();
    // Loaded as data, the file is only mapped for its resources: none of its code runs and its
    // imports are not resolved.
    const HMODULE module = LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << program;
    const HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(IDD_MAIN_WINDOW), MAKEINTRESOURCEA(5) /* RT_DIALOG */);
    ASSERT_NE(resource, nullptr);
    // The pointer leads into the mapped module itself, so everything is read before FreeLibrary at
    // the end.
    const void* data = LockResource(LoadResource(module, resource));
    TemplateReader reader(data, SizeofResource(module, resource));

    EXPECT_EQ(reader.dword(), kWindowStyle);  // not visible: no WS_VISIBLE
    EXPECT_EQ(reader.dword(), 0u);            // no extended style
    // The count comes before the rectangle in the header, but is compared only once the rest of
    // the header has been read.
    const WORD items = reader.word();
    EXPECT_EQ(reader.coordinate(), 0);
    EXPECT_EQ(reader.coordinate(), 0);
    EXPECT_EQ(reader.coordinate(), 423);
    EXPECT_EQ(reader.coordinate(), 282);
    WORD ordinal;
    EXPECT_EQ(reader.nameOrOrdinal(ordinal), "");  // no menu
    EXPECT_EQ(ordinal, 0);
    EXPECT_EQ(reader.nameOrOrdinal(ordinal), "");  // the dialog class
    EXPECT_EQ(ordinal, 0);
    EXPECT_EQ(reader.text(), kCaption);
    EXPECT_EQ(reader.word(), 8);
    EXPECT_EQ(reader.text(), "MS Sans Serif");

    // A fatal check, because with another count the loop below would compare items with the wrong
    // rows or run past the last item.
    ASSERT_EQ(items, std::size(kControls));
    for (const ExpectedControl& expected : kControls) {
        SCOPED_TRACE(expected.id);
        // Each item starts on a DWORD boundary, while the strings before it can end on any word.
        // Without this step the next style would be put together from the wrong halves.
        reader.alignToDword();
        EXPECT_EQ(reader.dword(), expected.style);
        EXPECT_EQ(reader.dword(), 0u);
        EXPECT_EQ(reader.coordinate(), expected.x);
        EXPECT_EQ(reader.coordinate(), expected.y);
        EXPECT_EQ(reader.coordinate(), expected.cx);
        EXPECT_EQ(reader.coordinate(), expected.cy);
        EXPECT_EQ(reader.word(), expected.id);
        EXPECT_EQ(reader.nameOrOrdinal(ordinal), "");
        // The class is expected as an ordinal, so the call above must return an empty name and
        // leave the number here; a button gives 0x0080.
        EXPECT_EQ(ordinal, classAtom(expected.kind));
        EXPECT_EQ(reader.nameOrOrdinal(ordinal), expected.text);
        EXPECT_EQ(reader.word(), 0);  // no creation data
    }
    FreeLibrary(module);
}

// ---- The running program --------------------------------------------------------

class RunningProgram {
public:
    RunningProgram(const std::string& folder, const std::string& arguments) {
        // The quotes keep a path with spaces in one piece. The arguments follow the closing quote
        // directly, so callers pass them with a leading space, as in " /s".
        std::string commandLine = "\"" + programPath() + "\"" + arguments;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        // With no separate program name, Windows takes it from the command line, which has to be a
        // writable buffer. The folder becomes the program's working directory, and the tests look
        // for its sorvanel_files there.
        started_ = CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                                  &startup, &process_) != 0;
    }
    // Ends a program that is still running, as when a failed assertion leaves a test early. The
    // tests declare the workspace first, so this runs before the workspace folder is removed.
    ~RunningProgram() {
        if (!started_) return;
        // A wait of 0 only asks for the state: WAIT_TIMEOUT means that the process has not ended.
        if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process_.hProcess, 1);
            // TerminateProcess returns before the process is really gone, and until then it can
            // hold files in its folder open.
            WaitForSingleObject(process_.hProcess, kExitTimeoutMs);
        }
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    // A copy would close the same two handles a second time.
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool started() const { return started_; }

    // The program's main window once it is there; null if the program ends or
    // the wait runs out first.
    HWND waitForMainWindow() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            // Cleared for each round, since a callback that finds nothing leaves the member as it
            // was.
            window_ = nullptr;
            // The callback is a static function, so the object travels to it as the LPARAM and the
            // match comes back in window_. The return value says nothing here: a callback that
            // stops early makes it FALSE as well.
            EnumWindows(&RunningProgram::matchWindow, reinterpret_cast<LPARAM>(this));
            if (window_ && IsWindowVisible(window_)) return window_;
            // Serves as the pause between two rounds and as the check for an early end: after 100
            // ms without an exit the search goes on, any other result gives up.
            if (WaitForSingleObject(process_.hProcess, 100) != WAIT_TIMEOUT) return nullptr;
        }
        return nullptr;
    }

    // A visible dialog window of the program with this caption (a message box
    // or the main window); null if none appears before the wait runs out.
    HWND waitForDialog(const std::string& caption) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            wantedCaption_ = caption;
            window_ = nullptr;
            // Here the callback tests visibility itself. Several dialogs may be open at once, and
            // a hidden one with the same caption must not stop the search before the visible one
            // is reached.
            EnumWindows(&RunningProgram::matchCaption, reinterpret_cast<LPARAM>(this));
            if (window_) return window_;
            if (WaitForSingleObject(process_.hProcess, 100) != WAIT_TIMEOUT) return nullptr;
        }
        return nullptr;
    }

    // The exit code, or nothing when the program is still running at the end of the wait.
    bool waitForExit(DWORD& exitCode) {
        if (WaitForSingleObject(process_.hProcess, kExitTimeoutMs) != WAIT_OBJECT_0) return false;
        // Asked only after the process has ended; before that the call would succeed with
        // STILL_ACTIVE (259), which looks like an exit code.
        return GetExitCodeProcess(process_.hProcess, &exitCode) != 0;
    }

private:
    // TRUE goes on to the next top-level window, FALSE stops at the match. The caption is not
    // looked at, and message boxes share the dialog class "#32770", so the tests find the main
    // window before they bring up a box.
    static BOOL CALLBACK matchWindow(HWND window, LPARAM self) {
        auto* program = reinterpret_cast<RunningProgram*>(self);
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        char name[64] = "";
        GetClassNameA(window, name, sizeof name);
        if (processId != program->process_.dwProcessId || std::string(name) != "#32770") return TRUE;
        program->window_ = window;
        return FALSE;
    }

    static BOOL CALLBACK matchCaption(HWND window, LPARAM self) {
        auto* program = reinterpret_cast<RunningProgram*>(self);
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        char name[64] = "";
        GetClassNameA(window, name, sizeof name);
        char caption[256] = "";
        // For a window of another process this reads the caption the system keeps and sends no
        // message, so a program that is busy cannot block the search.
        GetWindowTextA(window, caption, sizeof caption);
        if (processId != program->process_.dwProcessId || std::string(name) != "#32770" ||
            program->wantedCaption_ != caption || !IsWindowVisible(window))
            return TRUE;
        program->window_ = window;
        return FALSE;
    }

    PROCESS_INFORMATION process_{};
    std::string wantedCaption_;
    bool started_ = false;
    // The result slot of both callbacks; each wait clears it before every enumeration.
    HWND window_ = nullptr;
};

// Reads the text across the process border; the system carries the buffer over for WM_GETTEXT.
// After 5 seconds without an answer a marker comes back, so that a hung program is not taken for
// an empty box.
std::string windowText(HWND window) {
    std::vector<char> text(65536);
    DWORD_PTR copied = 0;
    // WM_GETTEXT, not GetWindowText: only the control itself knows an edit control's text.
    if (!SendMessageTimeoutA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_BLOCK,
                             5000, &copied))
        return "<no answer>";
    // The answer counts the characters without the terminator, so it is the length of the string.
    return std::string(text.data(), copied);
}

bool isChecked(HWND window) {
    // Starts as BST_UNCHECKED, which is also what remains when no answer comes in time.
    DWORD_PTR state = 0;
    SendMessageTimeoutA(window, BM_GETCHECK, 0, 0, SMTO_BLOCK, 5000, &state);
    return state == BST_CHECKED;
}

// What the first start shows in a box: the defaults, with "\r\n" line breaks.
std::string firstStartText(int id) {
    switch (id) {
        case IDC_SOURCE_FOLDERS: return withCrLf(kDefaultSourceFolders);
        case IDC_MENU_STRUCTURE: return withCrLf(kDefaultMenuTemplate);
        case IDC_DESTINATION: return withCrLf(kDefaultDestination);
        // Reached for the status box, an edit control that is expected to be empty at the start.
        default: return std::string();
    }
}

// FALSE leaves each message to the dialog manager's own handling, which is all that a dialog made
// for measuring needs.
INT_PTR CALLBACK ignoreMessages(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Pixel rectangles of the template's dialog units, as the dialog manager maps them.
class DialogUnits {
public:
    DialogUnits() {
        // The template comes from this test program's own resources, so the dialog resource must
        // be linked into it as well. Without WS_VISIBLE in the template the dialog stays hidden.
        dialog_ = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_MAIN_WINDOW), nullptr,
                                     ignoreMessages, 0);
    }
    ~DialogUnits() {
        if (dialog_) DestroyWindow(dialog_);
    }
    // Position and size are mapped each on its own, as the dialog manager places a control.
    RECT map(int x, int y, int cx, int cy) const {
        // The size goes in the right and bottom fields and is added to the position only after
        // mapping, because of rounding. At 6 pixels to 4 units, x 7 and width 71 give 11 + 107 =
        // 118, while mapping the edge 78 would give 117.
        RECT units{x, y, cx, cy};
        MapDialogRect(dialog_, &units);
        return RECT{units.left, units.top, units.left + units.right, units.top + units.bottom};
    }
    bool ready() const { return dialog_ != nullptr; }

private:
    HWND dialog_ = nullptr;
};

std::string settingsFileText(const Workspace& workspace, const char* name) {
    return readFile(workspace.path(std::string("sorvanel_files\\") + name));
}

// Follows one first start from end to end: the frame, each child window against the table, the
// options, and then the files written on closing. The program gets no settings files, so what it
// shows are its defaults.
TEST(ProgramWindow, OpensTheTemplateWindowAndSavesTheSettingsOnClose) {
    Workspace workspace;
    makeDefaultSourceFolder();
    RunningProgram program(workspace.root().string(), "");
    ASSERT_TRUE(program.started());
    const HWND window = program.waitForMainWindow();
    ASSERT_NE(window, nullptr) << "no main window appeared";

    char caption[256] = "";
    GetWindowTextA(window, caption, sizeof caption);
    EXPECT_STREQ(caption, kCaption);
    EXPECT_FALSE(IsIconic(window));
    // The mask includes WS_THICKFRAME only to prove that it is absent: it is in the bits looked at
    // but not in the bits expected. Bits outside the mask, such as WS_VISIBLE, do not count.
    const DWORD frameStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME;
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)) & frameStyle, frameStyle & ~WS_THICKFRAME);
    EXPECT_EQ(GetMenu(window), nullptr);

    DialogUnits units;
    ASSERT_TRUE(units.ready());
    RECT client;
    GetClientRect(window, &client);
    // A client rectangle starts at 0, 0, so its right and bottom are the width and height to
    // compare with the mapped 423 by 282 units.
    const RECT size = units.map(0, 0, 423, 282);
    EXPECT_EQ(client.right, size.right);
    EXPECT_EQ(client.bottom, size.bottom);

    // The children in creation order are the template's controls in its order.
    HWND child = GetWindow(window, GW_CHILD);
    for (const ExpectedControl& expected : kControls) {
        SCOPED_TRACE(expected.id);
        // Stops when the window has fewer controls than the table; the check after the loop finds
        // the opposite case.
        ASSERT_NE(child, nullptr);
        // The id of an unnamed control may come back as -1 or as 65535; the mask turns both into
        // 0xFFFF, the value in the table.
        EXPECT_EQ(GetDlgCtrlID(child) & 0xFFFF, expected.id);
        char name[64] = "";
        GetClassNameA(child, name, sizeof name);
        EXPECT_EQ(lstrcmpiA(name, className(expected.kind)), 0) << name;
        const bool list = expected.kind == Kind::ComboBox;
        // Boxes are compared with the settings loaded into them, since their text in the table is
        // empty. The list answers with its selected entry, the other controls with their template
        // text.
        EXPECT_EQ(windowText(child), expected.kind == Kind::Edit ? firstStartText(expected.id)
                                     : list                      ? std::string("256 kbps")
                                                                 : std::string(expected.text));
        // Edit controls draw their border themselves and drop WS_BORDER from their style;
        // the bitrate's list waits, disabled, until conversion is checked.
        DWORD kept = static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE)) | (expected.style & WS_BORDER);
        if (list) {
            // The bit must be set, and is then taken out, so that the comparison below sees only
            // the styles named in the template.
            EXPECT_NE(kept & WS_DISABLED, 0u);
            kept &= ~static_cast<DWORD>(WS_DISABLED);
        }
        EXPECT_EQ(kept, expected.style);

        RECT rect;
        GetWindowRect(child, &rect);
        // From screen to client coordinates of the main window, the system in which the template
        // places its controls. The rectangle is passed as two points, hence the 2.
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
        const RECT want = units.map(expected.x, expected.y, expected.cx, expected.cy);
        EXPECT_EQ(rect.left, want.left);
        EXPECT_EQ(rect.top, want.top);
        EXPECT_EQ(rect.right, want.right);
        if (!list) EXPECT_EQ(rect.bottom, want.bottom);   // a closed list is as high as its text
        child = GetWindow(child, GW_HWNDNEXT);
    }
    EXPECT_EQ(child, nullptr) << "more controls than the template's";

    // The options as the first start loads them: all but the verbose log.
    EXPECT_TRUE(isChecked(GetDlgItem(window, IDC_RECURSE)));
    EXPECT_TRUE(isChecked(GetDlgItem(window, IDC_STRIP_TRACK)));
    EXPECT_TRUE(isChecked(GetDlgItem(window, IDC_STRIP_ARTIST)));
    EXPECT_FALSE(isChecked(GetDlgItem(window, IDC_VERBOSE_LOG)));

    // Posted, so the test does not wait inside the program's close handling; waitForExit() sets
    // the limit instead.
    PostMessageA(window, WM_CLOSE, 0, 0);
    DWORD exitCode = 1;
    ASSERT_TRUE(program.waitForExit(exitCode)) << "the program did not end after WM_CLOSE";
    EXPECT_EQ(exitCode, 0u);

    // Saved from the controls: the menu template now has "\r\n" line ends.
    EXPECT_EQ(settingsFileText(workspace, "sorvmenu.txt"), withCrLf(kDefaultMenuTemplate));
    EXPECT_EQ(settingsFileText(workspace, "sorvsrce.txt"), kDefaultSourceFolders);
    EXPECT_EQ(settingsFileText(workspace, "sorvdest.txt"), kDefaultDestination);
    // The verbose log, found unchecked above, has no line here. Unlike the menu file, this one has
    // bare newlines.
    EXPECT_EQ(settingsFileText(workspace, "sorvoptn.txt"), "STRIPTRACK=yes\nSTRIPARTIST=yes\nRECURSE=yes\n");
}

TEST(ProgramWindow, SettingsBeyondTheEditControlDefaultLimitComeBackWhole) {
    Workspace workspace;
    // The settings have to be in place before the program starts, so the test makes their folder
    // itself.
    CreateDirectoryA(workspace.path("sorvanel_files").c_str(), nullptr);
    // Text saved from the boxes ("\r\n" line ends) goes in and comes out unchanged;
    // 40000 characters lie beyond the 30000 an edit control takes by default.
    std::string menu;
    // The size is tested before each round, so the text ends with a whole entry a little beyond
    // 40000 characters. The running number makes the entries differ, and a lost or repeated part
    // shows in the comparison.
    for (int line = 0; menu.size() < 40000; ++line) menu += "Menu " + std::to_string(line) + "\r\n\t<FILES FMT=\"$t\">\r\n";
    std::string sources;
    for (int line = 0; sources.size() < 40000; ++line) sources += "C:\\Music\\Folder " + std::to_string(line) + "\r\n";
    writeFile(workspace.path("sorvanel_files\\sorvmenu.txt"), menu);
    writeFile(workspace.path("sorvanel_files\\sorvsrce.txt"), sources);
    // With an empty destination the silent run loads and saves the settings but synchronizes
    // nothing. Its exit code is left to the next test.
    writeFile(workspace.path("sorvanel_files\\sorvdest.txt"), "");

    RunningProgram program(workspace.root().string(), " /s");
    ASSERT_TRUE(program.started());
    DWORD exitCode = 1;
    ASSERT_TRUE(program.waitForExit(exitCode));

    EXPECT_EQ(settingsFileText(workspace, "sorvmenu.txt"), menu);
    EXPECT_EQ(settingsFileText(workspace, "sorvsrce.txt"), sources);
}

TEST(ProgramWindow, SilentRunWithEmptyDestinationEndsByItselfAfterSaving) {
    Workspace workspace;
    makeDefaultSourceFolder();
    CreateDirectoryA(workspace.path("sorvanel_files").c_str(), nullptr);
    writeFile(workspace.path("sorvanel_files\\sorvdest.txt"), "");

    RunningProgram program(workspace.root().string(), " /s");
    ASSERT_TRUE(program.started());
    // Starts at the value that is not expected, so that the check below cannot pass on an
    // untouched variable.
    DWORD exitCode = 0;
    ASSERT_TRUE(program.waitForExit(exitCode)) << "the silent run did not end by itself";
    EXPECT_EQ(exitCode, 1u);  // no run took place

    EXPECT_EQ(settingsFileText(workspace, "sorvmenu.txt"), withCrLf(kDefaultMenuTemplate));
    EXPECT_EQ(settingsFileText(workspace, "sorvsrce.txt"), kDefaultSourceFolders);
    // A file that is there but empty counts as the user's choice: the default does not take its
    // place, as it does for the files that are absent.
    EXPECT_EQ(settingsFileText(workspace, "sorvdest.txt"), "");
    EXPECT_EQ(settingsFileText(workspace, "sorvoptn.txt"), "STRIPTRACK=yes\nSTRIPARTIST=yes\nRECURSE=yes\n");
    // An empty destination ends the run before anything is logged.
    EXPECT_FALSE(fileExists(workspace.path("sorvanel_files\\sorv_log.txt")));
}

// The text of a message box: its one static control that holds text.
std::string messageBoxText(HWND box) {
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char name[64] = "";
        GetClassNameA(child, name, sizeof name);
        const std::string text = windowText(child);
        // A box's icon is a static control too, but has no text, so the search goes on past it to
        // the message.
        if (lstrcmpiA(name, "Static") == 0 && !text.empty()) return text;
    }
    return std::string();
}

TEST(ProgramWindow, DestinationThatIsNotThereIsToldInABoxAndNothingIsCreated) {
    Workspace workspace;
    CreateDirectoryA(workspace.path("sorvanel_files").c_str(), nullptr);
    // Only the path is formed; the folder is not created, neither here nor, as checked at the end,
    // by the program.
    const std::string missing = workspace.path("not attached");
    writeFile(workspace.path("sorvanel_files\\sorvdest.txt"), missing);
    writeFile(workspace.path("sorvanel_files\\sorvsrce.txt"), "");

    RunningProgram program(workspace.root().string(), "");
    ASSERT_TRUE(program.started());
    const HWND window = program.waitForMainWindow();
    ASSERT_NE(window, nullptr) << "no main window appeared";
    // Posted and not sent: the command opens a modal box and returns only when that is closed, so
    // a sent message would hold up the test that has to close it. The parameters are those of a
    // real click: id and notification in one, the button's handle in the other.
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDC_SYNCHRONIZE, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(window, IDC_SYNCHRONIZE)));
    const HWND box = program.waitForDialog("Synchonize");
    ASSERT_NE(box, nullptr) << "no message box appeared";
    EXPECT_EQ(messageBoxText(box), "Destination folder not found: " + missing);
    EXPECT_EQ(GetDlgItem(box, IDNO), nullptr);  // an OK box, no question
    // Presses OK in the program's box, so that the command that opened it can return.
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);

    PostMessageA(window, WM_CLOSE, 0, 0);
    DWORD exitCode = 1;
    ASSERT_TRUE(program.waitForExit(exitCode));
    EXPECT_EQ(exitCode, 0u);  // the window ends well, whatever its runs did
    EXPECT_FALSE(fileExists(missing));
    EXPECT_FALSE(fileExists(workspace.path("sorvanel_files\\sorv_log.txt")));
}

// Runs the program once for each way a silent run can end and compares the exit code with what the
// log says. The setup is the same each time; only the destination and the extra source differ.
TEST(ProgramWindow, SilentRunsEndByThemselvesAndTellHowInTheirExitStatus) {
    // How much of the log is compared: that there is no file, the exact text, or just its end
    // where the lines before it are not fixed here.
    enum class Log { None, Whole, LastLine };
    struct Case {
        const char* name;
        const char* destination;   // below the workspace; "" for an empty destination box
        bool withUnpluggedSource;
        DWORD exitCode;
        Log log;
        const char* text;          // the whole log ("%s" the destination) or its last line
    };
    const Case cases[] = {
        {"complete", "drive", false, 0, Log::LastLine, "Sync Complete"},
        {"empty destination", "", false, 1, Log::None, ""},
        {"destination not found", "not attached", false, 1, Log::Whole,
         "Destination folder not found: %s\r\nSync Failed\r\n"},
        // Once a message box that waited for OK for ever.
        {"root control file cannot be made", "blocked", false, 1, Log::Whole,
         "Could not create root control file.  Make sure destination path exists and is write-enabled.\r\n"
         "Sync Failed\r\n"},
        {"a source folder missing", "drive", true, 1, Log::LastLine, "Sync Failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case and, like the program below, gone at the end of the round, so no
        // log or settings reach the next case.
        Workspace workspace;
        for (const char* folder : {"sorvanel_files", "drive", "blocked", "music"})
            CreateDirectoryA(workspace.path(folder).c_str(), nullptr);
        // A file already has the name of the folder the program needs, so that folder cannot be
        // created although the destination exists.
        writeFile(workspace.path("blocked\\usr"), "a file where the usr folder belongs");
        writeFile(workspace.path("music\\Song.mp3"), synth::stream(synth::mpeg1Layer3(128, 44100), 20000));
        // An empty destination has to stay empty; path() would make an absolute path of it.
        const std::string destination = *c.destination ? workspace.path(c.destination) : std::string();
        std::string sources = workspace.path("music");
        // This folder is not among those created above, so the run finds one source and misses the
        // other.
        if (c.withUnpluggedSource) sources += "\r\n" + workspace.path("unplugged");
        writeFile(workspace.path("sorvanel_files\\sorvdest.txt"), destination);
        writeFile(workspace.path("sorvanel_files\\sorvsrce.txt"), sources);

        RunningProgram program(workspace.root().string(), " /s");
        ASSERT_TRUE(program.started());
        // Neither 0 nor 1, the two codes the cases expect, so a value that was not filled in
        // stands out.
        DWORD exitCode = 99;
        ASSERT_TRUE(program.waitForExit(exitCode)) << "the silent run did not end by itself";
        EXPECT_EQ(exitCode, c.exitCode);

        const std::string logPath = workspace.path("sorvanel_files\\sorv_log.txt");
        const std::string log = readFile(logPath);
        switch (c.log) {
            case Log::None:
                EXPECT_FALSE(fileExists(logPath));
                break;
            case Log::Whole: {
                char expected[1024];
                // Only one of the texts has a "%s"; for the others the extra argument is ignored.
                // The texts serve as format strings, so a percent sign meant literally would have
                // to be doubled.
                std::snprintf(expected, sizeof expected, c.text, destination.c_str());
                EXPECT_EQ(log, expected);
                break;
            }
            case Log::LastLine: {
                const std::string ending = std::string(c.text) + "\r\n";
                // The length is tested first, since the subtraction would wrap around for a
                // shorter log. "Sync Complete" with its line end is 15 characters, so a log of 100
                // is compared from position 85.
                EXPECT_TRUE(log.size() >= ending.size() &&
                            log.compare(log.size() - ending.size(), ending.size(), ending) == 0)
                    << log;
                break;
            }
        }
        // Holds in each case, not only in the one that names this folder as its destination.
        EXPECT_FALSE(fileExists(workspace.path("not attached")));
    }
}

// Presses and releases keys as the keyboard would, in order.
void pressKeys(std::initializer_list<std::pair<WORD, bool>> keys) {
    std::vector<INPUT> inputs;
    for (const auto& [key, down] : keys) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    // One call for the whole list keeps other input from slipping in between the keys. The keys go
    // to whatever window has the focus, so the caller must set that first.
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// Waits until the control's text is the expected one; returns the last text seen.
std::string waitForText(HWND control, const std::string& expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string text;
    // The body runs before the deadline is looked at, so there is at least one reading. The last
    // one is returned even when it is wrong, and the failed comparison then shows what the control
    // held.
    do {
        text = windowText(control);
        if (text == expected) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return text;
}

TEST(ProgramWindow, CtrlTabTypesATabInTheMenuStructureBox) {
    Workspace workspace;
    RunningProgram program(workspace.root().string(), "");
    ASSERT_TRUE(program.started());
    const HWND window = program.waitForMainWindow();
    ASSERT_NE(window, nullptr) << "no main window appeared";
    const HWND menuBox = GetDlgItem(window, IDC_MENU_STRUCTURE);
    const HWND destination = GetDlgItem(window, IDC_DESTINATION);
    // Kept for comparison: had Ctrl+Tab moved the focus on, the typing could have ended up in
    // another box such as this one.
    const std::string destinationText = windowText(destination);

    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(menuBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Menu"), SMTO_BLOCK, 5000, &ignored);
    // Typed keys go to the foreground window, so the program has to be there before any key is
    // pressed.
    SetForegroundWindow(window);
    // The dialog's own way to move the focus, taken in the program's thread; it selects the box's text.
    SendMessageTimeoutA(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(menuBox), TRUE, SMTO_BLOCK, 5000, &ignored);
    // Puts the caret behind the four characters of "Menu" with nothing selected; otherwise the
    // first key typed would replace the text.
    SendMessageTimeoutA(menuBox, EM_SETSEL, 4, 4, SMTO_BLOCK, 5000, &ignored);

    // Ctrl goes down before Tab and up after it, so the program sees the two held together;
    // released earlier, it would leave a plain Tab.
    pressKeys({{VK_CONTROL, true}, {VK_TAB, true}, {VK_TAB, false}, {VK_CONTROL, false}});
    // The focus stayed in the box: the next key is typed there as well.
    pressKeys({{'X', true}, {'X', false}});
    // The X key without Shift types a small x. Input is handled in the program's own time, so the
    // text is polled and not read just once.
    EXPECT_EQ(waitForText(menuBox, "Menu\tx"), "Menu\tx");
    EXPECT_EQ(windowText(destination), destinationText);

    PostMessageA(window, WM_CLOSE, 0, 0);
    DWORD exitCode = 1;
    ASSERT_TRUE(program.waitForExit(exitCode));
    EXPECT_EQ(settingsFileText(workspace, "sorvmenu.txt"), "Menu\tx");
}

TEST(ShellFolders, TheUsersMusicFolderIsTheShellsMyMusic) {
    char shellFolder[MAX_PATH] = "";
    // SHGFP_TYPE_CURRENT asks for the folder as it is set now, which may have been moved, and not
    // for its default place.
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_MYMUSIC, nullptr, SHGFP_TYPE_CURRENT, shellFolder), S_OK);
    const DWORD attributes = GetFileAttributesA(shellFolder);
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit too, so it must be ruled out
    // before that bit means anything.
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    // A folder that is not on the disk is expected as an empty string, not as a path that leads
    // nowhere.
    EXPECT_EQ(platform::userMusicFolder(), exists ? std::string(shellFolder) : std::string());
}

}  // namespace
