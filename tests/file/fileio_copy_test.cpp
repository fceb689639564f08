// Range copies inside one file and between files, and whole-file copies.
#include "vesk/common/memory.h"
#include "vesk/plat_src/file/fileio.h"
#include "tests/support/file_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Adds nothing to the file fixture; it only gives these tests their own name.
class CopyTest : public FileModuleTest {
  protected:
};

// Bytes that differ at every offset, so a misplaced chunk shows.
std::string pattern(size_t n) {
    std::string s(n, '\0');
    // i*7 alone repeats every 256 bytes. Adding i/251 shifts the values by one every 251 bytes, so
    // a chunk misplaced by 256 still mismatches. For example, byte 0 is 0 and byte 256 is
    // (1792+1)&0xFF = 1.
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

// What a correct move of length bytes from src to dst does to text.
std::string moved(std::string text, size_t src, size_t dst, size_t length) {
    // The part is taken before text changes, so an overlapping move reads original bytes, which is
    // what a correct copy must produce in either direction.
    std::string part = text.substr(src, length);
    // A destination past the end grows the text with zeros. For src 0, dst 9000, length 700 on
    // 6000 bytes, the result is 9700 bytes, and bytes 6000 to 8999 are zero.
    if (text.size() < dst + length) text.resize(dst + length, '\0');
    text.replace(dst, length, part);
    return text;
}

struct Report {
    int32_t total;
    int32_t done;
};
std::vector<Report> g_reports;
// Progress callback: checks that the user value given in the ProgressRecord arrives unchanged,
// then keeps each report in order.
void record(int32_t total, int32_t done, uintptr_t user) {
    EXPECT_EQ(user, 77u);
    g_reports.push_back({total, done});
}

TEST_F(CopyTest, OverlappingMovesInOneFileComeOutRight) {
    struct Case {
        int32_t src, dst, length, chunk;
        bool ownBuffer;
    } cases[] = {
        {0, 100, 5000, 2048, false},   // forward overlap, several chunks
        {100, 0, 5000, 2048, false},   // backward overlap, several chunks
        {10, 11, 3000, 4096, true},    // one byte apart, caller's buffer
        {11, 10, 3000, 4096, true},
        {1000, 4000, 3000, 2100, false}, // runs past the end: the file grows
        {0, 9000, 700, 2048, false},     // beyond the end with a gap
        {50, 50, 100, 2048, false},
    };
    // Each case starts from a fresh copy of the pattern.
    for (const Case& c : cases) {
        const std::string original = pattern(6000);
        write_host_file(app + "move.bin", original);
        FileRef* ref = nullptr;
        ASSERT_EQ(FILE_Open(&ref, 0, "!", "move.bin", fileModeReadWrite), 0);
        // A position set before the copy must still hold afterwards, whatever seeks the copy made.
        FILE_Seek(ref, 123, fileSeekStart);
        // The buffer is passed only for ownBuffer cases. Otherwise nullptr leaves the copy to
        // obtain its own.
        std::vector<char> buffer(static_cast<size_t>(c.chunk));
        EXPECT_EQ(FILE_CopyRange(ref, ref, c.src, c.dst, c.length, c.ownBuffer ? buffer.data() : nullptr,
                                 c.chunk, nullptr),
                  0);
        EXPECT_EQ(FILE_Tell(ref), 123) << "the position is restored";
        FILE_Close(&ref);
        EXPECT_EQ(read_host_file(app + "move.bin"), moved(original, c.src, c.dst, c.length))
            << c.src << " -> " << c.dst << " x " << c.length;
    }
}

TEST_F(CopyTest, TwoOpensOfOneFileAreCopiedLikeOneFile) {
    const std::string original = pattern(9000);
    write_host_file(app + "twice.bin", original);
    FileRef* a = nullptr;
    FileRef* b = nullptr;
    ASSERT_EQ(FILE_Open(&a, 0, "!", "twice.bin", fileModeReadWrite), 0);
    ASSERT_EQ(FILE_Open(&b, 0, "!", "twice.bin", fileModeReadWrite), 0);
    // Two refs to one file with a forward overlap (0 to 3000, 6000 bytes) must give the same
    // result as a copy within a single ref.
    EXPECT_EQ(FILE_CopyRange(a, b, 0, 3000, 6000, nullptr, 2048, nullptr), 0);
    FILE_Close(&b);
    FILE_Close(&a);
    EXPECT_EQ(read_host_file(app + "twice.bin"), moved(original, 0, 3000, 6000));
}

TEST_F(CopyTest, CopiesBetweenFilesAndReportsProgress) {
    const std::string original = pattern(5000);
    write_host_file(app + "src.bin", original);
    FileRef* src = nullptr;
    FileRef* dst = nullptr;
    ASSERT_EQ(FILE_Open(&src, 0, "!", "src.bin", fileModeRead), 0);
    // Volume -1 is the RAM disk, so the destination starts empty.
    ASSERT_EQ(FILE_Open(&dst, -1, "", "ram", fileModeReadWrite), 0);
    g_reports.clear();
    ProgressRecord progress{record, 77, 1000, 10};
    EXPECT_EQ(FILE_CopyRange(src, dst, 100, 4, 4500, nullptr, 2048, &progress), 0);
    std::vector<char> back(4504);
    FILE_Seek(dst, 0, fileSeekStart);
    ASSERT_EQ(FILE_Read(dst, back.data(), 4504), 4504);
    EXPECT_EQ(std::string(back.data() + 4, 4500), original.substr(100, 4500));
    // Writing at offset 4 of an empty file leaves the first four bytes zero.
    EXPECT_EQ(std::string(back.data(), 4), std::string(4, '\0'));

    ASSERT_EQ(g_reports.size(), 5u);
    // total is 1000 plus the 4500 bytes copied. done starts at 10 and grows by bytes copied: 10
    // before any chunk, 2058 and 4106 after two 2048-byte chunks, and 4510 after the last 404
    // bytes, which is reported twice.
    const Report expected[] = {{5500, 10}, {5500, 2058}, {5500, 4106}, {5500, 4510}, {5500, 4510}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(g_reports[i].total, expected[i].total) << i;
        EXPECT_EQ(g_reports[i].done, expected[i].done) << i;
    }
    FILE_Close(&dst);
    FILE_Close(&src);
}

TEST_F(CopyTest, ShortReadsAndFailedWritesStopTheCopy) {
    write_host_file(app + "src.bin", pattern(3000));
    FileRef* src = nullptr;
    FileRef* dst = nullptr;
    ASSERT_EQ(FILE_Open(&src, 0, "!", "src.bin", fileModeRead), 0);
    ASSERT_EQ(FILE_Open(&dst, 0, "!", "dst.bin", fileModeWrite), 0);
    // Asking for 5000 bytes from a 3000-byte source ends with a short read.
    EXPECT_EQ(FILE_CopyRange(src, dst, 0, 0, 5000, nullptr, 2048, nullptr), errFileReadShort);
    EXPECT_EQ(FILE_CopyRange(dst, src, 0, 0, 10, nullptr, 2048, nullptr), errFileReadShort)
        << "the destination was opened write-only";
    // One write is let through. 3000 bytes need more than one 2048-byte chunk, so a later write
    // fails.
    FILE_FaultInject(1);
    EXPECT_EQ(FILE_CopyRange(src, dst, 0, 0, 3000, nullptr, 2048, nullptr), errFileWriteFailed);
    FILE_FaultInject(-1);
    // A zero length succeeds without reading or writing.
    EXPECT_EQ(FILE_CopyRange(src, dst, 0, 0, 0, nullptr, 2048, nullptr), 0);
    EXPECT_EQ(FILE_CopyRange(src, nullptr, 0, 0, 10, nullptr, 2048, nullptr), errFileBadVolume);
    // A null ref and a negative offset both give errFileBadVolume.
    EXPECT_EQ(FILE_CopyRange(src, dst, -1, 0, 10, nullptr, 2048, nullptr), errFileBadVolume);
    FILE_Close(&dst);
    FILE_Close(&src);
}

TEST_F(CopyTest, TheBufferHalvesUntilTheAllocatorAgrees) {
    FileRef* a = nullptr;
    FileRef* b = nullptr;
    ASSERT_EQ(FILE_Open(&a, 0, "!", "a.bin", fileModeReadWrite), 0);
    ASSERT_EQ(FILE_Open(&b, 0, "!", "b.bin", fileModeReadWrite), 0);
    // Twice the allocator's limit is refused once, then half of it is had:
    // the copy gets as far as reading the (empty) source.
    EXPECT_EQ(FILE_CopyRange(a, b, 0, 0, 3 * kMemMaxBlock, nullptr, 2 * kMemMaxBlock, nullptr),
              errFileReadShort);
    FILE_Close(&b);
    FILE_Close(&a);
}

TEST_F(CopyTest, CopyFileLeavesAnExactCopy) {
    const std::string original = pattern(20000);
    write_host_file(app + "store.pdb", original);
    // The old destination is longer than the source, so the copy must also cut it down.
    write_host_file(home.path() + "/old.pdb", pattern(30000) + "tail");
    EXPECT_EQ(FILE_CopyFile(0, "!", "store.pdb", 1, "/", "old.pdb", nullptr), 0);
    EXPECT_EQ(read_host_file(home.path() + "/old.pdb"), original)
        << "a longer old destination must not keep its tail";
    EXPECT_EQ(FILE_CopyFile(0, "!", "store.pdb", -1, "", "ram.pdb", nullptr), 0);
    FileRef* ram = nullptr;
    ASSERT_EQ(FILE_Open(&ram, -1, "", "ram.pdb", fileModeRead), 0);
    EXPECT_EQ(FILE_Size(ram), 20000);
    FILE_Close(&ram);

    EXPECT_EQ(FILE_CopyFile(0, "!", "missing", 1, "/", "x", nullptr), errFileCannotOpen);
    // Volumes 7 and 9, as source or destination, are refused before any file is opened.
    EXPECT_EQ(FILE_CopyFile(7, "!", "store.pdb", 1, "/", "x", nullptr), errFileCopyRefused);
    EXPECT_EQ(FILE_CopyFile(0, "!", "store.pdb", 9, "/", "x", nullptr), errFileCopyRefused);
}

} // namespace
