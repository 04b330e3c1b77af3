// What the steps of a run take from the user: the settings, and the answers
// to its questions. The shell answers from the window's boxes and check boxes
// at the moment a step asks, so a setting changed during a run takes effect
// where the step asks next; tests answer from plain values. A step never asks
// the user itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The bitrates a converted song can be made at, in kbps, as the window's list
// offers them; 256 unless the user chose another.
constexpr int kConversionBitrates[] = {128, 192, 256, 320};
constexpr int kDefaultConversionKbps = 256;

// A question a run puts before it goes on. An unattended run cannot ask: it
// takes the answer given here, the one that keeps the player's drive safe.
struct RunQuestion {
    std::string_view text;
    bool unattendedAnswer;
};

class RunInputs {
public:
    virtual ~RunInputs() = default;

    // The source folders, one line each, empty lines included (a line's place
    // gives its source letter).
    virtual std::vector<std::string> sourceFolders() const = 0;
    // The menu template, one line each.
    virtual std::vector<std::string> menuTemplate() const = 0;

    virtual bool searchSubFolders() const = 0;
    virtual bool stripTrackNumbers() const = 0;
    virtual bool stripArtistNames() const = 0;
    virtual bool verboseLog() const = 0;
    // Copy only new and changed songs, rewrite only changed pages.
    virtual bool incremental() const = 0;
    // Audio files of other kinds, and MP3 files the player cannot play, are
    // converted to MP3 on the way to the player.
    virtual bool convertOtherAudio() const = 0;
    // The bitrate of the converted songs, one of kConversionBitrates.
    virtual int conversionKbps() const = 0;
    // When not every song fits on the player's drive (or there are more than
    // it can number), the songs that fit go, in their order of priority,
    // instead of the run stopping for room.
    virtual bool fillDrive() const = 0;

    // Yes (true) or No to a question (in the window a Yes/No box titled "Synchonize").
    virtual bool confirm(const RunQuestion& question) const = 0;
};
