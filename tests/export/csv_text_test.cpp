// The export text as bytes: composing a line, where the rows of a file or a
// memo begin, and reading rows one by one.
#include "source/safe/safe_export_csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The values of every row read from pos on, and the flag of the last one.
struct Read {
    std::vector<std::vector<std::string>> rows;
    bool lastMore = false;
    size_t end = 0;
};

// Calls SAFE_CsvReadRow from pos until a read fails or a row reports that nothing follows it;
// "\"a\"\n\"c\"" yields {a} and {c} with lastMore false.
Read read_all(std::string_view text, size_t pos) {
    Read out;
    CsvRow row{};
    while (SAFE_CsvReadRow(text, &pos, &row)) {
        std::vector<std::string> values;
        // Only the first row.count entries of row.values belong to the row just read.
        for (int32_t k = 0; k < row.count; ++k) values.emplace_back(row.values[k]);
        out.rows.push_back(values);
        out.lastMore = row.more;
        if (!row.more) break;
    }
    out.end = pos;
    return out;
}

TEST(CsvText, ALineIsTheQuotedValuesJoinedByTheThreeCharacterSeparator) {
    std::string out;
    const char* values[] = {"T", "", nullptr, "a,b"};
    // A null value is written as an empty quoted value, and the second call, with a count of one,
    // appends just the first value.
    SAFE_CsvAppendLine(&out, values, 4);
    SAFE_CsvAppendLine(&out, values, 1);
    EXPECT_EQ(out, "\"T\",\"\",\"\",\"a,b\"\n\"T\"\n");
}

TEST(CsvText, RowsOfAFileBeginAfterTheHeaderAndTheLineEndsAfterIt) {
    // The header's CR LF ends at 5, and the blank lines from 5 to 7 are passed over too, so the
    // first row starts at 8.
    EXPECT_EQ(SAFE_CsvFirstRow("\"h\"\r\n\r\n\n\"a\"\n"), 8u);
    EXPECT_EQ(SAFE_CsvFirstRow("\"h\"\n"), 4u);
    EXPECT_EQ(SAFE_CsvFirstRow("\"h\""), 3u);
    EXPECT_EQ(SAFE_CsvFirstRow(""), 0u);
    // A memo's rows begin after its title and its header line only.
    EXPECT_EQ(SAFE_CsvSkipLines("Name\n\"h\"\n\n\"a\"\n", 0, 2), 9u);
    EXPECT_EQ(SAFE_CsvSkipLines("Name\n\"h\"", 0, 2), 8u);
    EXPECT_EQ(SAFE_CsvSkipLines("Name", 0, 2), 4u);
}

TEST(CsvText, TheTextEndsAtItsFirstNul) {
    // The literal holds a NUL after b, and sizeof counts the terminating NUL as well, hence the
    // minus one.
    const char bytes[] = "\"a\"\n\"b\0\"\n";
    EXPECT_EQ(SAFE_CsvText(bytes, sizeof bytes - 1), std::string_view("\"a\"\n\"b"));
    EXPECT_EQ(SAFE_CsvText(bytes, 3), std::string_view("\"a\""));
    // A null pointer gives an empty view whatever the length.
    EXPECT_TRUE(SAFE_CsvText(nullptr, 5).empty());
}

TEST(CsvText, RowsReadAsTheirValuesUntilALineIsNoRow) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::vector<std::string>> rows;
        bool lastMore;
    };
    // Each case gives the rows expected and the more flag of the last one; rows read before a line
    // that is no row still count.
    const Case cases[] = {
        {"two rows", "\"a\",\"b\"\n\"c\"\n", {{"a", "b"}, {"c"}}, true},
        {"a carriage return before the line feed", "\"a\",\"b\"\r\n\"c\"\r\n", {{"a", "b"}, {"c"}},
         true},
        {"no line feed after the last row", "\"a\"\n\"c\"", {{"a"}, {"c"}}, false},
        {"a line that is no row ends the reading", "\"a\"\nx\n\"c\"\n", {{"a"}}, true},
        {"the search for a value's end stays on its line", "\"a\",\"b\n\",\"c\"\n", {{"a"}},
         false},
        {"a quote inside a value that is not the last", "\"a\"b\",\"c\"\n", {{"a\"b", "c"}}, true},
        {"the last value ends at its first quote", "\"a\",\"b\"c\"\n", {{"a", "b"}}, true},
        {"twelve values: the twelfth is passed over",
         "\"0\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\",\"10\",\"11\"\n\"n\"\n",
         {{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, {"n"}},
         true},
        {"nothing", "", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Read got = read_all(c.text, 0);
        EXPECT_EQ(got.rows, c.rows);
        // When nothing was read, lastMore keeps its default and tells nothing about the reader.
        if (!c.rows.empty()) {
            EXPECT_EQ(got.lastMore, c.lastMore);
        }
    }
}

TEST(CsvText, AFailedReadLeavesThePositionAndTheRowAlone) {
    const std::string text = "\"a\"\nnot a row\n";
    size_t pos = 4;
    CsvRow row{};
    // A count no read would leave shows whether the row was touched.
    row.count = 7;
    EXPECT_FALSE(SAFE_CsvReadRow(text, &pos, &row));
    EXPECT_EQ(pos, 4u);
    EXPECT_EQ(row.count, 7);
    pos = text.size() + 3;
    EXPECT_FALSE(SAFE_CsvReadRow(text, &pos, &row));
}

TEST(CsvText, ValuesWithoutQuotesOrLineFeedsReadBackAsWritten) {
    // Commas, blanks, a tab, a lone carriage return and bytes above 127 all survive a write and a
    // read unchanged.
    const char* values[kCsvValues] = {"Konto #1", "a,b", "", " x ", "\xe4\xf6\xfc", "\t",
                                      "1\r2", "", "", "", "last, one"};
    std::string line;
    SAFE_CsvAppendLine(&line, values, kCsvValues);
    size_t pos = 0;
    CsvRow row{};
    ASSERT_TRUE(SAFE_CsvReadRow(line, &pos, &row));
    ASSERT_EQ(row.count, kCsvValues);
    for (int32_t k = 0; k < kCsvValues; ++k) EXPECT_EQ(row.values[k], values[k]) << k;
    // The read consumes the whole line, its line feed included.
    EXPECT_EQ(pos, line.size());
}

} // namespace
