// The folder menus: the sorted folder list turned into nested menus, each
// folder's songs under it.
#pragma once

#include "menu/record_scopes.h"

// Writes the folder menus of a <FOLDERS> line at baseLevel over the records
// of the scope.
void interpretFolders(LevelRun& run, int baseLevel, const Scope& scope);
