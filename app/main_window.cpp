#include "app/main_window.h"

#include <optional>
#include <string>

#include "app/box_text.h"
#include "app/drive_commands.h"
#include "app/program_options.h"
#include "app/run_locks.h"
#include "base/paths.h"
#include "base/message_pump.h"
#include "base/progress_log.h"
#include "base/run_flags.h"
#include "app/settings_store.h"
#include "app/sync_driver.h"
#include "app/version.h"
#include "base/text_file.h"
#include "resources/control_ids.h"

const char* const kAboutText =
    "Sorvanel for KX40\n"
    "Version " SORVANEL_VERSION ", May 26, 2006\n\n"
    "Puts your MP3 collection and its browse menus onto the Pellux KX40.\n"
    "Copyright (c) 2006 the Sorvanel authors. Provided as is, without warranty of any kind.";

namespace {

constexpr std::size_t kFolderCapacity = 999;  // the folder buffer of Set... held 999 characters and its terminator

// Whether the start read the settings: not when another run held their
// folder. Boxes never filled from the files are never written back to them.
bool settingsLoaded = false;

// Changes the settings files under their folder's lock: this window's own
// run or preview holds it already; while another run holds it nothing is
// changed, and its message says so.
template <typename Change>
void changeSettingsFiles(Change change) {
    if (syncInProgress) {
        change();
        return;
    }
    if (const std::optional<platform::FileLock> lock = lockSettingsFolder()) change();
}

// One button starts and stops: during a run or preview it only raises the flag, and the work ends
// when its own code next tests it.
void synchronizeOrAbort() {
    if (syncInProgress) {
        abortRequested = true;
        return;
    }
    runSync();
}

void setDestination() {
    std::string folder = getBoxText(IDC_DESTINATION).substr(0, kFolderCapacity);
    if (platform::browseForFolder("Set Destination Folder", folder) == platform::FolderPick::PickedWithoutPath)
        folder.clear();
    setBoxText(IDC_DESTINATION, folder);
}

// The new folder goes on top. The old text already holds "\r\n", so "a\r\nb" goes into the box as
// "a\r\r\nb", which getBoxText reduces again when it reads the box.
void addSource() {
    const std::string sources = getBoxText(IDC_SOURCE_FOLDERS);
    std::string folder;
    if (platform::browseForFolder("Add Source Folder", folder) != platform::FolderPick::Picked) folder.clear();
    setBoxText(IDC_SOURCE_FOLDERS, folder + "\n" + sources);
}

void restoreDefaults() {
    if (!platform::askYesNo("Confirmation", "Restore default menu structure?")) return;
    changeSettingsFiles([] {
        saveTextFile(settingsFile("sorvmenu.txt"), kDefaultMenuTemplate);
        setBoxText(IDC_MENU_STRUCTURE, kDefaultMenuTemplate);
    });
}

// The preview of the menus the next run would write, opened in the browser.
// Like a run it keeps the window alive, and the Synchronize button, reading
// Abort meanwhile, stops it.
void previewMenus() {
    if (syncInProgress) return;
    syncInProgress = true;
    abortRequested = false;
    platform::setControlText(IDC_SYNCHRONIZE, "Abort");
    platform::enableControl(IDC_PREVIEW_MENUS, false);
    const std::string index = writeMenuPreview(false).index;
    syncInProgress = false;
    platform::setControlText(IDC_SYNCHRONIZE, "&Synchronize");
    platform::enableControl(IDC_PREVIEW_MENUS, true);
    if (!index.empty() && !platform::openInDefaultProgram(index))
        platform::showOk("Preview", "The preview is in " + index + " (no program opens it here).");
    if (quitRequestedDuringPump()) platform::postQuit();
    clearQuitRequestedDuringPump();
}

void onCommand(int control) {
    switch (control) {
        case IDC_SYNCHRONIZE: synchronizeOrAbort(); break;
        case IDC_VIEW_LOG: platform::openLogInNotepad(); break;
        case IDC_SET_DESTINATION: setDestination(); break;
        case IDC_ADD_SOURCE: addSource(); break;
        case IDC_ABOUT: platform::showOk("About", kAboutText); break;
        case IDC_DEFAULTS: restoreDefaults(); break;
        case IDC_PREVIEW_MENUS: previewMenus(); break;
        case IDC_CONVERT: enableConversionQuality(); break;   // the check box has toggled itself
        default: break;  // check boxes toggle themselves
    }
}

void onMessage(platform::MessageKind kind, int id) {
    switch (kind) {
        case platform::MessageKind::Command: onCommand(id); break;
        case platform::MessageKind::Timer:
            platform::killTimer(SILENT_MODE_TIMER);
            synchronizeOrAbort();
            break;
        case platform::MessageKind::Close:
            if (settingsLoaded) changeSettingsFiles(saveSettings);
            platform::postQuit();
            break;
    }
}

}  // namespace

platform::WindowHandlers mainWindowHandlers() {
    setStatusLineHook([](const char* line) { setBoxText(IDC_STATUS, line); });
    platform::WindowHandlers handlers;
    handlers.onInit = [] {
        platform::createFolder(settingsFolder());
        fillConversionQualityList();
        // A first start writes the default settings, and another run may be
        // writing them: read only under the folder's lock.
        std::optional<platform::FileLock> lock = lockSettingsFolder();
        settingsLoaded = lock.has_value();
        if (!lock) return;
        loadSettings();
        if (silentMode) keepSettingsLockForCommand(std::move(*lock));
    };
    handlers.onMessage = onMessage;
    return handlers;
}

bool startReadTheSettings() { return settingsLoaded; }

int runProgram() {
    if (const auto unknown = platform::unknownArgument()) {
        platform::printError("sorvanel: unknown argument '" + *unknown + "' (run 'sorvanel /s' to synchronise)");
        return kExitUsage;
    }
    const ProgramCommand command = programCommand(platform::commandLine());
    // A command's settings are read as it runs them, and its failures never
    // wait for a person.
    silentMode = command != ProgramCommand::Window;
    if (!platform::createMainWindow(mainWindowHandlers())) return 0;
    if (silentMode && !settingsLoaded) return command == ProgramCommand::Check || command == ProgramCommand::PreviewDrive
                                                  ? kExitCheckUnreadable
                                                  : kExitRunNotComplete;
    if (command == ProgramCommand::Check) return runDriveCheck();
    if (command == ProgramCommand::DryRun) return runDryRun();
    if (command == ProgramCommand::Preview || command == ProgramCommand::PreviewDrive)
        return runPreviewCommand(command == ProgramCommand::PreviewDrive);
    if (command == ProgramCommand::Sync) {
        silentMode = true;
        platform::startTimer(SILENT_MODE_TIMER, 1000);
        platform::showMainWindow(true);
    } else {
        // Where there is no window: where the settings are and how to run.
        platform::showMainWindow(false, "Sorvanel for KX40 has no window on this system.\n"
                                        "Its settings are in ./sorvanel_files:\n" +
                                            settingsFilesText() +
                                            "Run 'sorvanel /s' in this folder to synchronise; the log is "
                                            "sorvanel_files/sorv_log.txt.\n");
    }
    platform::runMessageLoop();
    // A scheduled run must tell its caller whether the player got everything;
    // the window, closed by its user, ends as it always has.
    if (!silentMode) return kExitSuccess;
    return lastRunComplete() ? kExitSuccess : kExitRunNotComplete;
}
