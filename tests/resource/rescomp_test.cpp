// The resource compiler run on small sources: what it writes, read back
// with the test's own reader, and the faults it must refuse with the file
// and line named.
#include "tests/resource/container_format.h"
#include "tests/support/rescomp_run.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Type code of the text resources the compiler writes for "string" blocks.
constexpr FourCC kStr = FCC("tSTR");

using rescomprun::RunResult;

// A fixed build date, so that what the compiler writes can be compared.
RunResult run(const std::string& arguments) {
    // The DATE body expected below depends on this fixed epoch passed in the environment.
    return rescomprun::run_rescomp(arguments, "SOURCE_DATE_EPOCH=1243522920 ");
}

// Each test gets its own TempHome. write returns the full path, so the result can be spliced
// straight into a command line.
class Rescomp : public ::testing::Test {
  protected:
    std::string path(const std::string& name) const { return home_.path() + "/" + name; }
    std::string write(const std::string& name, const std::string& text) {
        write_host_file(path(name), text);
        return path(name);
    }
    TempHome home_;
};

TEST_F(Rescomp, CompilesSourcesAndBinariesInOrder) {
    const std::string lib = write("lib.txt", "# library\n"
                                             "string 1 NAME \"Title\"   # trailing comment\n"
                                             "version 1 - \"1.60.00\"\n"
                                             "builddate 1 -\n");
    const std::string bin = write("table.bin", std::string("\x00\x01\x02\xFF", 4));
    const std::string app = write("app.txt", "string 113 $DEC \"Entschlüsseln...\"\n"
                                             "string auto Auto \"a\" \"b\\n\\t\\\\\\\"\\x95\"\n"
                                             "string 0x72 - \"no name\"\n"
                                             "string auto Help <<END\n"
                                             "Erste Zeile\n"
                                             "\n"
                                             "  «eingerückt»\n"
                                             "END\n"
                                             "string 2 \"A B \" \"quoted name\"\n");
    const std::string out = path("out.res");
    // Lib source, then a raw binary given as type BLOW id 7, then the app source. The entries in
    // the output follow this argument order.
    const RunResult r = run("-o " + out + " " + lib + " --bin BLOW 7 " + bin + " " + app);
    ASSERT_EQ(r.status, 0) << r.output;

    auto c = restest::read_container(read_host_file(out));
    ASSERT_TRUE(c.has_value());
    std::vector<std::pair<FourCC, uint32_t>> order;
    for (const restest::Entry& e : c->entries) order.push_back({e.type, e.id});
    // Entries keep source order, and the name table comes last. The "auto" ids are given out in
    // order: Auto gets 1000 and Help gets 1001. 0x72 is read as hex.
    const std::vector<std::pair<FourCC, uint32_t>> expectedOrder = {
        {kStr, 1},    {FCC("tver"), 1}, {FCC("DATE"), 1}, {FCC("BLOW"), 7}, {kStr, 113},
        {kStr, 1000}, {kStr, 0x72},     {kStr, 1001},     {kStr, 2},        {FCC("TTBL"), 1}};
    EXPECT_EQ(order, expectedOrder);

    // The trailing comment is dropped. Adjacent quoted texts are joined, and escapes give single
    // bytes. UTF-8 letters such as ü, « and » become the Windows-1252 bytes 0xFC, 0xAB and 0xBB. A
    // here-document keeps its lines and leading spaces but not the newline before END. Each text
    // ends with a NUL.
    const struct {
        FourCC type;
        uint32_t id;
        std::string body;
    } bodies[] = {
        {kStr, 1, std::string("Title\0", 6)},
        {FCC("tver"), 1, std::string("1.60.00\0", 8)},
        {FCC("DATE"), 1, std::string("05/28/09-15:02\0\n", 16)},
        {FCC("BLOW"), 7, std::string("\x00\x01\x02\xFF", 4)},
        {kStr, 113, std::string("Entschl\xFCsseln...\0", 17)},
        {kStr, 1000, std::string("ab\n\t\\\"\x95\0", 8)},
        {kStr, 0x72, std::string("no name\0", 8)},
        {kStr, 1001, std::string("Erste Zeile\n\n  \xAB" "einger\xFC" "ckt\xBB") + '\0'},
        {kStr, 2, std::string("quoted name\0", 12)},
    };
    for (const auto& b : bodies)
        EXPECT_EQ(restest::body_of(*c, b.type, b.id), b.body) << restest::be32_text(b.type) << b.id;

    std::vector<std::tuple<FourCC, FourCC, uint32_t>> listed;
    for (const auto& n : restest::read_name_table(*restest::body_of(*c, FCC("TTBL"), 1)))
        listed.emplace_back(n.type, n.name, n.id);
    // Only named blocks are listed, in source order. 0x72 with name "-", the version, the date and
    // the binary are absent. "A B " shows that a quoted name may contain spaces.
    const std::vector<std::tuple<FourCC, FourCC, uint32_t>> expectedNames = {
        {kStr, FCC("NAME"), 1},    {kStr, FCC("$DEC"), 113}, {kStr, FCC("Auto"), 1000},
        {kStr, FCC("Help"), 1001}, {kStr, FCC("A B "), 2}};
    EXPECT_EQ(listed, expectedNames);
}

