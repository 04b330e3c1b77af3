// A walk spends most of its time apart from its system calls (the progress
// lines, the records, the cache): a second thread walks the same folders in
// the same order ahead of it and makes only the calls (the listing, the look
// at each song, playlist and sub-folder), so that the walk finds them made.
// The walk's own rules stay with the walk: it takes a folder's looks only
// when they are its next folder's, and makes any call it does not find made.
// Each look is taken before the walk comes to the file, so a song's stamp is
// still taken before its read.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "scan/folder_entry.h"

// What the look-ahead found of one folder, as the walk would find it itself.
struct FolderLooks {
    std::string path;
    bool listed = false;
    std::vector<platform::DirEntry> entries;
    std::vector<EntryLook> looks;                       // one for each entry; looked for those the walk takes
    std::optional<platform::FolderIdentity> identity;   // as the walk into it knew or asked it
};

class FolderLookAhead {
public:
    FolderLookAhead(const std::string& folderPath, const WalkRules& rules);
    ~FolderLookAhead();
    FolderLookAhead(const FolderLookAhead&) = delete;
    FolderLookAhead& operator=(const FolderLookAhead&) = delete;

    // The looks at a folder when it is the look-ahead's next one; waits while
    // the look-ahead has not yet come to a next folder.
    std::optional<FolderLooks> take(const std::string& folderPath);

    // The walk looked at a folder itself: what the look-ahead found below it is not the walk's.
    void passOver(const std::string& folderPath);

private:
    // A few hundred folders' entries: the walk is never far behind.
    static constexpr std::size_t kFoldersAhead = 256;

    bool offer(FolderLooks looks);   // false when the walk has ended
    bool stopping();
    void lookAt(const std::string& folderPath, const std::optional<platform::FolderIdentity>& knownIdentity,
                std::vector<platform::FolderIdentity>& openFolders);

    const WalkRules rules_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<FolderLooks> ready_;
    std::string passedOver_;   // the walk's own below here
    bool stopping_ = false;
    bool finished_ = false;
    std::thread thread_;       // last: it starts once the rest is made
};

// The look-ahead's looks at a folder the walk has come to, when it still is
// the folder they were taken of: a folder removed or replaced as its listing
// is announced is looked at again. None without a look-ahead.
std::optional<FolderLooks> lookedAhead(FolderLookAhead* lookAhead, const std::string& folderPath);
