/*
 * Pins down the text format of the sources file from both sides: the writer's exact layout, the
 * reader's tolerance, and tables that go through a file and back. A row becomes one line holding
 * its number, its type, the channel three times and the address. The writer pads these into
 * columns, but the reader splits on fields, so wide values and hand-edited lines still load.
 * Reading updates a table in place, and only rows named by an accepted line change.
 */
#include "sources/SourcesFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using pxwtest::ReadWholeFile;
using pxwtest::TempDir;
using pxwtest::WriteWholeFile;

// Text as wide as the field or wider comes back whole, which mirrors how the writer treats long
// addresses.
std::string RightAligned(const std::string& text, size_t width)
{
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The row is marked used; a test that needs a free row clears the flag afterwards.
SourceEntry Entry(int32_t type, int32_t channel, std::string address)
{
    SourceEntry entry;
    entry.used = 1;
    entry.type = type;
    entry.channel = channel;
    entry.address = std::move(address);
    return entry;
}

void ExpectSameRow(const SourceEntry& expected, const SourceEntry& actual, int n)
{
    SCOPED_TRACE("row " + std::to_string(n));
    EXPECT_EQ(expected.used, actual.used);
    EXPECT_EQ(expected.type, actual.type);
    EXPECT_EQ(expected.channel, actual.channel);
    EXPECT_EQ(expected.address, actual.address);
}

// A path of 300 characters with blanks in its folder names.
std::string LongPath()
{
    // 18 characters plus 24 times 12 make 306, which is cut to 296; the four of ".mp4" then bring
    // it to 300. The cut falls inside the last folder name, so the path ends in "/n.mp4".
    std::string path = "/srv/video archive";
    while (path.size() < 296)
        path += "/night shift";
    path.resize(296);
    return path + ".mp4";
}

// --- writer ---------------------------------------------------------------

TEST(SourcesFileWriter, WritesTheExactLineLayout)
{
    const std::string line = FormatSourcesLine(7, Entry(2, 1, "10.0.0.7:554"));
    const std::string expected =
        "       7        2        1        1        1 " + RightAligned("10.0.0.7:554", 100) + "\n";
    EXPECT_EQ(expected, line);
    // This adds up to 146: five 8-character numbers, each followed by a blank, then the address
    // field and the line feed.
    EXPECT_EQ(8u + 1 + 8 + 1 + 8 + 1 + 8 + 1 + 8 + 1 + 100 + 1, line.size());
}

struct WriterCase {
    int number;
    int32_t type;
    int32_t channel;
    std::string address;
    std::string expectedNumbers; // the text before the address field
    size_t addressFieldWidth;
};

TEST(SourcesFileWriter, PadsNarrowFieldsAndWritesWideOnesWhole)
{
    const std::string exactly100(100, 'a');
    const std::string long150 = std::string(149, 'b') + "c";
    // The numbers are minimum widths, not limits: -2147483648 takes 11 characters and pushes the
    // rest of its line to the right. The final "c" of long150 would be lost if a long address were
    // cut. The smallest int32_t is written as a subtraction because 2147483648 does not fit an
    // int.
    const std::vector<WriterCase> cases = {
        {0, 0, 0, "x", "       0        0        0        0        0 ", 100},
        {63, 17, -5, "Ostrel OpenGL demo", "      63       17       -5       -5       -5 ", 100},
        {1, -2147483647 - 1, 123456789, "y", "       1 -2147483648 123456789 123456789 123456789 ",
         100},
        {2, 3, 4, exactly100, "       2        3        4        4        4 ", 100},
        {3, 3, 4, long150, "       3        3        4        4        4 ", 150},
    };
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(c.expectedNumbers);
        const std::string line = FormatSourcesLine(c.number, Entry(c.type, c.channel, c.address));
        EXPECT_EQ(c.expectedNumbers + RightAligned(c.address, c.addressFieldWidth) + "\n", line);
    }
}

TEST(SourcesFileWriter, WritesOnlyUsedRowsInAscendingOrder)
{
    SourceTable table;
    // Row 40 is filled before row 3 to show that the output follows the row number. Row 10 still
    // has an address, so only its cleared flag can keep it out.
    table[40] = Entry(1, 2, "b");
    table[3] = Entry(5, 6, "a");
    table[10] = Entry(9, 9, "kept but free");
    table[10].used = 0;
    EXPECT_EQ(FormatSourcesLine(3, table[3]) + FormatSourcesLine(40, table[40]),
              FormatSources(table));
    EXPECT_EQ("", FormatSources(SourceTable{}));
}

