// A run's settings as plain values, for the steps under test.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/run_inputs.h"

struct FixedInputs final : RunInputs {
    std::vector<std::string> sources;
    std::vector<std::string> templateLines;
    bool recurse = false;
    bool stripTrack = false;
    bool stripArtist = false;
    bool verbose = false;
    bool incrementalRun = false;
    bool convert = false;
    int kbps = kDefaultConversionKbps;
    bool fill = false;

    std::vector<std::string> sourceFolders() const override { return sources; }
    std::vector<std::string> menuTemplate() const override { return templateLines; }
    bool searchSubFolders() const override { return recurse; }
    bool stripTrackNumbers() const override { return stripTrack; }
    bool stripArtistNames() const override { return stripArtist; }
    bool verboseLog() const override { return verbose; }
    bool incremental() const override { return incrementalRun; }
    bool convertOtherAudio() const override { return convert; }
    int conversionKbps() const override { return kbps; }
    bool fillDrive() const override { return fill; }

    // Answers to the questions, in order; a question beyond them gets No.
    // Unattended, every question takes its unattended answer and none is asked.
    std::vector<bool> answers;
    bool unattended = false;
    mutable std::vector<std::string> questions;  // the texts asked
    bool confirm(const RunQuestion& question) const override {
        if (unattended) return question.unattendedAnswer;
        questions.emplace_back(question.text);
        return questions.size() <= answers.size() && answers[questions.size() - 1];
    }

    // A text cut into lines at its line feeds, as a box shows it: an empty
    // text is one empty line, a final line feed leaves an empty last line.
    static std::vector<std::string> lines(std::string_view text) {
        std::vector<std::string> cut;
        for (;;) {
            const std::size_t end = text.find('\n');
            cut.emplace_back(text.substr(0, end));
            if (end == std::string_view::npos) return cut;
            text.remove_prefix(end + 1);
        }
    }
};
