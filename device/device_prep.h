#pragma once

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

// Cleans usr\env of its preset lines and creates the player's folders.
void createDeviceFolders(std::string_view destination);

// Backs the environment file up to "<path>.bak" and rewrites it without its
// "CP_ENV_PRESET" lines. The file is rewritten only from a complete backup.
void stripEnvPresets(const std::string& environmentPath);
