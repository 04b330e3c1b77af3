// Files and folders under names that the ANSI code page may not hold, made as
// a user's system makes them: through the wide API on Windows, as the UTF-8
// bytes on POSIX.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <thread>

namespace widenames {

// The code page that names become text in: the ANSI code page on Windows,
// Windows-1252 on POSIX. The names' texts below hold for 1252 only.
unsigned textCodePage();

struct Name {
    const char* utf8;
    const char* text;  // as Windows-1252 text, "?" for each character it lacks
};

// Japanese "nihongo no uta", Russian "Privet", "Bjork" with an o-umlaut (which
// Windows-1252 holds), Russian "Pesni", Greek "Ellada", Russian "Pleylist".
inline constexpr Name kJapaneseSong{"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\xAD\x8C.mp3", "?????.mp3"};
inline constexpr Name kRussianSong{"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.mp3", "??????.mp3"};
inline constexpr Name kBjorkSong{"Bj\xC3\xB6rk.mp3", "Bj\xF6rk.mp3"};
inline constexpr Name kRussianFolder{"\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD0\xB8", "?????"};
inline constexpr Name kGreekSong{"\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1.mp3", "??????.mp3"};
inline constexpr Name kRussianPlaylist{"\xD0\x9F\xD0\xBB\xD0\xB5\xD0\xB9\xD0\xBB\xD0\xB8\xD1\x81\xD1\x82.m3u",
                                       "????????.m3u"};

// Creates a folder or a file inside an existing folder (given as the program
// gives paths). Returns the path the program reaches it by: on Windows the
// folder joined with the name's text where the code page holds all of it, else
// with the 8.3 short name the system gave it; on POSIX joined with the UTF-8.
std::string makeFolder(const std::string& parent, const Name& name);
std::string makeFile(const std::string& parent, const Name& name, std::string_view bytes);

// Answers the shell's folder browser once it opens in this process, as a user
// would: selects the folder parent\name and presses OK. The answer comes
// from a thread of its own, joined at the end (Windows only).
class FolderBrowserAnswer {
public:
    FolderBrowserAnswer(const std::string& parent, const Name& name);
    ~FolderBrowserAnswer();
    FolderBrowserAnswer(const FolderBrowserAnswer&) = delete;
    FolderBrowserAnswer& operator=(const FolderBrowserAnswer&) = delete;

private:
    std::thread answering_;
};

// A library in the folder music: "plain.mp3" with an ID3v2 tag, the untagged
// kBjorkSong and kJapaneseSong, kRussianSong with an ID3v1 tag, and the folder
// kRussianFolder with the untagged kGreekSong and the playlist kRussianPlaylist
// naming "plain.mp3". Each song's bytes differ from the others'.
struct Library {
    std::string plain, bjork, japanese, russian, folder, greek, playlist;  // the paths reached
    std::map<std::string, std::string> songs;                              // the bytes by path
};
Library makeLibrary(const std::string& music);

}  // namespace widenames
