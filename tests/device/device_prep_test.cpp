/*
 * Checks how a drive is made ready: the root control file is created with the user's consent, the
 * device folders are made, and preset lines are stripped from an environment file.
 * ensureRootControlFile takes its answers from FixedInputs, which also records the questions, so a
 * test sets the answers first and reads the questions after. The environment tests put the file,
 * its backup or neither in place, run stripEnvPresets and look at both paths again.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "device/device_prep.h"
#include "base/paths.h"
#include "support/fixed_inputs.h"
#include "support/shell_fixture.h"

namespace {

using DevicePreparation = ShellTest;

TEST_F(DevicePreparation, DescriptionIsOneLineOfTheDeviceDocument) {
    EXPECT_EQ(deviceDescription(),
              "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><specVersion><major>1</major>"
              "<minor>0</minor></specVersion><device><deviceType>urn:schemas-upnp-org:device:MediaRenderer:1"
              "</deviceType><friendlyName>Pellux Digital Media Player</friendlyName><manufacturer>Kelmarsh "
              "Corporation</manufacturer><manufacturerURL>http://www.kelmarsh-corp.com</manufacturerURL>"
              "<modelDescription>Pellux Digital Media Player</modelDescription><modelName>KX40</modelName>"
              "<modelNumber>2.0.315</modelNumber><modelURL>http://www.kelmarsh-corp.com</modelURL><serialNumber>"
              "3141592653-58</serialNumber><UDN>uuid:Pellux-KX40-00a0c9f4e2b1d30000000000-3141592653-58</UDN>"
              "<UPC> 815937002103</UPC></device></root>");
    const std::string text = deviceDescription();
    // The 5 characters of the opening tag are skipped, so the difference on the next line is the
    // length of the value alone, "uuid:" included.
    const std::size_t udn = text.find("<UDN>") + 5;
    EXPECT_EQ(text.find("</UDN>") - udn, 55u);
}

TEST_F(DevicePreparation, ExistingRootControlFileIsUntouched) {
    const std::string drive = workspace.path("drive");
    std::filesystem::create_directories(workspace.path("drive/usr"));
    writeFile(joinDestPath(drive, "usr\\root.xml"), "mine");
    const FixedInputs inputs;
    EXPECT_TRUE(ensureRootControlFile(drive, inputs));
    EXPECT_TRUE(inputs.questions.empty());
    EXPECT_EQ(readFile(joinDestPath(drive, "usr\\root.xml")), "mine");
}

TEST_F(DevicePreparation, BlankDriveAsksAndCreatesOnYesOnly) {
    const std::string drive = workspace.path("drive");
    std::filesystem::create_directories(drive);
    FixedInputs inputs;
    // The answers are used up in order over two calls. A refusal returns true and creates nothing,
    // not even "usr"; the next call asks again and, on yes, creates that folder along with the
    // file.
    inputs.answers = {false, true};
    EXPECT_TRUE(ensureRootControlFile(drive, inputs));
    EXPECT_FALSE(fileExists(joinDestPath(drive, "usr")));
    ASSERT_EQ(inputs.questions.size(), 1u);
    EXPECT_EQ(inputs.questions[0],
              joinDestPath(drive, "usr\\root.xml") +
                  "\n\nCannot find the Pellux root control file.  If you are synchronizing a blank drive, you will "
                  "need one to enable playback.\n\nCreate a default control file using an example serial number?");

    EXPECT_TRUE(ensureRootControlFile(drive, inputs));
    EXPECT_EQ(inputs.questions.size(), 2u);
    EXPECT_EQ(readFile(joinDestPath(drive, "usr\\root.xml")), deviceDescription());
}

TEST_F(DevicePreparation, UnattendedCreatesWithoutQuestion) {
    const std::string drive = workspace.path("drive");
    std::filesystem::create_directories(drive);
    FixedInputs inputs;
    inputs.unattended = true;
    EXPECT_TRUE(ensureRootControlFile(drive, inputs));
    EXPECT_TRUE(inputs.questions.empty());
    EXPECT_EQ(readFile(joinDestPath(drive, "usr\\root.xml")), deviceDescription());
}

TEST_F(DevicePreparation, UnwritableDestinationFailsAndTellsNobody) {
    FixedInputs inputs;
    inputs.answers = {true};
    // Here consent was given and the write failed, because the folder "missing" does not exist;
    // this returns false, unlike a refusal.
    EXPECT_FALSE(ensureRootControlFile(workspace.path("missing/drive"), inputs));
    // The shell tells the user (see the safe-run tests): a step never does.
    EXPECT_TRUE(okBoxes.empty());
    EXPECT_TRUE(questions.empty());
}

TEST_F(DevicePreparation, FoldersAreCreated) {
    const std::string drive = workspace.path("drive");
    std::filesystem::create_directories(drive);
    createDeviceFolders(drive);
    for (const char* folder : {"usr", "usr\\config", "usr\\tags", "usr\\temp", "usr\\db", "usr\\content"})
        EXPECT_TRUE(std::filesystem::is_directory(joinDestPath(drive, folder))) << folder;
}

class EnvironmentFile : public DevicePreparation {
protected:
    std::string env = workspace.path("env");
    std::string backup = workspace.path("env.bak");
};

TEST_F(EnvironmentFile, PresetLinesAreRemovedAndBackedUp) {
    // The name is matched as a prefix and by case: the "CP_ENV_PRESETX" line goes, the lower-case
    // line stays.
    const std::string original =
        "CP_ENV_PRESET=1\r\nKEEP=1\r\ncp_env_preset=lower\nCP_ENV_PRESETX=joined\n" + std::string(1200, 'A') +
        "\nCP_ENV_PRESET" + std::string(1000, 'B') + "\nlast without end";
    writeFile(env, original);
    stripEnvPresets(env);
    EXPECT_EQ(readFile(backup), original);
    // Of a preset line longer than a piece only its first piece goes.
    EXPECT_EQ(readFile(env), "KEEP=1\r\ncp_env_preset=lower\n" + std::string(1200, 'A') + "\n" +
                                 std::string(15, 'B') + "\nlast without end");
}

TEST_F(EnvironmentFile, MissingFileIsRewrittenFromBackup) {
    writeFile(backup, "CP_ENV_PRESET=1\nKEEP=2\n");
    stripEnvPresets(env);
    EXPECT_EQ(readFile(env), "KEEP=2\n");
    EXPECT_EQ(readFile(backup), "CP_ENV_PRESET=1\nKEEP=2\n");
}

TEST_F(EnvironmentFile, SecondRunBacksUpTheCleanedFile) {
    writeFile(env, "CP_ENV_PRESET=1\nKEEP=3\n");
    stripEnvPresets(env);
    stripEnvPresets(env);
    EXPECT_EQ(readFile(env), "KEEP=3\n");
    // The backup is taken on each run, so the second one replaces the original text and the preset
    // line is gone from both files.
    EXPECT_EQ(readFile(backup), "KEEP=3\n");
}

TEST_F(EnvironmentFile, FailingBackupLeavesTheFileUntouched) {
    writeFile(env, "CP_ENV_PRESET=1\nKEEP=4\n");
    // A folder in the backup's place makes that write fail. The file then keeps its preset line,
    // as it is not rewritten without a backup.
    std::filesystem::create_directories(backup);  // the backup cannot be written
    stripEnvPresets(env);
    EXPECT_EQ(readFile(env), "CP_ENV_PRESET=1\nKEEP=4\n");
}

TEST_F(EnvironmentFile, NothingHappensWithoutFileOrBackup) {
    stripEnvPresets(env);
    EXPECT_FALSE(fileExists(env));
    EXPECT_FALSE(fileExists(backup));
}

}  // namespace
