// Writes the music-file seeds of the tag reader and frame walk targets into
// <folder>/tag_reader and <folder>/frame_walk: files made byte by byte by the
// test helpers, so that no opaque binary lives in the repository.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scan_mp3_synth.h"

namespace fs = std::filesystem;
using namespace synth;

namespace {

struct Seed {
    const char* name;
    std::string bytes;
};

// Most seeds differ in their tags and share this stream: frameCount frames with the header that
// mpeg1Layer3 gives without arguments.
std::string audio(int frameCount) { return frames(mpeg1Layer3(), frameCount); }

std::vector<Seed> musicFiles() {
    // MPEG-1 has no sample rate of 22050 Hz, so the version must change along with the rate or the
    // header would describe no valid frame.
    Frame mpeg2 = mpeg1Layer3(64, 22050);
    mpeg2.version = Version::Mpeg2;
    Frame mono = mpeg1Layer3(96, 32000);
    mono.mode = Mode::Mono;
    Frame layer2 = mpeg1Layer3(192, 44100);
    layer2.layer = 2;

    Id3Tag v4;
    v4.major = 4;
    v4.flags = 0x50;   // extended header and footer
    v4.extendedHeader = extendedHeaderV4();
    v4.frames = {textFrame("TIT2", "Version 2.4", Encoding::Utf8), textFrame("TRCK", "3/12")};
    Id3Tag v3Extended;
    // The flag and extendedHeader belong together: 0x40 announces an extended header, and without
    // those bytes a reader would take the first text frame for one.
    v3Extended.flags = 0x40;
    v3Extended.extendedHeader = extendedHeaderV3();
    v3Extended.frames = {textFrame("TIT2", "Extended"), textFrame("TCON", "(17)")};
    v3Extended.padding = 200;
    Id3Tag oversized;
    oversized.frames = {textFrame("TIT2", "Claims much")};
    // An ID3v2 size has 28 usable bits, so this is the largest one, 268435455 bytes, claimed by a
    // tag in front of only 20 audio frames.
    oversized.sizeField = 0x0FFFFFFF;

    return {
        {"plain-frames.mp3", audio(30)},
        {"id3v23-texts.mp3",
         id3v2({textFrame("TIT2", "01-Intro"), textFrame("TPE1", "The Band"), textFrame("TALB", "Gold"),
                textFrame("TCON", "(13)Pop"), textFrame("TLEN", "185000")}) +
             audio(30)},
        {"id3v23-utf16.mp3",
         id3v2({textFrame("TIT2", utf16le(u"Bj\u00f6rk \u20ac"), Encoding::Utf16),
                textFrame("TPE1", utf16be(u"Artist", false), Encoding::Utf16BigEndian)}) +
             audio(30)},
        {"id3v24-extended-footer.mp3", id3v2(v4) + stream(mpeg2, 12000)},
        {"id3v23-extended-padding.mp3", id3v2(v3Extended) + audio(30)},
        {"cover-before-title.mp3", id3v2({pictureFrame(3000), textFrame("TIT2", "Cover Song")}) + audio(30)},
        {"tag-size-claims-too-much.mp3", id3v2(oversized) + audio(20)},
        {"id3v1-only.mp3", audio(30) + id3v1("V1 Title", "V1 Artist", "V1 Album", 17)},
        {"id3v2-at-the-end.mp3", audio(30) + id3v2({textFrame("TIT2", "At the end")}) + junk(300)},
        {"xing-vbr.mp3", xingFrame(mpeg1Layer3(), "Xing", 1000) + audio(29)},
        {"info-mono.mp3", xingFrame(mono, "Info", 500) + frames(mono, 25)},
        {"layer2.mp3", frames(layer2, 30)},
        {"refused-48000.mp3", frames(mpeg1Layer3(128, 48000), 20)},
        {"junk-then-frames.mp3", junk(700) + audio(30)},
        {"id3v22.mp3", id3v2({textFrame("TT2", "Two point two")}, 2) + audio(30)},
    };
}

// An existing folder is accepted and a seed of the same name is overwritten, so the program can be
// run again over its own output. Other files in the folder stay.
void writeSeeds(const fs::path& folder, const std::vector<Seed>& seeds) {
    fs::create_directories(folder);
    for (const Seed& seed : seeds) {
        // Binary mode matters on Windows, where text mode would write each 0x0A in a frame as 0x0D
        // 0x0A and shift what follows.
        std::ofstream out(folder / seed.name, std::ios::binary | std::ios::trunc);
        out.write(seed.bytes.data(), static_cast<std::streamsize>(seed.bytes.size()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-fuzz-seeds FOLDER\n");
        return 2;
    }
    const std::vector<Seed> seeds = musicFiles();
    writeSeeds(fs::path(argv[1]) / "tag_reader", seeds);
    // The walk needs no tag; its seeds are the streams with a few leading bytes.
    std::vector<Seed> streams;
    // Only the first three bytes are compared, so id3v1-only.mp3 and id3v2-at-the-end.mp3 are
    // kept: their tags come after the audio. The copies keep their names, and the same file then
    // lies in both folders.
    for (const Seed& seed : seeds)
        if (seed.bytes.compare(0, 3, "ID3") != 0) streams.push_back(seed);
    writeSeeds(fs::path(argv[1]) / "frame_walk", streams);
    return 0;
}
