/*
 * Creates files and folders under Unicode names and works out the path by which the program can
 * reach each one. On Windows the name goes through the wide API and the result is an ANSI path,
 * with the short name where the code page falls short; elsewhere the UTF-8 bytes serve for both.
 * makeLibrary builds a small music folder from these helpers, and FolderBrowserAnswer drives the
 * shell's folder dialog from a second thread.
 */
#include "support/wide_names.h"

#include "platform/platform.h"
#include "support/scan_mp3_synth.h"
#include "support/workspace.h"

#if defined(_WIN32)
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <chrono>
#include <cstdio>
#endif

namespace widenames {

namespace {

std::string joined(const std::string& parent, std::string_view name) {
    std::string path = parent;
    // A parent that already ends in a separator, such as a root, gets no second one.
    if (path.empty() || path.back() != platform::kPathSeparator) path += platform::kPathSeparator;
    path += name;
    return path;
}

#if defined(_WIN32)

std::wstring wide(std::string_view text, UINT codePage) {
    // MultiByteToWideChar treats a length of 0 as an error, so empty text is handled here.
    if (text.empty()) return std::wstring();
    const int length = static_cast<int>(text.size());
    // The first call only measures; the second fills the string. As the length is passed
    // explicitly, no terminator is counted or written.
    const int size = MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), length, &result[0], size);
    return result;
}

std::wstring widePath(const std::string& parent, std::string_view utf8Name) {
    // The two parts come in different encodings, the parent in the ANSI code page and the name in
    // UTF-8, so each is converted before they are joined.
    std::wstring path = wide(parent, CP_ACP);
    if (path.empty() || path.back() != L'\\') path += L'\\';
    return path + wide(utf8Name, CP_UTF8);
}

// A name that shows a "?" is one the code page lacks a character for.
std::string pathReached(const std::string& parent, const std::wstring& made, std::string_view ansiText) {
    // Windows forbids "?" in file names, so one in the text can only stand for a lost character.
    if (ansiText.find('?') == std::string_view::npos) return joined(parent, ansiText);
    wchar_t buffer[MAX_PATH] = L"";
    const DWORD length = GetShortPathNameW(made.c_str(), buffer, MAX_PATH);
    // 0 means failure, and a length of MAX_PATH or more that the buffer was too small; both give
    // an empty path.
    if (length == 0 || length >= MAX_PATH) return std::string();
    const std::wstring shortPath(buffer, length);
    // Only the last component is taken, so the parent keeps the spelling the caller gave and is
    // not shortened as well.
    const std::wstring name = shortPath.substr(shortPath.rfind(L'\\') + 1);
    char ansi[MAX_PATH] = "";
    const int size = WideCharToMultiByte(CP_ACP, 0, name.c_str(), static_cast<int>(name.size()), ansi, MAX_PATH,
                                         nullptr, nullptr);
    return joined(parent, std::string_view(ansi, static_cast<std::size_t>(size > 0 ? size : 0)));
}

#endif

}  // namespace

unsigned textCodePage() {
#if defined(_WIN32)
    return GetACP();
#else
    return 1252;
#endif
}

std::string makeFolder(const std::string& parent, const Name& name) {
#if defined(_WIN32)
    const std::wstring path = widePath(parent, name.utf8);
    // If the folder exists already, the call changes nothing and its path is still returned.
    CreateDirectoryW(path.c_str(), nullptr);
    return pathReached(parent, path, name.text);
#else
    const std::string path = joined(parent, name.utf8);
    platform::createFolder(path);
    return path;
#endif
}

