// Writes a synthetic music library: small real MP3 files (an ID3v2.3 tag and a
// few 44100 Hz frames) in folders by artist and album, plus M3U playlists.
// The same seed always gives the same library.
//
//   make-library FOLDER SONGS [SEED] [PLAYLISTS] [ENTRIES]
//   make-library --song FILE TITLE ARTIST ALBUM GENRE TRACK   (one file, for hand-made libraries)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A small generator of our own: the standard distributions differ between
// libraries, and the library must be the same everywhere.
class Random {
public:
    // The seed goes through one step of the generator's own recurrence, so that even seed 0 starts
    // from a mixed state.
    explicit Random(std::uint64_t seed) : state_(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
    std::uint32_t next() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        // The upper 31 bits are kept because the low bits of a generator modulo a power of two
        // repeat after short periods.
        return static_cast<std::uint32_t>(state_ >> 33);
    }
    // A bound of 0 gives 0 without drawing, so the sequence does not advance; any other bound
    // costs exactly one draw.
    std::size_t below(std::size_t bound) { return bound == 0 ? 0 : next() % bound; }

private:
    std::uint64_t state_;
};

const char* const kSyllables[] = {"ka", "lo", "mi", "ra", "ve", "to", "san", "dor", "el", "qui", "zan", "bo",
                                  "ny", "ter", "ul", "fa", "gri", "mon", "pe", "su", "wen", "xo", "ya", "lin"};

std::string word(Random& random, bool capital) {
    std::string text;
    const std::size_t syllables = 1 + random.below(3);
    for (std::size_t i = 0; i < syllables; ++i) text += kSyllables[random.below(std::size(kSyllables))];
    // This needs at least one syllable and a lower-case ASCII first letter, which the count above
    // and the table provide.
    if (capital) text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

std::string words(Random& random, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) text += ' ';
        text += word(random, true);
    }
    return text;
}

const char* const kGenres[] = {"Rock", "Pop", "Jazz", "Blues", "Metal", "Funk", "Soul", "Punk", "Folk", "Disco",
                               "Techno", "House", "Trance", "Ambient", "Reggae", "Ska", "Country", "Gospel",
                               "Classical", "Opera", "Latin", "Swing", "Dance", "Rap", "Grunge", "Vocal",
                               "Acoustic", "Ballad", "Tango", "Samba"};

const char* const kSharedAlbums[] = {"Greatest Hits", "Live", "Gold", "Unplugged", "The Best Of"};

// Appends four bytes, highest first. Syncsafe form puts 7 bits in each, so that no size byte has
// its top bit set: 300 becomes 00 00 02 2C, against 00 00 01 2C in plain form.
void putSize(std::string& bytes, std::uint32_t size, bool syncsafe) {
    for (int shift = 3; shift >= 0; --shift)
        bytes.push_back(static_cast<char>(syncsafe ? (size >> (7 * shift)) & 0x7f : (size >> (8 * shift)) & 0xff));
}

void putTextFrame(std::string& tag, const char* id, const std::string& text) {
    tag += id;
    // The size counts the encoding byte and the text but not the frame's 10-byte header, so Live
    // is stored as 5. ID3v2.3 keeps frame sizes plain; only the tag size is syncsafe.
    putSize(tag, static_cast<std::uint32_t>(text.size() + 1), false);
    tag.append(2, '\0');  // flags
    tag.push_back('\0');  // ISO-8859-1
    tag += text;
}

// Builds the file in memory: the text frames come first, because the tag header must state their
// total size, then the header, the frames and the silent-looking audio frames with zero bodies.
std::string mp3File(const std::string& title, const std::string& artist, const std::string& album,
                    const std::string& genre, int track, std::size_t frames) {
    std::string frameData;
    putTextFrame(frameData, "TIT2", title);
    putTextFrame(frameData, "TPE1", artist);
    putTextFrame(frameData, "TALB", album);
    putTextFrame(frameData, "TCON", genre);
    putTextFrame(frameData, "TRCK", std::to_string(track) + "/12");
    frameData.append(64, '\0');  // padding after the frames
    std::string bytes = "ID3";
    bytes.push_back(3);
    bytes.push_back(0);
    bytes.push_back(0);
    // The tag size includes the padding but leaves out this 10-byte header.
    putSize(bytes, static_cast<std::uint32_t>(frameData.size()), true);
    bytes += frameData;
    // MPEG-1 Layer III, 128 kbps, 44100 Hz: 417-byte frames.
    for (std::size_t i = 0; i < frames; ++i) {
        // 144 * 128000 / 44100 is 417.96, cut to 417 as the header's padding bit is clear. The
        // length must match the header bytes, or a reader stepping from frame to frame misses the
        // next one.
        std::string frame(417, '\0');
        frame[0] = static_cast<char>(0xFF);
        frame[1] = static_cast<char>(0xFB);
        frame[2] = static_cast<char>(0x90);
        frame[3] = static_cast<char>(0x44);
        bytes += frame;
    }
    return bytes;
}

bool writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file that could not be opened leaves the stream failed, so the write does nothing and the
    // result is false.
    return static_cast<bool>(out);
}

