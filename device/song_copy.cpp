/*
 * Selects the songs to be copied and runs the copy loop over them, leaving the copying itself to
 * the callback. The selected songs hold views into the title lines, so those lines must outlive
 * the list and stay unchanged. The loop keeps its progress in one local record and reports it as
 * it goes.
 */
#include "device/song_copy.h"

#include "base/crash_point.h"
#include "base/message_pump.h"
#include "base/progress_log.h"
#include "base/run_flags.h"
#include "formats/converted_songs.h"
#include "formats/library_format.h"
#include "platform/platform.h"

std::vector<SongOffDrive> songsOffDrive(const std::string& contentFolder, const std::vector<std::string>& titleLines) {
    std::vector<SongOffDrive> songs;
    songs.reserve(titleLines.size());
    for (std::size_t i = 0; i < titleLines.size(); ++i) {
        const auto song = parseTitleLine(titleLines[i]);
        if (!song) continue;
        const std::string* converted = convertedMp3Of(song->path);
        // A converted song passes even when its source lies on the destination drive, because the
        // player gets the MP3 instead.
        if (!converted && platform::onDestinationDrive(contentFolder, song->path)) continue;
        songs.push_back(SongOffDrive{i, song->path, converted ? std::string_view(*converted) : song->path,
                                     song->recordNumber, songFileBytes(song->fileSize)});
    }
    return songs;
}

int copySongs(const std::vector<SongOffDrive>& songs, const std::function<bool(const SongOffDrive&)>& copyOne) {
    CopyProgress progress;
    progress.songsTotal = songs.size();
    for (const SongOffDrive& song : songs) progress.bytesTotal += song.listedBytes.value_or(0);
    reportCopyProgress(progress);
    int notCopied = 0;
    for (const SongOffDrive& song : songs) {
        // Checked only between songs, so a copy under way is finished first. Songs left over by an
        // abort are not counted as failures.
        if (abortRequested) break;
        // The view need not end in a null character, which "%s" requires, hence the copy.
        const std::string path(song.path);
        logProgress(false, "   Copying %hd: '%s'", static_cast<short>(song.position), path.c_str());
        crashPoint();
        // The player would find the song missing: say so, and count it for the run's end.
        if (!copyOne(song)) {
            logProgress(false, "      ERROR: Could not copy: %s", path.c_str());
            ++notCopied;
        }
        // A failed song counts as done too, with its listed bytes, so the progress still reaches
        // its totals.
        ++progress.songsDone;
        progress.bytesDone += song.listedBytes.value_or(0);
        reportCopyProgress(progress);
        pumpMessages(0);
    }
    return notCopied;
}
