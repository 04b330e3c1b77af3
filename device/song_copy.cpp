/*
 * Settles which file the player gets for a song, gathers the songs that need copying, and runs the
 * copy loop over them. songsOffDrive puts each parsed title line through playedFile, and copySongs
 * takes the resulting list while the caller's copyOne does the actual file work.
 */
#include "device/song_copy.h"

#include "base/crash_point.h"
#include "base/message_pump.h"
#include "base/progress_log.h"
#include "base/run_flags.h"
#include "formats/library_format.h"
#include "platform/platform.h"

PlayedFile playedFile(std::string_view songPath, std::string_view driveFolder, const ConvertedMp3s& converted) {
    // The conversion is looked up before the drive is asked about, so a converted song counts as
    // one to copy even when its source is on the player's drive.
    if (const ConvertedMp3* mp3 = convertedMp3Of(songPath, converted)) return {mp3->path, false};
    return {songPath, platform::onDestinationDrive(driveFolder, songPath)};
}

std::vector<SongOffDrive> songsOffDrive(const std::string& contentFolder, const std::vector<std::string>& titleLines,
                                        const ConvertedMp3s& converted) {
    std::vector<SongOffDrive> songs;
    songs.reserve(titleLines.size());
    for (std::size_t i = 0; i < titleLines.size(); ++i) {
        const auto song = parseTitleLine(titleLines[i]);
        if (!song) continue;
        const PlayedFile played = playedFile(song->path, contentFolder, converted);
        if (played.whereItLies) continue;
        songs.push_back(SongOffDrive{i, song->path, played.file, convertedMp3Of(song->path, converted),
                                     song->recordNumber, songFileBytes(song->fileSize)});
    }
    return songs;
}

int copySongs(const std::vector<SongOffDrive>& songs, const std::function<bool(const SongOffDrive&)>& copyOne) {
    CopyProgress progress;
    progress.songsTotal = songs.size();
    // A song without a listed size adds 0 here and 0 again below, so bytesDone still ends equal to
    // bytesTotal.
    for (const SongOffDrive& song : songs) progress.bytesTotal += song.listedBytes.value_or(0);
    reportCopyProgress(progress);
    int notCopied = 0;
    for (const SongOffDrive& song : songs) {
        // The abort is looked at between songs. Songs not reached are not in the returned count.
        if (abortRequested) break;
        const std::string path(song.path);
        logProgress(false, "   Copying %hd: '%s'", static_cast<short>(song.position), path.c_str());
        crashPoint();
        // The player would find the song missing: say so, and count it for the run's end.
        if (!copyOne(song)) {
            logProgress(false, "      ERROR: Could not copy: %s", path.c_str());
            ++notCopied;
        }
        // A failed song counts as done too, so the progress reaches its total.
        ++progress.songsDone;
        progress.bytesDone += song.listedBytes.value_or(0);
        reportCopyProgress(progress);
        pumpMessages(0);
    }
    return notCopied;
}