// --- reader ---------------------------------------------------------------

struct ReaderCase {
    std::string line;
    // nullopt means that the parser rejects the line.
    std::optional<SourcesLine> expected;
};

SourcesLine Line(int number, int32_t type, int32_t channel, std::string address)
{
    return SourcesLine{number, type, channel, std::move(address)};
}

TEST(SourcesFileReader, ReadsFieldsNotColumns)
{
    // The explicit length keeps the embedded zero byte, where a plain C string would end. The
    // parser is expected to stop there and return "ab".
    const std::string nul("1 2 3 3 3 ab\0cd", 15);
    // Numbers are read from their leading digits, so "80x" gives 80 and a type of "abc" gives 0,
    // but the row number must start with a number, so "x1" is rejected. The channel is the first
    // of its three fields: "-7 9 9" gives -7. Blanks before the address are dropped while a tab
    // there is kept; trailing blanks, tabs and carriage returns go. The type has no range check,
    // so 99 passes.
    const std::vector<ReaderCase> cases = {
        {"       5        5        3        3        3 " + RightAligned("10.0.0.5", 100),
         Line(5, 5, 3, "10.0.0.5")},
        {"12 12 1234 1234 1234 192.168.1.20:8080", Line(12, 12, 1234, "192.168.1.20:8080")},
        {"7 2 80x 80x 80x cam", Line(7, 2, 80, "cam")},
        {"12 16 0 0 0    /home/op/My Videos/clip one.mp4",
         Line(12, 16, 0, "/home/op/My Videos/clip one.mp4")},
        {"3 18 0 0 0 10.1.1.9", Line(3, 18, 0, "10.1.1.9")},
        {"1 2 3 3 3 addr \t\r", Line(1, 2, 3, "addr")},
        {"1 2 3 3 3 \taddr", Line(1, 2, 3, "\taddr")},
        {"  +5x abc -7 9 9 a", Line(5, 0, -7, "a")},
        {"63 99 1 1 1 z", Line(63, 99, 1, "z")},
        {"\t9 1 1 1 1 tab", Line(9, 1, 1, "tab")},
        {"0 0 0 0 0 0", Line(0, 0, 0, "0")},
        {nul, Line(1, 2, 3, "ab")},
        // Skipped: blank, stray text, too few fields, numbers outside 0..63.
        {"", std::nullopt},
        {"   \t\r", std::nullopt},
        {"hello", std::nullopt},
        {"stray text of six words here", std::nullopt},
        {"x1 2 3 3 3 addr", std::nullopt},
        {"4 2 3", std::nullopt},
        {"4 2 3 3 3", std::nullopt},
        {"4 2 3 3 3       \r", std::nullopt},
        {"-1 2 3 3 3 addr", std::nullopt},
        {"64 2 3 3 3 addr", std::nullopt},
        {"70 2 3 3 3 addr", std::nullopt},
        {"99999999999 2 3 3 3 addr", std::nullopt},
        {std::string("\0 2 3 3 3 addr", 14), std::nullopt},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE("line: " + c.line);
        const std::optional<SourcesLine> parsed = ParseSourcesLine(c.line);
        // A mismatch ends the test here, so below this line either both sides hold a value or
        // neither does.
        ASSERT_EQ(c.expected.has_value(), parsed.has_value());
        if (!parsed)
            continue;
        EXPECT_EQ(c.expected->number, parsed->number);
        EXPECT_EQ(c.expected->type, parsed->type);
        EXPECT_EQ(c.expected->channel, parsed->channel);
        EXPECT_EQ(c.expected->address, parsed->address);
    }
}

