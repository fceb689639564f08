/*
 * Tests the device link. A registry value names a host folder that stands for the device, and
 * connecting needs it to exist. Upload and download copy between the documents volume and a sync
 * folder below it. Names are widened from single bytes to code points going out and cut to their
 * low byte coming back.
 */
#include "tests/machine/library_fixture.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/machine/rapi.h"
#include "vesk/plat_src/machine/registry.h"

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// The value SYS_RapiConnect reads, under the presence key.
const std::string kDeviceValue = std::string(kRapiPresenceKey) + "\\DeviceFolder";
// A device-style path with backslashes; on_device maps the same place onto the host.
constexpr const char* kSyncFolder = "\\Application Data\\vaultrix_ppc";

class DeviceLinkTest : public LibraryTest {
  protected:
    void SetUp() override {
        LibraryTest::SetUp();
        device_ = home() + "/device";
        // Each test gets its own device folder inside the temporary home.
        fs::create_directories(device_);
    }
    void TearDown() override {
        // Disconnects before the file layer and memory stop.
        SYS_RapiDisconnect();
        LibraryTest::TearDown();
    }
    void install() {
        // The size includes the terminator, as the string type stores it.
        ASSERT_EQ(SYS_RegWriteFullValue(kDeviceValue.c_str(), device_.c_str(),
                                        static_cast<int32_t>(device_.size() + 1), regTypeString),
                  0);
    }
    // The host path of a device path below the sync folder.
    std::string on_device(const std::string& rest) {
        return device_ + "/Application Data/vaultrix_ppc/" + rest;
    }
    void write_local(const char* dir, const char* name, const std::string& bytes) {
        FileRef* f = nullptr;
        ASSERT_EQ(FILE_Open(&f, volDocuments, dir, name, fileModeWrite), 0) << dir << name;
        ASSERT_EQ(FILE_Write(f, bytes.data(), static_cast<int32_t>(bytes.size())),
                  static_cast<int32_t>(bytes.size()));
        FILE_Close(&f);
    }
    std::string read_local(const char* dir, const char* name) {
        FileRef* f = nullptr;
        // "<missing>" marks a file that would not open, distinct from an empty one.
        if (FILE_Open(&f, volDocuments, dir, name, fileModeRead) != 0) return "<missing>";
        std::string out(static_cast<size_t>(FILE_Size(f)), '\0');
        FILE_Read(f, out.data(), static_cast<int32_t>(out.size()));
        FILE_Close(&f);
        return out;
    }
    std::string device_;
};

TEST_F(DeviceLinkTest, ConnectNeedsThePresenceKeyAndAnExistingFolder) {
    // No value has been written yet, so connecting fails with 0xFFFF.
    EXPECT_EQ(SYS_RapiConnect(), 0xFFFF);
    // Eight characters plus an explicit terminator make 9 bytes.
    ASSERT_EQ(SYS_RegWriteFullValue(kDeviceValue.c_str(), "relative\0", 9, regTypeString), 0);
    EXPECT_EQ(SYS_RapiConnect(), 0xFFFF);
    std::string gone = home() + "/no-such-device";
    ASSERT_EQ(SYS_RegWriteFullValue(kDeviceValue.c_str(), gone.c_str(),
                                    static_cast<int32_t>(gone.size() + 1), regTypeString),
              0);
    EXPECT_EQ(SYS_RapiConnect(), 0xFFFF);
    install();
    EXPECT_EQ(SYS_RapiConnect(), 0);
}

TEST_F(DeviceLinkTest, DeviceFolderNamesTheSyncFolder) {
    char folder[64];
    ASSERT_EQ(SYS_RapiDeviceFolder(folder, sizeof folder), 0);
    // The SYNC text resource when the container has it, else the program's
    // own name.
    char sync[32] = {};
    std::string expected =
        std::string("\\Application Data\\") +
        (RES_GetString(sync, sizeof sync, FCC("SYNC")) > 0 ? sync : "test_machine_ppc");
    EXPECT_EQ(std::string(folder), expected);
    // With the resource loader stopped, the program's own name is used.
    RES_Stop();
    ASSERT_EQ(SYS_RapiDeviceFolder(folder, sizeof folder), 0);
    EXPECT_STREQ(folder, "\\Application Data\\test_machine_ppc");
    char small[8];
    // Eight bytes give seven characters plus the terminator.
    ASSERT_EQ(SYS_RapiDeviceFolder(small, sizeof small), 0);
    EXPECT_STREQ(small, "\\Applic");
    // Restarts the loader so TearDown's RES_Stop has something to stop.
    ASSERT_EQ(RES_Start(), 0);
}

