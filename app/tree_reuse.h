// A run that copies only changes takes the last such run's tree when
// everything the tree and its pages are made from is byte-identical to what
// that run had, and the files its build wrote are still as it left them: the
// build and the pass that makes every page to compare it are then skipped,
// and the build's progress lines are logged again as it logged them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/converted_mp3s.h"
#include "base/run_inputs.h"
#include "base/sha256.h"
#include "formats/built_tree.h"

// Everything a build reads, as one digest: the template, the option it reads
// and the bytes of the three library files; madeFrom adds what the caller's
// own use of the tree depends on, and converted the songs copied as MP3s,
// which the pages point at by their content files. Equal digests mean an equal tree file,
// level files, playlist track file and progress lines. No result when a
// library file cannot be read.
std::optional<Sha256Digest> treeInputsDigest(const RunInputs& inputs, const std::string& libraryPath,
                                             const std::string& playlistIndexPath,
                                             const std::string& folderListPath, std::string_view madeFrom,
                                             const ConvertedMp3s& converted);

// The record of the last build when it stands for these inputs and its files
// are unchanged; no result otherwise (a missing or damaged record included).
std::optional<BuiltTree> reusableTree(const Sha256Digest& inputs);

// Before a build: the record goes first, so that a build cut short is never
// taken for the one the record describes.
void forgetBuiltTree();

// After a build: what it was made from, the files it wrote as they are now,
// what it logged, and the pages the tree makes. A record that cannot be
// written is logged and gives false; the next run then builds again. A build
// file gone meanwhile leaves nothing to record.
bool keepBuiltTree(const Sha256Digest& inputs, const std::vector<std::string>& buildFiles,
                   std::vector<std::string> progressLines, const std::map<std::string, PageRecord>& pages);