TEST_F(Rescomp, RefusesFaultyInputNamingFileAndLine) {
    const struct {
        const char* label;
        std::string source;
        std::string expected;
    } cases[] = {
        {"no Windows-1252 code", "# arrows\nstring 5 Arrw \"a \xE2\x86\x92 b\"\n", ":2: error: character U+2192"},
        {"no code in a here-document", "string 5 Help <<END\nok\nsnow \xE2\x98\x83\nEND\n", ":3: error: character U+2603"},
        {"malformed UTF-8", "string 5 Badd \"\xC3(\"\n", ":1: error: malformed UTF-8"},
        {"C1 control", "string 5 Ctrl \"\xC2\x81\"\n", ":1: error: character U+0081"},
        {"NUL escape", "string 5 Null \"a\\x00b\"\n", ":1: error: NUL character"},
        {"unknown escape", "string 5 Escp \"a\\qb\"\n", ":1: error: unknown escape"},
        {"open quote", "string 5 Open \"abc\n", ":1: error: text without its closing quote"},
        {"open here-document", "string 5 Help <<END\nline\n", ":1: error: the text has no closing line 'END'"},
        {"unknown kind", "\nstrang 5 Name \"x\"\n", ":2: error: unknown block kind 'strang'"},
        {"name too long", "string 5 Names \"x\"\n", ":1: error: 'Names' is not a four-character code"},
        {"no id", "string\n", ":1: error: 'string' needs an id"},
        {"bad id", "string 5x Name \"x\"\n", ":1: error: expected a number"},
        {"text missing", "string 5 Name\n", ":1: error: the text is missing"},
        {"id twice", "string 5 One1 \"x\"\nstring 5 Two2 \"y\"\n", ":2: error: tSTR 5 is already defined at "},
        {"name twice", "string 5 Same \"x\"\nstring 6 Same \"y\"\n", ":2: error: tSTR 'Same' is already defined at "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The same file is rewritten for every case, so each run sees only that case's source.
        const std::string src = write("faulty.txt", c.source);
        const std::string out = path("faulty.res");
        const RunResult r = run("-o " + out + " " + src);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.output.find(src + c.expected), std::string::npos) << r.output;
        // A refused run must leave no partial output file behind.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // A --bin file that cannot be read also fails, with only "cannot read" checked in the output.
    const RunResult missing = run("-o " + path("x.res") + " --bin BLOW 1 " + path("nowhere.bin"));
    EXPECT_NE(missing.status, 0);
    EXPECT_NE(missing.output.find("cannot read"), std::string::npos) << missing.output;
}

TEST_F(Rescomp, AppendMovesOffsetsPastTheProgram) {
    const std::string src = write("a.txt", "string 1 One1 \"first\"\nstring 2 Two2 \"second\"\n");
    const std::string container = path("a.res");
    ASSERT_EQ(run("-o " + container + " " + src).status, 0);
    // 4321 bytes stand for the program image. After the append, every body offset grows by that
    // much, so an offset of 10 becomes 4331.
    const std::string image(4321, '\x90');
    const std::string program = write("program", image);
    const RunResult r = run("--append " + program + " " + container);
    ASSERT_EQ(r.status, 0) << r.output;

    const std::string file = read_host_file(program);
    EXPECT_EQ(file.substr(0, image.size()), image);
    auto appended = restest::read_container(file);
    auto alone = restest::read_container(read_host_file(container));
    ASSERT_TRUE(appended && alone);
    // Entries are compared by position, so appending must keep the directory order.
    ASSERT_EQ(appended->entries.size(), alone->entries.size());
    for (size_t i = 0; i < alone->entries.size(); ++i) {
        const restest::Entry& e = alone->entries[i];
        EXPECT_EQ(appended->entries[i].offset, e.offset + image.size());
        EXPECT_EQ(restest::body_of(*appended, e.type, e.id), restest::body_of(*alone, e.type, e.id));
    }
    // "second" plus its NUL makes 7 bytes.
    EXPECT_EQ(restest::body_of(*appended, kStr, 2), std::string("second\0", 7));

    // Appending a file that is not a container must fail and leave the program byte for byte as
    // after the first append.
    write("damaged.res", "not a container at all");
    EXPECT_NE(run("--append " + program + " " + path("damaged.res")).status, 0);
    EXPECT_EQ(read_host_file(program), file);
}

} // namespace