TEST_F(DeviceLinkTest, TransfersNeedAConnection) {
    ASSERT_EQ(FILE_MakeDir(volDocuments, "!", "ActiveSync"), 0);
    // Without SYS_RapiConnect both directions fail, even with the local folder present.
    EXPECT_EQ(SYS_RapiUpload(kSyncFolder, volDocuments, "!", "ActiveSync", true, true), 0xFFFF);
    EXPECT_EQ(SYS_RapiDownload(kSyncFolder, volDocuments, "!", "ActiveSync", true, true), 0xFFFF);
}

TEST_F(DeviceLinkTest, FolderRoundTripThroughUploadAndDownload) {
    install();
    ASSERT_EQ(SYS_RapiConnect(), 0);
    ASSERT_EQ(FILE_MakeDir(volDocuments, "!", "ActiveSync"), 0);
    ASSERT_EQ(FILE_MakeDir(volDocuments, "!/ActiveSync/", "Sub"), 0);
    std::string big(20000, '\0');
    // Because 31 is odd, every run of 256 bytes holds each byte value once, zeros included.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31 + 7);
    write_local("!/ActiveSync/", "VaultrixData_1.PDB", big);
    write_local("!/ActiveSync/", "Euro\x80.txt", "euro");
    write_local("!/ActiveSync/Sub/", "inner.txt", "inner");

    // The first flag is true for folders and false for single files; the second asks for
    // subfolders.
    ASSERT_EQ(SYS_RapiUpload(kSyncFolder, volDocuments, "!", "ActiveSync", true, true), 0);
    EXPECT_EQ(read_host_file(on_device("ActiveSync/VaultrixData_1.PDB")), big);
    // 0x80 is widened to U+20AC on its way to the device.
    EXPECT_EQ(read_host_file(on_device("ActiveSync/Euro\xE2\x82\xAC.txt")), "euro");
    EXPECT_EQ(read_host_file(on_device("ActiveSync/Sub/inner.txt")), "inner");

    // Device-side changes: a new file with a character above U+00FF (Greek
    // capital omega, U+03A9) and an updated one.
    write_host_file(on_device("ActiveSync/\xCE\xA9mega.txt"), "omega");
    write_host_file(on_device("ActiveSync/Sub/inner.txt"), "changed on the device");
    ASSERT_EQ(FILE_MakeDir(volDocuments, "!", "Back"), 0);
    // The downloaded folder is created under "!/Back/" with its device name.
    ASSERT_EQ(SYS_RapiDownload(kSyncFolder, volDocuments, "!/Back/", "ActiveSync", true, true), 0);
    EXPECT_EQ(read_local("!/Back/ActiveSync/", "VaultrixData_1.PDB"), big);
    EXPECT_EQ(read_local("!/Back/ActiveSync/Sub/", "inner.txt"), "changed on the device");
    // Only the low byte of U+03A9 arrives: 0xA9.
    EXPECT_EQ(read_local("!/Back/ActiveSync/", "\xA9mega.txt"), "omega");
    // U+20AC narrows to 0xAC.
    EXPECT_EQ(read_local("!/Back/ActiveSync/", "Euro\xAC.txt"), "euro");
}

TEST_F(DeviceLinkTest, UploadOverwritesAndLeavesDeviceOnlyFiles) {
    install();
    ASSERT_EQ(SYS_RapiConnect(), 0);
    write_host_file(on_device("ActiveSync/a.txt"), "a much longer old content");
    write_host_file(on_device("ActiveSync/only-on-device.txt"), "keep me");
    ASSERT_EQ(FILE_MakeDir(volDocuments, "!", "ActiveSync"), 0);
    write_local("!/ActiveSync/", "a.txt", "new");
    // The shorter new content must replace the longer one entirely, not just overwrite its start.
    ASSERT_EQ(SYS_RapiUpload(kSyncFolder, volDocuments, "!", "ActiveSync", true, false), 0);
    EXPECT_EQ(read_host_file(on_device("ActiveSync/a.txt")), "new");
    EXPECT_EQ(read_host_file(on_device("ActiveSync/only-on-device.txt")), "keep me");
}

