#pragma once

#include <string>
#include <string_view>

// The one-line device description written as a new usr\root.xml.
std::string deviceDescription();

// Makes sure usr\root.xml exists on the destination, asking first unless in
// silent mode. False only when creation was attempted and failed (the failure
// has been reported, see reportRunFailure).
bool ensureRootControlFile(std::string_view destination);

// Cleans usr\env of its preset lines and creates the player's folders.
void createDeviceFolders(std::string_view destination);

// Backs the environment file up to "<path>.bak" and rewrites it without its
// "CP_ENV_PRESET" lines. The file is rewritten only from a complete backup.
void stripEnvPresets(const std::string& environmentPath);
