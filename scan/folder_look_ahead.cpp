/*
 * A second thread queues its findings of each folder, a parent before its sub-folders, and the
 * walk takes them from the front in the same order. offer blocks while the queue is full, take
 * while it is empty and the thread still runs. lookedAhead checks a result against the folder on
 * disk and, when it cannot be used, has take drop what is queued below that folder. One mutex
 * guards the queue, the passed-over path and both end flags.
 */
#include "scan/folder_look_ahead.h"

#include <system_error>
#include <utility>

#include "base/paths.h"

namespace {

// Whether a path lies below a folder, as joinName makes paths.
bool isBelow(const std::string& path, const std::string& folder) {
    const std::string prefix = joinName(folder, "");
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

FolderLookAhead::FolderLookAhead(const std::string& folderPath, const WalkRules& rules) : rules_(rules) {
    try {
        thread_ = std::thread([this, folderPath] {
            std::vector<platform::FolderIdentity> openFolders;
            lookAt(folderPath, std::nullopt, openFolders);
            const std::lock_guard<std::mutex> lock(mutex_);
            // Without this flag and the wake-up, take would wait forever on an empty queue once
            // the last folder is gone.
            finished_ = true;
            changed_.notify_all();
        });
    } catch (const std::system_error&) {
        finished_ = true;   // the walk makes every call itself
    }
}

FolderLookAhead::~FolderLookAhead() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // The flag has to be set before the join: the thread may be asleep in offer on a full
        // queue and leaves only when woken with it set.
        stopping_ = true;
        changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
}

std::optional<FolderLooks> FolderLookAhead::take(const std::string& folderPath) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Runs again after each wait, since folders that arrive later can also lie below the
        // passed-over one. Each removal makes room, so the producer is woken.
        while (!ready_.empty() && !passedOver_.empty() && isBelow(ready_.front().path, passedOver_)) {
            ready_.pop_front();
            changed_.notify_all();
        }
        if (!ready_.empty() || finished_) break;
        changed_.wait(lock);
    }
    // A front that belongs to another folder stays queued, as the walk may still come to it.
    if (ready_.empty() || ready_.front().path != folderPath) return std::nullopt;
    std::optional<FolderLooks> looks(std::move(ready_.front()));
    ready_.pop_front();
    changed_.notify_all();
    return looks;
}

void FolderLookAhead::passOver(const std::string& folderPath) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Keeps the outermost folder. With "A" passed over, a call for "A/B" changes nothing, so a
    // queued "A/C" is still dropped.
    if (passedOver_.empty() || !isBelow(folderPath, passedOver_)) passedOver_ = folderPath;
}

bool FolderLookAhead::offer(FolderLooks looks) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return stopping_ || ready_.size() < kFoldersAhead; });
    if (stopping_) return false;
    ready_.push_back(std::move(looks));
    changed_.notify_all();
    return true;
}

bool FolderLookAhead::stopping() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
}

// The calls the walk makes of one folder and, below it, of the sub-folders it walks.
void FolderLookAhead::lookAt(const std::string& folderPath,
                             const std::optional<platform::FolderIdentity>& knownIdentity,
                             std::vector<platform::FolderIdentity>& openFolders) {
    const std::optional<std::string> pattern = listingPattern(folderPath);
    if (!pattern) return;
    FolderLooks looks;
    looks.path = folderPath;
    looks.listed = platform::listFolder(*pattern, looks.entries);
    std::vector<std::pair<std::string, std::optional<platform::FolderIdentity>>> subFolders;
    if (looks.listed) {
        // The parent's look already asked a sub-folder's identity; only the top folder, or one
        // whose identity is not known, costs another call.
        looks.identity = knownIdentity;
        platform::FolderIdentity asked;
        if (!looks.identity && platform::folderIdentity(folderPath, asked)) looks.identity = asked;
        looks.looks.resize(looks.entries.size());
        for (std::size_t i = 0; i < looks.entries.size(); ++i) {
            ClassifiedEntry entry = classifyEntry(looks.entries[i], folderPath, rules_);
            if (!isLookedAt(entry.kind)) continue;
            const EntryLook& look = looks.looks[i] = lookAtEntry(entry);
            // Sub-folders are only collected here and entered after this folder is offered, which
            // keeps parents ahead of children in the queue.
            if (entry.kind == EntryKind::SubFolder && !closesLoop(look, openFolders))
                subFolders.emplace_back(std::move(entry.path), look.identity);
            if (stopping()) return;
        }
    }
    const bool listed = looks.listed;
    const std::optional<platform::FolderIdentity> identity = looks.identity;
    // A folder that could not be listed is queued too, so that the walk finds it in its place;
    // there is nothing below it to enter.
    if (!offer(std::move(looks)) || !listed) return;
    if (identity) openFolders.push_back(*identity);
    for (const auto& [path, subIdentity] : subFolders) {
        lookAt(path, subIdentity, openFolders);
        if (stopping()) return;
    }
    // The early return above skips this, which does no harm: once stopping is set, every outer
    // level returns as well.
    if (identity) openFolders.pop_back();
}

std::optional<FolderLooks> lookedAhead(FolderLookAhead* lookAhead, const std::string& folderPath) {
    if (!lookAhead) return std::nullopt;
    std::optional<FolderLooks> looks = lookAhead->take(folderPath);
    platform::FolderIdentity now;
    // Without an identity on both sides there is nothing to compare, so the walk then makes its
    // own calls.
    if (!looks || !looks->listed || !looks->identity || !platform::folderIdentity(folderPath, now) ||
        !(now == *looks->identity)) {
        lookAhead->passOver(folderPath);
        return std::nullopt;
    }
    return looks;
}
