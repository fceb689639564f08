// Reads served from an open file's recently read blocks: they must give
// exactly what reading the host file gives, follow every change made through
// the module by any open file on the same host file, and keep positions and
// later writes where they would be without them.
#include "vesk/plat_src/file/fileio.h"
#include "tests/support/file_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// A pattern that differs at every offset a test looks at.
std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return s;
}

std::string read_at(FileRef* ref, int32_t at, int32_t n) {
    std::string out(static_cast<size_t>(n), '\0');
    FILE_Seek(ref, at, fileSeekStart);
    out.resize(static_cast<size_t>(FILE_Read(ref, out.data(), n)));
    return out;
}

class ReadBufferTest : public FileModuleTest {
  protected:
    void SetUp() override {
        FileModuleTest::SetUp();
        content = pattern(100000);
        write_host_file(app + "big.bin", content);
    }
    std::string content;
};

TEST_F(ReadBufferTest, SmallReadsAnywhereMatchTheHostFile) {
    FileRef* ref = nullptr;
    ASSERT_EQ(FILE_Open(&ref, 0, "!", "big.bin", fileModeRead), 0);
    // Across block borders, backwards, alternating between far places, and
    // running into the end of the file.
    const struct {
        int32_t at, n, expected;
    } cases[] = {
        {0, 10, 10},          {32760, 20, 20},      {65530, 100, 100},   {5, 3, 3},
        {99990, 10, 10},      {40000, 8, 8},        {99995, 50, 5},      {100, 30000, 30000},
        {70000, 32000, 30000}, {100000, 4, 0},      {32767, 1, 1},       {0, 32767, 32767},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        std::string got = read_at(ref, c.at, c.n);
        EXPECT_EQ(got, content.substr(static_cast<size_t>(c.at), static_cast<size_t>(c.expected)));
        EXPECT_EQ(FILE_Tell(ref), c.at + c.expected);
    }
    FILE_Close(&ref);
}

TEST_F(ReadBufferTest, ByteReadsInOrderWalkTheWholeFile) {
    FileRef* ref = nullptr;
    ASSERT_EQ(FILE_Open(&ref, 0, "!", "big.bin", fileModeRead), 0);
    std::string got;
    for (int16_t b; (b = FILE_ReadByte(ref)) >= 0;) got.push_back(static_cast<char>(b));
    EXPECT_EQ(got, content);
    EXPECT_EQ(FILE_Tell(ref), 100000);
    FILE_Close(&ref);
}

TEST_F(ReadBufferTest, AWriteAfterReadsLandsAtTheReadPosition) {
    FileRef* ref = nullptr;
    ASSERT_EQ(FILE_Open(&ref, 0, "!", "big.bin", fileModeReadWrite), 0);
    ASSERT_EQ(read_at(ref, 1000, 10), content.substr(1000, 10));
    ASSERT_EQ(FILE_Write(ref, "XYZ", 3), 3);
    EXPECT_EQ(FILE_Tell(ref), 1013);
    EXPECT_EQ(read_host_file(app + "big.bin").substr(1008, 7), content.substr(1008, 2) + "XYZ" +
                                                                  content.substr(1013, 2));
    // The same file's own blocks see its write.
    EXPECT_EQ(read_at(ref, 1005, 10), content.substr(1005, 5) + "XYZ" + content.substr(1013, 2));
    FILE_Close(&ref);
}

TEST_F(ReadBufferTest, ChangesThroughAnotherOpenFileAreSeen) {
    FileRef* reader = nullptr;
    FileRef* writer = nullptr;
    ASSERT_EQ(FILE_Open(&reader, 0, "!", "big.bin", fileModeRead), 0);
    ASSERT_EQ(FILE_Open(&writer, 0, "!", "big.bin", fileModeReadWrite), 0);
    ASSERT_EQ(read_at(reader, 50, 4), content.substr(50, 4));

    FILE_Seek(writer, 51, fileSeekStart);
    ASSERT_EQ(FILE_Write(writer, "!!", 2), 2);
    EXPECT_EQ(read_at(reader, 50, 4), content.substr(50, 1) + "!!" + content.substr(53, 1));

    ASSERT_EQ(FILE_WriteByte(writer, '#'), 0);
    EXPECT_EQ(read_at(reader, 53, 1), "#");

    ASSERT_EQ(FILE_Truncate(writer, 52), 0);
    EXPECT_EQ(read_at(reader, 50, 4), content.substr(50, 1) + "!") << "cut short by the truncate";

    FILE_Seek(writer, 0, fileSeekEnd);
    ASSERT_EQ(FILE_Write(writer, "tail", 4), 4);
    EXPECT_EQ(read_at(reader, 50, 10), content.substr(50, 1) + "!tail") << "grown again";

    ASSERT_EQ(FILE_CopyRange(writer, writer, 0, 52, 4, nullptr, 4096, nullptr), 0);
    EXPECT_EQ(read_at(reader, 50, 10), content.substr(50, 1) + "!" + content.substr(0, 4));
    FILE_Close(&writer);
    FILE_Close(&reader);
}

TEST_F(ReadBufferTest, AFileReplacedByRenameIsReadAfresh) {
    write_host_file(app + "new.bin", "fresh contents");
    FileRef* ref = nullptr;
    ASSERT_EQ(FILE_Open(&ref, 0, "!", "big.bin", fileModeRead), 0);
    ASSERT_EQ(read_at(ref, 0, 5), content.substr(0, 5));
    ASSERT_EQ(FILE_Rename(0, "!", "new.bin", "big.bin"), 0);
    // The open file still reads the file it opened; a new one the new file.
    EXPECT_EQ(read_at(ref, 0, 5), content.substr(0, 5));
    FileRef* again = nullptr;
    ASSERT_EQ(FILE_Open(&again, 0, "!", "big.bin", fileModeRead), 0);
    EXPECT_EQ(read_at(again, 0, 100), "fresh contents");
    FILE_Close(&again);
    FILE_Close(&ref);
}

TEST_F(ReadBufferTest, AWriteOnlyFileStillReadsNothing) {
    FileRef* ref = nullptr;
    ASSERT_EQ(FILE_Open(&ref, 0, "!", "big.bin", fileModeWrite), 0);
    char buf[8];
    EXPECT_EQ(FILE_Read(ref, buf, sizeof buf), 0);
    EXPECT_EQ(FILE_ReadByte(ref), -1);
    FILE_Seek(ref, 4, fileSeekStart);
    EXPECT_EQ(FILE_Write(ref, "w", 1), 1);
    EXPECT_EQ(read_host_file(app + "big.bin").substr(3, 3), content.substr(3, 1) + "w" + content.substr(5, 1));
    FILE_Close(&ref);
}

} // namespace
