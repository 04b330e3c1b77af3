#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/run_inputs.h"

// The one-line device description written as a new usr\root.xml.
std::string deviceDescription();

// Makes sure usr\root.xml exists on the destination, asking first whether to
// create it (an unattended run creates it). False only when creation was
// attempted and failed: the caller then tells kRootControlFileFailure.
bool ensureRootControlFile(std::string_view destination, const RunInputs& inputs);

constexpr std::string_view kRootControlFileFailure =
    "Could not create root control file.  Make sure destination path exists and is write-enabled.";

// Cleans usr\env of its preset lines and creates the player's folders. The
// environment file's path when it could not be cleaned (see stripEnvPresets).
std::optional<std::string> createDeviceFolders(std::string_view destination);

// Backs the environment file up to "<path>.bak" and rewrites it without its
// "CP_ENV_PRESET" lines. The file is rewritten only from a complete backup.
// False when the backup or the rewrite failed (platform::lastFileError says
// why); the file is then as it was.
bool stripEnvPresets(const std::string& environmentPath);
