#pragma once

#include "base/run_inputs.h"

// The run's settings as the main window holds them: each answer reads its box
// or check box afresh. Its questions go to a Yes/No box, those of a silent
// run to the unattended answer.
class WindowInputs final : public RunInputs {
public:
    std::vector<std::string> sourceFolders() const override;
    std::vector<std::string> menuTemplate() const override;
    bool searchSubFolders() const override;
    bool stripTrackNumbers() const override;
    bool stripArtistNames() const override;
    bool verboseLog() const override;
    bool incremental() const override;
    bool convertOtherAudio() const override;
    int conversionKbps() const override;
    bool fillDrive() const override;
    bool confirm(const RunQuestion& question) const override;
};