std::string makeFile(const std::string& parent, const Name& name, std::string_view bytes) {
#if defined(_WIN32)
    const std::wstring path = widePath(parent, name.utf8);
    // Binary mode keeps line feeds in the bytes from being expanded.
    if (std::FILE* file = _wfopen(path.c_str(), L"wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    return pathReached(parent, path, name.text);
#else
    const std::string path = joined(parent, name.utf8);
    writeFile(path, bytes);
    return path;
#endif
}

#if defined(_WIN32)
namespace {

// The browser is a dialog of this process with a tree of folders in it.
BOOL CALLBACK findBrowser(HWND window, LPARAM found) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[16] = L"";
    GetClassNameW(window, name, 16);
    // "#32770" is the window class of dialogs. TRUE lets EnumWindows go on to the next window;
    // FALSE below ends the search with the handle stored.
    if (process != GetCurrentProcessId() || lstrcmpW(name, L"#32770") != 0 ||
        !FindWindowExW(window, nullptr, L"SysTreeView32", nullptr))
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

std::wstring selectedFolder(HWND browser) {
    const HWND tree = FindWindowExW(browser, nullptr, L"SysTreeView32", nullptr);
    TVITEMW item{};
    item.mask = TVIF_TEXT;
    // The caret item is the tree's current selection; with none, the empty result cannot match the
    // name awaited.
    item.hItem = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (!item.hItem) return std::wstring();
    wchar_t text[MAX_PATH] = L"";
    item.pszText = text;
    item.cchTextMax = MAX_PATH;
    if (!SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return std::wstring();
    return text;
}

}  // namespace
#endif

FolderBrowserAnswer::FolderBrowserAnswer(const std::string& parent, const Name& name) {
#if defined(_WIN32)
    const std::wstring path = widePath(parent, name.utf8);
    const std::wstring shown = wide(name.utf8, CP_UTF8);
    // The browser is modal and holds up the thread that opens it, so the answer needs its own,
    // started beforehand. Path and name are captured by copy because the constructor returns while
    // the thread still runs.
    answering_ = std::thread([path, shown] {
        // Without a limit, a browser that never opens would leave the destructor's join waiting
        // for good.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            HWND browser = nullptr;
            EnumWindows(findBrowser, reinterpret_cast<LPARAM>(&browser));
            if (browser && IsWindowVisible(browser)) {
                // The path lives in this process, so the browser can read it.
                SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(path.c_str()));
                // While the browser still fills its tree it may select its
                // first folder after this: press OK only once the pick shows.
                if (selectedFolder(browser) == shown) {
                    // Posted, not sent, so the thread can finish without waiting for the dialog to
                    // handle OK.
                    PostMessageW(browser, WM_COMMAND, IDOK, 0);
                    return;
                }
            }
            // Each new round looks the window up again and repeats the selection, which covers one
            // lost while the tree was filling.
            Sleep(50);
        }
    });
#else
    (void)parent;
    (void)name;
#endif
}

FolderBrowserAnswer::~FolderBrowserAnswer() {
    // Destroying a std::thread that is still joinable ends the program. Where no thread was
    // started, joinable() is false.
    if (answering_.joinable()) answering_.join();
}

Library makeLibrary(const std::string& music) {
    Library library;
    const auto song = [&library](const std::string& parent, const Name& name, const std::string& bytes) {
        const std::string path = makeFile(parent, name, bytes);
        // Keyed by the path reached, not by the UTF-8 name, so a lookup uses the same spelling as
        // the program.
        library.songs[path] = bytes;
        return path;
    };
    // The frame counts 30 to 34 below make each song's length differ: 30 frames are 30 * 417 =
    // 12510 bytes, 31 are 12927.
    const auto frames = [](int count) { return synth::frames(synth::mpeg1Layer3(128, 44100), count); };
    const std::string tag = synth::id3v2({synth::textFrame("TIT2", "Plain Song"), synth::textFrame("TPE1", "Ann")});
    library.plain = song(music, {"plain.mp3", "plain.mp3"}, tag + frames(30));
    library.bjork = song(music, kBjorkSong, frames(31));
    library.japanese = song(music, kJapaneseSong, frames(32));
    // An ID3v1 block is looked for in the last 128 bytes of a file, so it goes after the frames.
    library.russian = song(music, kRussianSong, frames(33) + synth::id3v1("Privet", "Boris", "Moscow", 13));
    // Made before the next two files, which go inside it.
    library.folder = makeFolder(music, kRussianFolder);
    library.greek = song(library.folder, kGreekSong, frames(34));
    // Made with makeFile directly, so the playlist does not appear in songs.
    library.playlist = makeFile(library.folder, kRussianPlaylist, "#EXTM3U\r\nplain.mp3\r\n");
    return library;
}

}  // namespace widenames