// Replaces characters one for one; a slash left in a name would add a folder level to the path.
std::string safeName(std::string text) {
    for (char& c : text)
        if (c == '/' || c == '\\' || c == '<' || c == '>') c = '-';
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 8 && std::string(argv[1]) == "--song") {
        const fs::path file = argv[2];
        std::error_code error;
        // A bare file name has no parent to create. An error here is not reported by itself: the
        // write below then fails and gives exit code 1.
        if (file.has_parent_path()) fs::create_directories(file.parent_path(), error);
        return writeBytes(file, mp3File(argv[3], argv[4], argv[5], argv[6], std::atoi(argv[7]), 3)) ? 0 : 1;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: make-library FOLDER SONGS [SEED] [PLAYLISTS] [ENTRIES] [FRAMES] [song]\n"
                             "       make-library --song FILE TITLE ARTIST ALBUM GENRE TRACK\n");
        return 2;
    }
    const fs::path root = argv[1];
    const std::size_t songs = std::strtoul(argv[2], nullptr, 10);
    const std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
    const std::size_t playlists = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 20;
    const std::size_t entries = argc > 5 ? std::strtoul(argv[5], nullptr, 10) : 200;
    // Songs of FRAMES or FRAMES + 1 frames (417 bytes each) instead of one or two,
    // for a library whose copy weighs more than its pages; names stay the same.
    const std::size_t frames = argc > 6 ? std::strtoul(argv[6], nullptr, 10) : 1;
    // "song": each song draws its own genre (compilations, singles), so that
    // an album lies in many genres and the genre menus multiply.
    const bool genrePerSong = argc > 7 && std::string(argv[7]) == "song";
    // Everything random comes from this one generator, so adding, removing or reordering a draw
    // changes all that follows for the same seed.
    Random random(seed);

    // At least one artist and one album, so that a library of 5 songs still has something to pick
    // from.
    const std::size_t artistCount = songs / 10 > 0 ? songs / 10 : 1;
    const std::size_t albumCount = songs / 8 > 0 ? songs / 8 : 1;
    std::vector<std::string> artists;
    for (std::size_t i = 0; i < artistCount; ++i) {
        std::string name = random.below(4) == 0 ? "The " + words(random, 1) : words(random, 1 + random.below(2));
        artists.push_back(name);
    }
    struct Album {
        std::string title;
        std::size_t artist;
        std::string genre;
    };
    std::vector<Album> albums;
    for (std::size_t i = 0; i < albumCount; ++i) {
        // Some album names recur across artists; a few artists are spelled in another case.
        std::string title = random.below(10) == 0 ? kSharedAlbums[random.below(std::size(kSharedAlbums))]
                                                  : words(random, 1 + random.below(3));
        // Albums go round the artists in turn: 80 songs make 8 artists and 10 albums, and albums 8
        // and 9 fall to artists 0 and 1 again. There are never fewer albums than artists, so each
        // artist gets one.
        albums.push_back({title, i % artistCount, kGenres[random.below(std::size(kGenres))]});
    }

    std::error_code error;
    fs::create_directories(root, error);
    std::vector<std::string> relativePaths;
    for (std::size_t i = 0; i < songs; ++i) {
        const Album& album = albums[random.below(albums.size())];
        std::string artist = artists[album.artist];
        // About one song in 50 carries its artist in capitals in the tag only; the folder below is
        // named from the unchanged spelling, so both spellings meet in one folder.
        if (random.below(50) == 0) {
            for (char& c : artist) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        }
        const int track = 1 + static_cast<int>(random.below(12));
        const std::string title = words(random, 1 + random.below(4));
        const fs::path folder = root / safeName(artists[album.artist]) / safeName(album.title);
        fs::create_directories(folder, error);
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%02d ", track);
        // The song's index keeps names apart when track and title repeat within a folder: track 3,
        // title Kalo, song 17 gives 03 Kalo 17.mp3.
        const std::string fileName = prefix + safeName(title) + " " + std::to_string(i) + ".mp3";
        // Drawing a genre per song takes one extra number, so later songs differ from those the
        // same seed gives without this option.
        const std::string genre = genrePerSong ? kGenres[random.below(std::size(kGenres))] : album.genre;
        if (!writeBytes(folder / fileName, mp3File(title, artist, album.title, genre, track, frames + random.below(2)))) {
            std::fprintf(stderr, "make-library: cannot write %s\n", (folder / fileName).string().c_str());
            return 1;
        }
        // Kept relative to the root with forward slashes, built from the same cleaned names as the
        // folder, so that the playlist entries match the files written.
        relativePaths.push_back(safeName(artists[album.artist]) + "/" + safeName(album.title) + "/" + fileName);
    }

    if (playlists > 0 && !relativePaths.empty()) {
        fs::create_directories(root / "Playlists", error);
        for (std::size_t p = 0; p < playlists; ++p) {
            std::string text = "#EXTM3U\r\n";
            // Playlists lie one folder below the root, hence the step up. Songs are drawn with
            // repetition, so one may appear twice in a list.
            for (std::size_t e = 0; e < entries; ++e) text += "../" + relativePaths[random.below(relativePaths.size())] + "\r\n";
            char name[32];
            // Numbers start at 1 and two digits are only the minimum width: Mix 01, then Mix 100
            // after Mix 99.
            std::snprintf(name, sizeof name, "Mix %02zu.m3u", p + 1);
            writeBytes(root / "Playlists" / name, text);
        }
    }
    std::printf("%zu songs, %zu artists, %zu albums, %zu playlists in %s\n", songs, artistCount, albumCount,
                playlists, root.string().c_str());
    return 0;
}
