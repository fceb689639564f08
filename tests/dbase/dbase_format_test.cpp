// The database file format as this layer writes and reads it: the new
// header, record offsets, names, attributes and recognising databases.
#include "tests/dbase/dbase_fixture.h"

#include <cstring>

namespace {

using DbFormat = DbTest;

// With zero records only the header is written: the name taken from the file name without its
// extension, 0x0008 in the attribute word at 32, one shared value in the three big-endian words at
// 36, 40 and 44, 1 at 48, and eight bytes at 60, with every other byte zero. The record count sits
// at 76 and the entries start at 78, so an empty list gives 78 + 0 * 8 + 2 = 80 bytes.
TEST_F(DbFormat, EmptyFileGetsTheExact80ByteHeader) {
    std::string p = path("MyStore.PDB");
    FileRef* db = open("MyStore.PDB");
    // A count of zero still turns the empty file into a database, and the record size of 10 leaves
    // no trace in the bytes.
    ASSERT_EQ(DB_InsertRecords(db, 0, 10, 0, nullptr), 0);
    // Closed before the host file is read, so the comparison sees what the layer left on disk.
    FILE_Close(&db);
    std::string expected(80, '\0');
    std::memcpy(expected.data(), "MyStore", 7);
    put_be(expected, 32, 0x0008, 2);
    for (size_t at : {36u, 40u, 44u}) put_be(expected, at, 0x33B8BDA5, 4);
    put_be(expected, 48, 1, 4);
    std::memcpy(expected.data() + 60, "DataVxRb", 8);
    EXPECT_EQ(read_host_file(p), expected);
}

// The header of a new database names it as the program spells the file
// name (Windows-1252, one byte a character), whatever the host calls it.
TEST_F(DbFormat, NewHeaderNameIsTheGivenNameInTheProgramsCodePage) {
    // Each case pairs a host file name with the 32-byte name field it must produce. The last two
    // test the 31-character limit: 30 'k' plus é is exactly 31 and fits, while 29 'm' plus äöü is
    // 32, so ü is dropped.
    const struct {
        std::string file;
        std::string header;
    } cases[] = {
        {"Z\xFCrich.pdb", "Z\xFCrich"},                         // u umlaut
        {"\x80 und \x84" "Anf\x93.PDB", "\x80 und \x84" "Anf\x93"}, // euro sign, quotes
        {std::string(30, 'k') + "\xE9.pdb", std::string(30, 'k') + "\xE9"},
        {std::string(29, 'm') + "\xE4\xF6\xFC.pdb", std::string(29, 'm') + "\xE4\xF6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        std::string p = path(c.file);
        FileRef* db = open(c.file);
        // One record of one byte is enough to make the layer write a header into the empty file.
        ASSERT_EQ(DB_InsertRecords(db, 0, 1, 1, nullptr), 0);
        FILE_Close(&db);
        std::string bytes = read_host_file(p);
        ASSERT_GE(bytes.size(), 32u);
        std::string want = c.header;
        // The name field is 32 bytes, padded with NULs after the name.
        want.resize(32, '\0');
        EXPECT_EQ(bytes.substr(0, 32), want);
    }
}

TEST_F(DbFormat, InsertOnEmptyFileWritesHeaderThenRecords) {
    std::string p = path("Fresh.pdb");
    FileRef* db = open("Fresh.pdb");
    // Two 4-byte records at index 0 of an empty file, so the header gets two 8-byte entries.
    ASSERT_EQ(DB_InsertRecords(db, 0, 4, 2, nullptr), 0);
    EXPECT_EQ(DB_RecordCount(db), 2);
    EXPECT_EQ(DB_RecordSize(db, 0), 4);
    EXPECT_EQ(DB_RecordSize(db, 1), 4);
    FILE_Close(&db);
    std::string bytes = read_host_file(p);
    // 80 + 2 * 8 + 8 = 104 bytes: the header with two entries, then two 4-byte records.
    ASSERT_EQ(bytes.size(), 80u + 2 * 8 + 8);
    EXPECT_EQ(bytes.substr(0, 6), std::string("Fresh\0", 6));
    // The first entry's offset is at 78 and the second's at 86. Data begins at 78 + 2 * 8 + 2 =
    // 96, and the second record follows at 96 + 4 = 100.
    EXPECT_EQ(get_be(bytes, 78, 4), 96u);
    EXPECT_EQ(get_be(bytes, 86, 4), 100u);
    EXPECT_EQ(bytes.substr(96), std::string(8, '\0')) << "new records are zero-filled";
}

TEST_F(DbFormat, InsertingThreeAtHeadShiftsOldOffsets) {
    RawDb raw;
    raw.records = {{"first", 0x03, 7}, {"second!", 0x10, 8}};
    std::string p = put_file("Two.pdb", build_db(raw));
    std::string before = read_host_file(p);
    FileRef* db = open("Two.pdb");
    // Moved off the start so the test can see whether the insert restores the position.
    FILE_Seek(db, 17, fileSeekStart);
    ASSERT_EQ(DB_InsertRecords(db, 0, 10, 3, nullptr), 0);
    EXPECT_EQ(FILE_Tell(db), 17) << "the caller's position is kept";
    EXPECT_EQ(DB_RecordCount(db), 5);
    FILE_Close(&db);
    std::string after = read_host_file(p);
    EXPECT_EQ(get_be(after, 76, 2), 5u);
    // Old entry i is now entry 3 + i, and its offset grows by 3 * 8 for the new entries plus 3 *
    // 10 for their data. For example, the first old record moves from 96 to 96 + 24 + 30 = 150.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(get_be(after, 78 + 8 * (3 + i), 4), get_be(before, 78 + 8 * i, 4) + 3 * 8 + 30);
    std::vector<RawRecord> recs = parse_records(after);
    ASSERT_EQ(recs.size(), 5u);
    // Inserted records are ten zero bytes, with both other record fields zero.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(recs[i], (RawRecord{std::string(10, '\0'), 0, 0}));
    // The old records follow unchanged, attribute bytes included.
    EXPECT_EQ(recs[3], raw.records[0]);
    EXPECT_EQ(recs[4], raw.records[1]);
}

TEST_F(DbFormat, LastRecordRunsToTheEndOfTheFile) {
    RawDb raw;
    raw.records = {{"a", 0, 0}, {"tail bytes", 0, 0}};
    // Five bytes appended after the built database, lying inside no record but the last.
    std::string bytes = build_db(raw) + "EXTRA";
    put_file("Tail.pdb", bytes);
    FileRef* db = open("Tail.pdb", fileModeRead);
    // The second entry's offset, 8 bytes after the first at 78.
    uint32_t lastOffset = get_be(bytes, 78 + 8, 4);
    // The last record has no following offset, so its size runs to the file's end, EXTRA included.
    EXPECT_EQ(DB_RecordSize(db, 1), int32_t(bytes.size() - lastOffset));
    EXPECT_EQ(DB_RecordSize(db, 2), 0) << "beyond the count";
    FILE_Close(&db);
}

TEST_F(DbFormat, NamesAreCutTo31CharactersAndANul) {
    RawDb raw;
    // The stored name fills all 31 characters, so bytes a shorter name leaves behind can be seen.
    raw.name = std::string(31, 'z');
    std::string p = put_file("Names.pdb", build_db(raw));
    FileRef* db = open("Names.pdb");
    std::string forty(40, 'N');
    ASSERT_EQ(DB_SetInfo(db, 0, forty.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr),
              0);
    std::string bytes = read_host_file(p);
    // Forty characters are cut to 31 plus the terminating NUL.
    EXPECT_EQ(bytes.substr(0, 32), std::string(31, 'N') + '\0');
    // A short name writes itself and its NUL; the old bytes after stay.
    ASSERT_EQ(DB_SetInfo(db, 0, "Short", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr),
              0);
    bytes = read_host_file(p);
    // "Short" and its NUL take 6 bytes. The 25 'N' from the previous name stay, and the NUL at 31
    // completes the 32.
    EXPECT_EQ(bytes.substr(0, 32), std::string("Short\0", 6) + std::string(25, 'N') + '\0');
    char name[kDbNameSize];
    ASSERT_EQ(DB_GetInfo(db, nullptr, name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr),
              0);
    // Reading stops at the first NUL, so the leftover 'N' bytes are not part of the name.
    EXPECT_STREQ(name, "Short");
    FILE_Close(&db);
}

TEST_F(DbFormat, AttributeBitsMapBothWays) {
    // lib is the library's attribute bit, and file is the bit it becomes in the big-endian word at
    // 32.
    struct Case {
        uint16_t lib, file;
    } cases[] = {{dbAttrReadOnly, 0x0002},       {dbAttrBackup, 0x0008},
                 {dbAttrResetAfterInstall, 0x0020}, {dbAttrCopyPrevention, 0x0040},
                 {dbAttrHidden, 0x0100},         {dbAttrStream, 0x0080},
                 {dbAttrRecyclable, 0x0400},     {dbAttrBundle, 0x0800},
                 {dbAttrLaunchableData, 0x0200}, {dbAttrOkToInstallNewer, 0x0010},
                 {dbAttrAppInfoDirty, 0x0004}};
    RawDb raw;
    // High bits preset in the file show that a set keeps them and a get leaves them out.
    raw.attributes = 0x7000; // bits the library word never sees
    std::string p = put_file("Attrs.pdb", build_db(raw));
    FileRef* db = open("Attrs.pdb");
    for (const Case& c : cases) {
        ASSERT_EQ(DB_SetInfo(db, 0, nullptr, &c.lib, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr),
                  0);
        // Each set replaces the mapped bits rather than adding to them. After dbAttrBackup the
        // word is 0x7008, and the earlier 0x0002 is gone.
        EXPECT_EQ(get_be(read_host_file(p), 32, 2), uint32_t(0x7000 | c.file)) << c.lib;
        uint16_t back = 0;
        DB_GetInfo(db, nullptr, nullptr, &back, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr);
        EXPECT_EQ(back, c.lib) << "file bits 0x1000..0x8000 are not reported";
    }
    // The resource bit is reported but never written.
    uint16_t res = dbAttrResource;
    // Setting only the resource bit leaves none of the mapped bits, so the word falls back to
    // 0x7000.
    ASSERT_EQ(DB_SetInfo(db, 0, nullptr, &res, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr),
              0);
    EXPECT_EQ(get_be(read_host_file(p), 32, 2), 0x7000u);
    FILE_Close(&db);
}

TEST_F(DbFormat, SetInfoWritesEachGivenFieldAndKeepsThePosition) {
    RawDb raw;
    std::string p = put_file("Info.pdb", build_db(raw));
    FileRef* db = open("Info.pdb");
    // Moved off the start so the test can see SetInfo put the position back.
    FILE_Seek(db, 5, fileSeekStart);
    uint16_t version = 0x0102;
    uint32_t created = 0x11111111, modified = 0x22222222, backup = 0x33333333;
    FourCC type = FCC("Tplt"), creator = FCC("Crea");
    // The parameters take modified before created, but the header stores created at 36 and
    // modified at 40, as the last two checks show.
    ASSERT_EQ(DB_SetInfo(db, 0, nullptr, nullptr, &version, &modified, &created, &backup, &type,
                         &creator),
              0);
    EXPECT_EQ(FILE_Tell(db), 5);
    FourCC kind = 0, t = 0, c = 0;
    uint16_t v = 0;
    uint32_t md = 0, cd = 0, bd = 0;
    ASSERT_EQ(DB_GetInfo(db, &kind, nullptr, nullptr, &v, &md, &cd, &bd, &t, &c), 0);
    FILE_Close(&db);
    // GetInfo also reports the kind, and a built .pdb with a good header counts as kDbKindPalm.
    EXPECT_EQ(kind, kDbKindPalm);
    EXPECT_EQ(v, version);
    EXPECT_EQ(cd, created);
    EXPECT_EQ(md, modified);
    EXPECT_EQ(bd, backup);
    EXPECT_EQ(t, type);
    EXPECT_EQ(c, creator);
    std::string bytes = read_host_file(p);
    EXPECT_EQ(get_be(bytes, 36, 4), created);
    EXPECT_EQ(get_be(bytes, 40, 4), modified);
}

TEST_F(DbFormat, RecognisingDatabasesByExtensionAndHeader) {
    RawDb good;
    RawDb zeroType = good;
    // The same header but with a NUL inside the type code; with no extension to go by, it is not
    // recognised.
    zeroType.type = FCC("Da\0a");
    std::string nextList = build_db(good);
    // A nonzero word at 72 is enough to make an otherwise good header unrecognised.
    put_be(nextList, 72, 1, 4);
    // Bytes that cannot pass as a header, used where only the extension may decide.
    std::string garbage(100, '\x55');
    // Just the first 16 bytes of a RIFF file whose form type is WAVE.
    std::string riff("RIFF\0\0\0\0WAVEfmt ", 16);
    // Each case gives a file name, its bytes and the kind GetInfo must report, where 0 means not
    // recognised. The .prc, .pdc and .prb extensions pass on garbage in any letter case. A .pdb
    // cut to 79 bytes, one short of the empty header, is refused, and so is a good header under
    // .txt.
    struct Case {
        const char* name;
        std::string bytes;
        FourCC kind;
    } cases[] = {
        {"plain.pdb", build_db(good), kDbKindPalm},
        {"APP.PRC", garbage, kDbKindPalm},       // the extension decides
        {"x.pDc", garbage, kDbKindPalm},
        {"x.Prb", garbage, kDbKindPalm},
        {"noext", build_db(good), kDbKindPalm},  // no extension: the header decides
        {"noext2", build_db(zeroType), 0},
        {"noext3", nextList, 0},
        {"notes.txt", build_db(good), 0},        // another extension
        {"short.pdb", build_db(good).substr(0, 79), 0},
        {"sound.wav", riff, kDbKindRiff},
    };
    for (const Case& c : cases) {
        put_file(c.name, c.bytes);
        FileRef* db = open(c.name, fileModeRead);
        // Set to 1 so that a 0 in the checks proves GetInfo wrote the value.
        FourCC kind = 1, type = 1, creator = 1;
        char name[kDbNameSize];
        ASSERT_EQ(DB_GetInfo(db, &kind, name, nullptr, nullptr, nullptr, nullptr, nullptr, &type,
                             &creator),
                  0);
        EXPECT_EQ(kind, c.kind) << c.name;
        if (c.kind == kDbKindRiff) {
            EXPECT_EQ(type, FCC("WAVE"));
            EXPECT_EQ(creator, kDbKindRiff);
        }
        // An unrecognised file reports a zero type and no records, and it refuses inserts instead
        // of getting a header written into it.
        if (c.kind == 0) {
            EXPECT_EQ(type, 0u) << c.name;
            EXPECT_EQ(DB_RecordCount(db), 0) << c.name;
            EXPECT_EQ(DB_InsertRecords(db, 0, 1, 1, nullptr), errDbNotDatabase) << c.name;
        }
        // The two lengths match only if a NUL lies within the buffer.
        EXPECT_EQ(strnlen(name, kDbNameSize), strnlen(name, kDbNameSize - 1)) << "NUL-terminated";
        FILE_Close(&db);
    }
}

TEST_F(DbFormat, RecordFlagsAndCategoryMapToTheAttributeByte) {
    RawDb raw;
    // Attribute byte 0x25: bit 0x20 plus category 5 in the low four bits.
    raw.records = {{"r", 0x20 | 0x05, 0}}; // busy, category 5
    std::string p = put_file("Flags.pdb", build_db(raw));
    FileRef* db = open("Flags.pdb");
    // Each library flag set and the bit it becomes in the record's attribute byte. The last case
    // clears them all.
    struct Case {
        uint16_t flags;
        uint8_t fileBits;
    } cases[] = {{dbRecDeleted, 0x80}, {dbRecSecret, 0x10}, {dbRecDirty, 0x40},
                 {dbRecDeleted | dbRecSecret | dbRecDirty, 0xD0}, {0, 0}};
    for (const Case& c : cases) {
        ASSERT_EQ(DB_RecordSetAttr(db, 0, &c.flags, nullptr), 0);
        // Entry 0's attribute byte sits at 78 + 4, right after its 4-byte offset.
        uint8_t attr = uint8_t(read_host_file(p)[78 + 4]);
        EXPECT_EQ(attr, 0x20 | c.fileBits | 0x05) << "busy and category kept";
        uint16_t flags = 0xFF, cat = 0xFF;
        ASSERT_EQ(DB_RecordGetAttr(db, 0, &flags, &cat), 0);
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(cat, 5);
    }
    uint16_t cat = 0x1C; // only the low four bits count
    ASSERT_EQ(DB_RecordSetAttr(db, 0, nullptr, &cat), 0);
    // Only the 0xC of 0x1C is kept, so the byte becomes 0x20 | 0x0C = 0x2C; the flags were already
    // cleared by the last case.
    EXPECT_EQ(uint8_t(read_host_file(p)[78 + 4]), 0x2C);
    // Index 1 is past the only record.
    EXPECT_EQ(DB_RecordGetAttr(db, 1, nullptr, nullptr), errDbRun);
    EXPECT_EQ(DB_RecordSetAttr(db, 1, nullptr, &cat), errDbRun);
    FILE_Close(&db);
}

TEST_F(DbFormat, NameFromFileRepairsTheName) {
    // The content does not matter; only the file's presence does.
    put_file("ok name.pdb", "x");
    char name[kDbNameSize];
    ASSERT_EQ(DB_NameFromFile(volDocuments, "!", "ok name.pdb", volDocuments, name), 0);
    // The name comes back with its extension, unlike the header names made for new files.
    EXPECT_STREQ(name, "ok name.pdb");
    EXPECT_NE(DB_NameFromFile(volDocuments, "!", "missing.pdb", volDocuments, name), 0);
}

} // namespace