TEST_F(DeviceLinkTest, DownloadingAMissingOrEmptyFolderCreatesNothing) {
    install();
    ASSERT_EQ(SYS_RapiConnect(), 0);
    // A device folder that does not exist, or one that is empty, both answer 0xFFFF.
    EXPECT_EQ(SYS_RapiDownload(kSyncFolder, volDocuments, "!", "ActiveSync", true, true), 0xFFFF);
    fs::create_directories(on_device("Empty"));
    EXPECT_EQ(SYS_RapiDownload(kSyncFolder, volDocuments, "!", "Empty", true, true), 0xFFFF);
    EXPECT_FALSE(FILE_DirExists(volDocuments, "!/ActiveSync/"));
    EXPECT_FALSE(FILE_DirExists(volDocuments, "!/Empty/"));
}

TEST_F(DeviceLinkTest, SubfoldersAreCopiedOnlyWhenAsked) {
    install();
    ASSERT_EQ(SYS_RapiConnect(), 0);
    write_host_file(on_device("Box/top.txt"), "top");
    write_host_file(on_device("Box/Deep/deep.txt"), "deep");
    // Subfolders off: the top file arrives, Deep does not.
    ASSERT_EQ(SYS_RapiDownload(kSyncFolder, volDocuments, "!", "Box", true, false), 0);
    EXPECT_EQ(read_local("!/Box/", "top.txt"), "top");
    EXPECT_FALSE(FILE_DirExists(volDocuments, "!/Box/Deep/"));
}

TEST_F(DeviceLinkTest, DevicePathsNeverLeaveTheDeviceFolder) {
    install();
    ASSERT_EQ(SYS_RapiConnect(), 0);
    write_host_file(home() + "/secret.txt", "secret");
    write_host_file(device_ + "/Application Data/x.txt", "x");
    // Device paths that climb with ".." are refused, whether in the folder or in the name.
    EXPECT_EQ(SYS_RapiDownload("\\..\\..", volDocuments, "!", "secret.txt", false, false), 0xFFFF);
    EXPECT_EQ(SYS_RapiDownload(kSyncFolder, volDocuments, "!", "..\\x.txt", false, false), 0xFFFF);
    EXPECT_EQ(read_local("!", "secret.txt"), "<missing>");
    EXPECT_EQ(read_local("!", "x.txt"), "<missing>");
    // Names that narrow to ".." or to a separator are passed over.
    write_host_file(on_device("Tricky/\xC4\xAE\xC4\xAE"), "dots"); // U+012E twice narrows to ".."
    write_host_file(on_device("Tricky/a\xC4\xAF"
                              "b"),
                    "slash"); // U+012F narrows to "/"
    write_host_file(on_device("Tricky/fine.txt"), "fine");
    // Skipped names do not fail the download; the remaining file still arrives.
    ASSERT_EQ(SYS_RapiDownload(kSyncFolder, volDocuments, "!", "Tricky", true, true), 0);
    EXPECT_EQ(read_local("!/Tricky/", "fine.txt"), "fine");
    // No file named "a" appears.
    EXPECT_EQ(read_local("!", "a"), "<missing>");
}

TEST_F(DeviceLinkTest, DeviceItemThatIsNotAFileLeavesTheLocalFileAlone) {
    install();
    ASSERT_EQ(SYS_RapiConnect(), 0);
    fs::create_directories(on_device("NotAFile.txt"));
    write_local("!", "NotAFile.txt", "local");
    // A device directory where a file is expected fails with 0xFFFF, and the local file keeps its
    // content.
    EXPECT_EQ(SYS_RapiDownload(kSyncFolder, volDocuments, "!", "NotAFile.txt", false, false),
              0xFFFF);
    EXPECT_EQ(read_local("!", "NotAFile.txt"), "local");
}

} // namespace