TEST(SourcesFileReader, SkippedLinesTouchNoRowAndTheirNeighboursLoad)
{
    SourceTable table;
    // Row 4 appears twice: the later line wins, and the number is reported once. The last line has
    // no line feed and must still load.
    const std::string text = "2 1 1 1 1 first\n"
                             "\n"
                             "garbage that is long enough to have six fields\n"
                             "-1 3 3 3 3 minus\n"
                             "64 3 3 3 3 past the end\n"
                             "70 3 3 3 3 far past\n"
                             "4 5 5 5 5 old\n"
                             "4 6 7 7 7 new\n"
                             "9 2 2\n"
                             "5 3 3 3 3 last without line feed";
    const std::vector<int> loaded = ReadSourcesText(text, table);

    EXPECT_EQ((std::vector<int>{2, 4, 5}), loaded);
    ExpectSameRow(Entry(1, 1, "first"), table[2], 2);
    ExpectSameRow(Entry(6, 7, "new"), table[4], 4);
    ExpectSameRow(Entry(3, 3, "last without line feed"), table[5], 5);
    // Rows 0 and 63 would show a -1 or 64 that had been clamped into range, and row 9 would show
    // the short line "9 2 2" half applied.
    for (int n : {0, 1, 3, 9, 63})
        ExpectSameRow(SourceEntry{}, table[n], n);
}

TEST(SourcesFileReader, KeepsRowsTheFileDoesNotName)
{
    SourceTable table;
    table[8] = Entry(4, 4, "configured");
    table[8].used = 0;
    // The text names only row 1, so row 8 shows that reading does not clear the table first.
    ReadSourcesText("1 2 3 3 3 a\n", table);
    EXPECT_EQ(0, table[8].used);
    EXPECT_EQ("configured", table[8].address);
}

TEST(SourcesFileReader, MissingFileLoadsNothing)
{
    TempDir dir;
    SourceTable table;
    // A missing file reads as an empty list of loaded rows.
    EXPECT_TRUE(LoadSourcesFrom(dir.file("sources.pxw"), table).empty());
    ExpectSameRow(SourceEntry{}, table[0], 0);
}

// --- round trips ----------------------------------------------------------

SourceTable AllRowsUsed(const std::string& salt)
{
    SourceTable table;
    for (int n = 0; n < kSourceCount; ++n) {
        std::string address;
        switch (n % 4) {
        case 0:
            address = "10.0." + std::to_string(n) + ".1:" + std::to_string(8000 + n);
            break;
        case 1:
            address = "/media/op/Shift " + std::to_string(n) + "/clip " + salt + ".avi";
            break;
        case 2:
            address = "Ostrel OpenGL demo";
            break;
        default:
            address = LongPath() + salt;
            break;
        }
        // Types run from 0 to 18, except in row 61, where 4 - 1000000000 = -999999996 overflows
        // the 8-character column. Channels run from -900 in row 0 to 1431 in row 63, so negative
        // ones are covered too.
        table[n] = Entry(n % 19 - (n == 61 ? 1000000000 : 0), n * 37 - 900, address);
    }
    return table;
}

TEST(SourcesFileRoundTrip, AllSixtyFourRowsComeBackExactly)
{
    TempDir dir;
    const std::string path = dir.file("sources.pxw");
    const SourceTable written = AllRowsUsed("a");
    ASSERT_EQ("", SaveSourcesTo(path, written));

    SourceTable read;
    std::vector<int> expectedNumbers;
    for (int n = 0; n < kSourceCount; ++n)
        expectedNumbers.push_back(n);
    EXPECT_EQ(expectedNumbers, LoadSourcesFrom(path, read));
    for (int n = 0; n < kSourceCount; ++n)
        ExpectSameRow(written[n], read[n], n);
    // Comparing the raw file as well catches a writer and reader that agree with each other but
    // not with FormatSources.
    EXPECT_EQ(FormatSources(written), ReadWholeFile(path));
}

TEST(SourcesFileRoundTrip, ThreeHundredCharacterPathSurvivesByteForByte)
{
    TempDir dir;
    const std::string path = dir.file("sources.pxw");
    SourceTable written;
    written[12] = Entry(16, 0, LongPath());
    // A short row after the long one shows that the reader finds the start of the next line.
    written[13] = Entry(2, 1, "10.0.0.13");
    ASSERT_EQ(300u, written[12].address.size());
    ASSERT_EQ("", SaveSourcesTo(path, written));

    SourceTable read;
    EXPECT_EQ((std::vector<int>{12, 13}), LoadSourcesFrom(path, read));
    ExpectSameRow(written[12], read[12], 12);
    ExpectSameRow(written[13], read[13], 13);
}

} // namespace
