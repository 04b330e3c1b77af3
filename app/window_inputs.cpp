/*
 * Each setting is read from one control of the main window, found by its id, at the moment of the
 * call. The object holds no state, so any two instances give the same answers and a step that
 * needs one steady value must keep its own copy.
 */
#include "app/window_inputs.h"

#include "app/box_text.h"
#include "app/settings_store.h"
#include "base/run_flags.h"
#include "platform/platform.h"
#include "resources/control_ids.h"

std::vector<std::string> WindowInputs::sourceFolders() const { return splitBoxLines(IDC_SOURCE_FOLDERS); }
std::vector<std::string> WindowInputs::menuTemplate() const { return splitBoxLines(IDC_MENU_STRUCTURE); }
bool WindowInputs::searchSubFolders() const { return platform::isChecked(IDC_RECURSE); }
bool WindowInputs::stripTrackNumbers() const { return platform::isChecked(IDC_STRIP_TRACK); }
bool WindowInputs::stripArtistNames() const { return platform::isChecked(IDC_STRIP_ARTIST); }
bool WindowInputs::verboseLog() const { return platform::isChecked(IDC_VERBOSE_LOG); }
bool WindowInputs::incremental() const { return platform::isChecked(IDC_INCREMENTAL); }
bool WindowInputs::convertOtherAudio() const { return platform::isChecked(IDC_CONVERT); }
int WindowInputs::conversionKbps() const { return chosenConversionKbps(); }
bool WindowInputs::fillDrive() const { return platform::isChecked(IDC_FILL_DRIVE); }

// The silent flag is looked at for each question and before the box opens, because a box in an
// unattended run would wait for a click that never comes.
bool WindowInputs::confirm(const RunQuestion& question) const {
    if (silentMode) return question.unattendedAnswer;
    return platform::askYesNo("Synchonize", question.text);
}
