// The names file: what the reader takes from hand-edited, damaged and
// hostile files, what the writer writes, and that the sources file is never
// touched.

#include "sources/NamesFile.h"
#include "sources/SourcesFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using pxwtest::ReadWholeFile;
using pxwtest::TempDir;
using pxwtest::WriteWholeFile;

std::map<int, std::string> Named(const SourceNames& names)
{
    std::map<int, std::string> named;
    for (int n = 0; n < kSourceCount; ++n) {
        if (!names[n].empty())
            named[n] = names[n];
    }
    return named;
}

std::string Repeated(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

struct ReaderCase {
    const char* what;
    std::string text;
    std::map<int, std::string> names;
    // A piece of every problem reported, in order; none when empty.
    std::vector<std::string> problems;
};

TEST(NamesFileRead, TakesWellFormedLinesAndSkipsEachBadOneWithAReason)
{
    const std::string e64 = Repeated("\xC3\xA9", 64); // 64 characters, 128 bytes
    const ReaderCase cases[] = {
        {"a space", "3 Gate north\n", {{3, "Gate north"}}, {}},
        {"a tab", "3\tGate north\n", {{3, "Gate north"}}, {}},
        {"white space around", "  7   Lobby east \t\r\n", {{7, "Lobby east"}}, {}},
        {"first and last, no final line feed", "0 Zero\n63 Last", {{0, "Zero"}, {63, "Last"}}, {}},
        {"blank lines", "\n \t\n\n5 Yard\n\n", {{5, "Yard"}}, {}},
        {"a name that starts with digits", "5 2nd floor\n", {{5, "2nd floor"}}, {}},
        {"a leading zero", "03 Gate\n", {{3, "Gate"}}, {}},
        {"UTF-8",
         "4 Tor S\xC3\xBC"
         "d \xC2\xB7 \xE5\x8C\x97\xE9\x97\xA8\n",
         {{4, "Tor S\xC3\xBC"
              "d \xC2\xB7 \xE5\x8C\x97\xE9\x97\xA8"}},
         {}},
        {"64 characters", "6 " + e64 + "\n", {{6, e64}}, {}},
        {"the same name twice", "1 Gate\n2 Gate\n", {{1, "Gate"}, {2, "Gate"}}, {}},
        {"a second name for a source",
         "4 First\n4 Second\n",
         {{4, "Second"}},
         {"line 2: source 4 is named a second time"}},
        {"past 63", "64 Beyond\n3 Gate\n", {{3, "Gate"}}, {"line 1: skipped, its source number"}},
        {"many digits",
         "99999999999999999999 Big\n0003 Padded\n",
         {},
         {"line 1: skipped, its source number", "line 2: skipped, its source number"}},
        {"not a number",
         "-1 Minus\n+3 Plus\n3x Gate\nGate 3\n# a note\n",
         {},
         {"line 1: skipped, it does not begin", "line 2: skipped", "line 3: skipped",
          "line 4: skipped", "line 5: skipped"}},
        {"a byte order mark first",
         "\xEF\xBB\xBF"
         "3 Marked\n",
         {{3, "Marked"}},
         {}},
        {"no name",
         "3\n4 \n5 \t \r\n",
         {},
         {"line 1: skipped, it holds no name", "line 2: skipped, it holds no name",
          "line 3: skipped, it holds no name"}},
        {"65 characters", "6 " + e64 + "e\n", {}, {"longer than 64 characters"}},
        {"not UTF-8",
         "8 Caf\xE9\n9 \xC0\xAF overlong\n10 \xED\xA0\x80 surrogate\n",
         {},
         {"line 1: skipped, its name is not UTF-8", "line 2: skipped, its name is not UTF-8",
          "line 3: skipped, its name is not UTF-8"}},
        {"control characters",
         "9 Gate\x1b[2Jnorth\n11 East\xE2\x80\xAEtsaE\n" + std::string("12 A\0B\n", 7),
         {{9, "Gate\\x1b[2Jnorth"}, {11, "East\\u202etsaE"}, {12, "A\\x00B"}},
         {"line 1: the name of source 9 holds control characters", "line 2: the name of source 11",
          "line 3: the name of source 12"}},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        SourceNames names;
        const NamesRead read = ReadSourceNames(c.text, names);
        EXPECT_EQ(Named(names), c.names);
        std::vector<int> numbers;
        for (const auto& [n, name] : c.names)
            numbers.push_back(n);
        EXPECT_EQ(read.named, numbers);
        ASSERT_EQ(read.problems.size(), c.problems.size());
        for (size_t i = 0; i < c.problems.size(); ++i) {
            EXPECT_NE(read.problems[i].find(c.problems[i]), std::string::npos) << read.problems[i];
            EXPECT_EQ(read.problems[i].rfind("sources.names", 0), 0u) << read.problems[i];
            // Each stays one line of plain text.
            EXPECT_EQ(read.problems[i].find_first_of(std::string("\n\r\x1b\0", 4)),
                      std::string::npos);
        }
    }
}

TEST(NamesFileRead, AFileOfBadLinesGetsAFewLogLinesAndACount)
{
    SourceNames names;
    const NamesRead read = ReadSourceNames(Repeated("garbage\n", 5000) + "3 Gate\n", names);
    EXPECT_EQ(names[3], "Gate");
    ASSERT_EQ(read.problems.size(), 17u);
    EXPECT_NE(read.problems.back().find("4984 more lines"), std::string::npos)
        << read.problems.back();
}

TEST(NamesFileRead, SkippedLinesLeaveTheNamesOfOtherSourcesAlone)
{
    SourceNames names;
    names[2] = "Kept";
    ReadSourceNames("2\n2 \xFF\n70 Other\n", names);
    EXPECT_EQ(names[2], "Kept");
}

TEST(NamesFileWrite, WritesOneLinePerNameInSourceOrder)
{
    SourceNames names;
    EXPECT_EQ(FormatSourceNames(names), "");
    names[12] = "Lobby";
    names[3] = "Gate north";
    names[63] = "Roof";
    EXPECT_EQ(FormatSourceNames(names), "3 Gate north\n12 Lobby\n63 Roof\n");
}

TEST(NamesFileWrite, WhatItWritesReadsBackTheSameWithoutAProblem)
{
    SourceNames names;
    names[0] = "Zero";
    names[5] = "2nd floor # east";
    names[9] = "Gate\\x1b[2Jnorth"; // control characters as they are kept
    names[17] = "Tor S\xC3\xBC"
                "d \xC2\xB7 \xE5\x8C\x97\xE9\x97\xA8";
    names[40] = Repeated("\xE2\x82\xAC", 64);
    names[41] = "Gate north";
    names[63] = "tab\\x09and backslash \\";
    SourceNames back;
    const NamesRead read = ReadSourceNames(FormatSourceNames(names), back);
    EXPECT_EQ(Named(back), Named(names));
    EXPECT_TRUE(read.problems.empty());
    EXPECT_EQ(FormatSourceNames(back), FormatSourceNames(names));
}

TEST(NamesFileWrite, ANameNeverEndsItsLineOrMakesOneOfItsOwn)
{
    // Put into the table by other means than the rules.
    SourceNames names;
    names[3] = "evil\n7 injected\r";
    names[4] = "  padded  ";
    names[5] = std::string(65, 'x');
    EXPECT_EQ(FormatSourceNames(names), "3 evil\\x0a7 injected\n4 padded\n");
}

class NamesFileOnDisk : public ::testing::Test {
  protected:
    std::string Path() const { return m_dir.file("sources.names"); }

    TempDir m_dir;
};

TEST_F(NamesFileOnDisk, NamesNothingWhenThereIsNoRegularFile)
{
    SourceNames names;
    EXPECT_TRUE(LoadSourceNamesFrom(Path(), names).named.empty()) << "missing";

    ASSERT_EQ(mkfifo(Path().c_str(), 0600), 0);
    // A FIFO with no writer: opening it for reading must not wait.
    EXPECT_TRUE(LoadSourceNamesFrom(Path(), names).named.empty()) << "FIFO";
    ASSERT_EQ(unlink(Path().c_str()), 0);

    ASSERT_TRUE(std::filesystem::create_directory(Path()));
    EXPECT_TRUE(LoadSourceNamesFrom(Path(), names).named.empty()) << "folder";
    std::filesystem::remove(Path());

    ASSERT_EQ(mkfifo(m_dir.file("pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink(m_dir.file("pipe"), Path());
    EXPECT_TRUE(LoadSourceNamesFrom(Path(), names).named.empty()) << "link to a FIFO";
    std::filesystem::remove(Path());

    std::filesystem::create_symlink(m_dir.file("gone"), Path());
    EXPECT_TRUE(LoadSourceNamesFrom(Path(), names).named.empty()) << "dangling link";
    EXPECT_EQ(Named(names), (std::map<int, std::string>{}));
}

TEST_F(NamesFileOnDisk, ReadsThroughALinkToARegularFile)
{
    WriteWholeFile(m_dir.file("elsewhere"), "3 Gate north\n");
    std::filesystem::create_symlink(m_dir.file("elsewhere"), Path());
    SourceNames names;
    EXPECT_EQ(LoadSourceNamesFrom(Path(), names).named, std::vector<int>{3});
    EXPECT_EQ(names[3], "Gate north");
}

TEST_F(NamesFileOnDisk, AHugeFileIsReadOnlyAsFarAsItsBound)
{
    // Good lines, then far more than any names file holds: what lies past the
    // bound is never read, and a line cut by it is not taken either.
    const std::string head = "3 Gate north\n4 Lobby\n";
    const std::string tail = Repeated("5 " + std::string(100, 'y') + "\n", 100000);
    WriteWholeFile(Path(), head + tail + "6 Past the bound\n");
    SourceNames names;
    const NamesRead read = LoadSourceNamesFrom(Path(), names);
    EXPECT_EQ(names[3], "Gate north");
    EXPECT_EQ(names[4], "Lobby");
    EXPECT_EQ(names[5], "") << "100 characters is too long";
    EXPECT_EQ(names[6], "");
    EXPECT_LE(read.problems.size(), 17u);

    // One line longer than the bound names nothing.
    WriteWholeFile(Path(), "7 " + std::string(2 * kNamesFileLimit, 'z'));
    SourceNames none;
    EXPECT_TRUE(LoadSourceNamesFrom(Path(), none).named.empty());
}

TEST_F(NamesFileOnDisk, SavingReplacesOnlyTheNamesFile)
{
    // A sources file as an integrator may have left it, with bytes the
    // program itself would never write.
    SourceEntry row;
    row.used = 1;
    row.type = 2;
    row.channel = 1;
    row.address = "10.0.0.7:554";
    const std::string sources =
        FormatSourcesLine(3, row) + "stray text\r\n\xFF\xFE" + std::string("\0tail\n", 6);
    WriteWholeFile(m_dir.file("sources.pxw"), sources);
    WriteWholeFile(Path(), "3 Old name\nbad line\n");

    SourceNames names;
    names[3] = "Gate north";
    names[10] = "Dock";
    ASSERT_EQ(SaveSourceNamesTo(Path(), names), "");
    EXPECT_EQ(ReadWholeFile(Path()), "3 Gate north\n10 Dock\n");
    EXPECT_EQ(ReadWholeFile(m_dir.file("sources.pxw")), sources);

    SourceNames back;
    EXPECT_EQ(LoadSourceNamesFrom(Path(), back).named, (std::vector<int>{3, 10}));
    EXPECT_EQ(Named(back), Named(names));

    // No name left: the file stays, empty.
    ASSERT_EQ(SaveSourceNamesTo(Path(), SourceNames{}), "");
    EXPECT_EQ(ReadWholeFile(Path()), "");
    EXPECT_EQ(ReadWholeFile(m_dir.file("sources.pxw")), sources);
    std::vector<std::string> files;
    for (const auto& item : std::filesystem::directory_iterator(m_dir.path()))
        files.push_back(item.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"sources.names", "sources.pxw"}))
        << "no temporary file is left";
}

TEST_F(NamesFileOnDisk, SavingThroughALinkReplacesWhatItPointsTo)
{
    std::filesystem::create_directory(m_dir.file("config"));
    WriteWholeFile(m_dir.file("config/names"), "3 Old\n");
    std::filesystem::create_symlink(m_dir.file("config/names"), Path());
    SourceNames names;
    names[3] = "New";
    ASSERT_EQ(SaveSourceNamesTo(Path(), names), "");
    EXPECT_TRUE(std::filesystem::is_symlink(Path()));
    EXPECT_EQ(ReadWholeFile(m_dir.file("config/names")), "3 New\n");
}

TEST_F(NamesFileOnDisk, AFailedSaveSaysWhyAndLeavesTheOldFile)
{
    WriteWholeFile(Path(), "3 Old\n");
    // A folder in the way of the temporary file's rename.
    const std::string blocked = m_dir.file("blocked");
    std::filesystem::create_directory(blocked);
    WriteWholeFile(blocked + "/inside", "x");
    SourceNames names;
    names[3] = "New";
    EXPECT_NE(SaveSourceNamesTo(blocked, names), "");
    EXPECT_TRUE(std::filesystem::is_directory(blocked));
    EXPECT_NE(SaveSourceNamesTo(m_dir.file("no such folder/sources.names"), names), "");
    EXPECT_EQ(ReadWholeFile(Path()), "3 Old\n");
}

} // namespace
