#include "device/device_prep.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include "base/file_handle.h"
#include "base/text_file.h"
#include "device/device_settings.h"
#include "base/paths.h"
#include "base/text_lines.h"
#include "formats/drive_layout.h"
#include "platform/platform.h"

namespace {

using File = std::unique_ptr<std::FILE, FileCloser>;

constexpr std::size_t kEnvPieceCapacity = 998;  // the environment file is handled in pieces of 998 bytes (a 999-byte buffer)
constexpr std::string_view kPresetPrefix = "CP_ENV_PRESET";

bool canOpenForReading(const std::string& path) {
    return File(std::fopen(path.c_str(), "rb")) != nullptr;
}

// A file that cannot be opened gives -1, which no count of copied bytes can equal, so writeBackup
// then reports failure.
std::int64_t fileSize(const std::string& path) {
    File file(std::fopen(path.c_str(), "rb"));
    return file ? platform::fileLength(file.get()) : -1;
}

// Copies the environment file into its backup; true only when every byte
// reached the backup.
bool writeBackup(const std::string& environmentPath, const std::string& backupPath) {
    File environment(std::fopen(environmentPath.c_str(), "rb"));
    if (!environment) return false;
    std::int64_t copied = 0;
    {
        File backup(platform::openFileForWriting(backupPath, "wb"));
        if (!backup) return false;
        std::string piece;
        while (readLinePiece(environment.get(), piece, kEnvPieceCapacity)) {
            if (!platform::writeToFile(backup.get(), piece)) return false;
            copied += static_cast<std::int64_t>(piece.size());
        }
        if (!platform::closeFile(backup.release())) return false;
    }
    environment.reset();
    return copied == fileSize(environmentPath) && fileSize(backupPath) == copied;
}

}  // namespace

std::string deviceDescription() {
    using namespace device_settings;
    // The constants are joined in without XML escaping, so they must stay free of characters such
    // as & and <.
    std::string text = "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\">";
    text += "<specVersion><major>1</major><minor>0</minor></specVersion><device>";
    text += "<deviceType>urn:schemas-upnp-org:device:MediaRenderer:1</deviceType>";
    text += "<friendlyName>Pellux Digital Media Player</friendlyName>";
    text += "<manufacturer>Kelmarsh Corporation</manufacturer>";
    text += "<manufacturerURL>" + std::string(kMakerWebAddress) + "</manufacturerURL>";
    text += "<modelDescription>Pellux Digital Media Player</modelDescription>";
    text += "<modelName>KX40</modelName><modelNumber>2.0.315</modelNumber>";
    text += "<modelURL>" + std::string(kMakerWebAddress) + "</modelURL>";
    text += "<serialNumber>" + std::string(kExampleSerialNumber) + "</serialNumber>";
    text += "<UDN>uuid:Pellux-KX40-" + std::string(kDeviceNameDigits) + "-" + std::string(kExampleSerialNumber) + "</UDN>";
    text += "<UPC>" + std::string(kProductCode) + "</UPC>";
    text += "</device></root>";
    return text;
}

bool ensureRootControlFile(std::string_view destination, const RunInputs& inputs) {
    const std::string rootControlFile = joinDestPath(destination, "usr\\root.xml");
    if (canOpenForReading(rootControlFile)) return true;
    const std::string question = rootControlFile +
        "\n\nCannot find the Pellux root control file.  If you are synchronizing a blank drive, you will need "
        "one to enable playback.\n\nCreate a default control file using an example serial number?";
    if (!inputs.confirm({question, true})) return true;
    platform::createFolder(joinDestPath(destination, kDeviceFolder));
    saveTextFile(rootControlFile, deviceDescription());
    return canOpenForReading(rootControlFile);
}

std::optional<std::string> createDeviceFolders(std::string_view destination) {
    const std::string environment = joinDestPath(destination, "usr\\env");
    const bool stripped = stripEnvPresets(environment);
    for (const std::string_view folder : {kDeviceFolder, std::string_view("usr\\config"), std::string_view("usr\\tags"),
                                          std::string_view("usr\\temp"), kPageFolder, kContentFolder})
        platform::createFolder(joinDestPath(destination, folder));
    if (stripped) return std::nullopt;
    return environment;
}

bool stripEnvPresets(const std::string& environmentPath) {
    const std::string backupPath = environmentPath + ".bak";
    // A missing environment file is written anew from an earlier backup; an
    // existing one only from a backup that holds all of it, so no line is lost.
    if (canOpenForReading(environmentPath) && !writeBackup(environmentPath, backupPath)) return false;

    File backup(std::fopen(backupPath.c_str(), "rb"));
    if (!backup) return true;
    std::string stripped;
    std::string piece;
    while (readLinePiece(backup.get(), piece, kEnvPieceCapacity)) {
        if (piece.compare(0, kPresetPrefix.size(), kPresetPrefix) == 0) continue;
        stripped += piece;
    }
    // Replaced whole: an environment file cut short would become the next
    // run's backup, and its lost lines lost for good.
    return replaceFileWhole(environmentPath, environmentPath + ".new", stripped);
}
