#include "presets/PresetFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using pxwtest::ReadWholeFile;
using pxwtest::TempDir;
using pxwtest::WriteWholeFile;

PresetRecord Mode(int32_t mode)
{
    PresetRecord r;
    r.kind = PresetRecordMode;
    r.mode = mode;
    return r;
}

PresetRecord Window(int32_t source, int32_t x, int32_t y, int32_t w, int32_t h)
{
    PresetRecord r;
    r.kind = PresetRecordWindow;
    r.window = PresetWindow{source, x, y, w, h};
    return r;
}

std::string Describe(const std::vector<PresetRecord>& records)
{
    std::ostringstream out;
    for (const PresetRecord& r : records) {
        if (r.kind == PresetRecordMode)
            out << "mode " << r.mode << ";";
        else
            out << "window " << r.window.source << " " << r.window.x << " " << r.window.y << " "
                << r.window.width << " " << r.window.height << ";";
    }
    return out.str();
}

std::vector<std::string> DirectoryEntries(const std::string& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PresetFormat, TwoWindowsInModeOneGiveTheExactBytes)
{
    const std::string text = FormatPreset(1, {{3, 0, 0, 640, 512}, {-1, 640, 0, 640, 512}});
    EXPECT_EQ(text, "2 1 0 0 0 0 0 0 0 0\n1 3 0 0 640 512 0 0 0 0\n1 -1 640 0 640 512 0 0 0 0\n");
}

TEST(PresetFormat, NoWindowGivesOnlyTheModeRecord)
{
    EXPECT_EQ(FormatPreset(0, {}), "2 0 0 0 0 0 0 0 0 0\n");
}

TEST(PresetFormat, ExtremeValuesRoundTrip)
{
    const std::vector<PresetWindow> windows = {{INT32_MIN, INT32_MAX, -5, 0, INT32_MIN}};
    const auto records = ReadPresetRecordsText(FormatPreset(INT32_MIN, windows));
    EXPECT_EQ(Describe(records),
              Describe({Mode(INT32_MIN), Window(INT32_MIN, INT32_MAX, -5, 0, INT32_MIN)}));
}

struct ReadCase {
    const char* name;
    const char* text;
    std::vector<PresetRecord> expected;
};

class PresetReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(PresetReading, YieldsTheRecordsInOrder)
{
    EXPECT_EQ(Describe(ReadPresetRecordsText(GetParam().text)), Describe(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PresetReading,
    ::testing::Values(
        ReadCase{"LineEndsMeanNothing",
                 "2 1 0 0\r\n0 0\t0 0 0\n0 1\v3 0 0 640\f512 0 0 0 0",
                 {Mode(1), Window(3, 0, 0, 640, 512)}},
        ReadCase{"AllOnOneLine",
                 "2 1 0 0 0 0 0 0 0 0 1 3 0 0 640 512 0 0 0 0",
                 {Mode(1), Window(3, 0, 0, 640, 512)}},
        ReadCase{"LastLineOfNineNumbersIsDropped",
                 "2 1 0 0 0 0 0 0 0 0\n1 3 0 0 640 512 0 0 0\n",
                 {Mode(1)}},
        ReadCase{"NineNumbersShiftTheFollowingRecords",
                 "2 1 0 0 0 0 0 0 0\n1 1 2 3 4 5 0 0 0 0\n9\n",
                 // The first number of the second line completes the mode record,
                 // so the window record starts one number late and takes the 9.
                 {Mode(1), Window(2, 3, 4, 5, 0)}},
        ReadCase{"ShiftedRecordsCanChangeKind",
                 "2 1 0 0 0 0 0 0 0\n1 3 0 0 640 512 0 0 0 0\n1 5 10 20 30 40 0 0 0 0\n",
                 // "3 0 0 640 ..." is then of kind 3, and nine numbers are left over.
                 {Mode(1)}},
        ReadCase{"OtherKindsAreSkipped",
                 "0 9 9 9 9 9 9 9 9 9\n2 4 0 0 0 0 0 0 0 0\n3 1 2 3 4 5 6 7 8 9\n"
                 "-1 0 0 0 0 0 0 0 0 0\n1 7 1 2 3 4 5 6 7 8\n",
                 {Mode(4), Window(7, 1, 2, 3, 4)}},
        ReadCase{
            "ModeRecordAfterTwoWindows",
            "1 1 0 0 10 10 0 0 0 0\n1 2 10 0 10 10 0 0 0 0\n2 5 0 0 0 0 0 0 0 0\n"
            "1 3 20 0 10 10 0 0 0 0\n",
            {Window(1, 0, 0, 10, 10), Window(2, 10, 0, 10, 10), Mode(5), Window(3, 20, 0, 10, 10)}},
        ReadCase{"OtherTextStopsReading",
                 "2 1 0 0 0 0 0 0 0 0\n# note\n1 3 0 0 640 512 0 0 0 0\n",
                 {Mode(1)}},
        ReadCase{"TextRightAfterTenNumbersEndsTheNextRecord",
                 "2 1 0 0 0 0 0 0 0 0x\n1 3 0 0 640 512 0 0 0 0\n",
                 {Mode(1)}},
        ReadCase{"SignsAndLeadingZeros",
                 "+2 +0001 -0 0 0 0 0 0 0 0\n1 -70 -5 +6 007 08 0 0 0 0",
                 {Mode(1), Window(-70, -5, 6, 7, 8)}},
        ReadCase{"NumbersNeedNoSpaceBeforeASign",
                 "2 1 0 0 0 0 0 0 0 0\n1 3-4 5 6 7 0 0 0 0",
                 {Mode(1), Window(3, -4, 5, 6, 7)}},
        ReadCase{
            "ALoneSignStopsReading", "2 1 0 0 0 0 0 0 0 0\n1 - 3 0 0 640 512 0 0 0 0", {Mode(1)}},
        ReadCase{"OutOfRangeNumbersSaturate",
                 "2 99999999999999999999 0 0 0 0 0 0 0 0\n"
                 "1 -99999999999 2147483648 -2147483649 100000 100000 0 0 0 0",
                 {Mode(INT32_MAX), Window(INT32_MIN, INT32_MAX, INT32_MIN, 100000, 100000)}},
        ReadCase{"EmptyText", "", {}}, ReadCase{"OnlyWhiteSpace", " \n\n\t ", {}}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(PresetReading, NulInsideTheTextStopsReading)
{
    using namespace std::string_literals;
    const std::string text = "2 1 0 0 0 0 0 0 0 0\n\0 1 3 0 0 640 512 0 0 0 0"s;
    EXPECT_EQ(Describe(ReadPresetRecordsText(text)), Describe({Mode(1)}));
}

TEST(PresetReading, VisitorStopsReadingEarly)
{
    std::istringstream in("2 3 0 0 0 0 0 0 0 0\n1 1 0 0 1 1 0 0 0 0\n1 2 0 0 1 1 0 0 0 0\n");
    int seen = 0;
    ReadPresetRecords(in, [&seen](const PresetRecord& record) {
        ++seen;
        return record.kind != PresetRecordMode;
    });
    EXPECT_EQ(seen, 1);
}

TEST(PresetNames, LabelIsTheFileNameBeforeTheLastDot)
{
    EXPECT_EQ(PresetLabel("studio.preset"), "studio");
    EXPECT_EQ(PresetLabel("a.b.preset"), "a.b");
    EXPECT_EQ(PresetLabel("100%s %d.preset"), "100%s %d");
    EXPECT_EQ(PresetLabel("..preset"), ".");
    EXPECT_EQ(PresetLabel("...preset"), "..");
    EXPECT_EQ(PresetLabel(".preset"), "");
}

TEST(PresetNames, PathIsDirectoryLabelAndExtension)
{
    EXPECT_EQ(PresetFilePath("/w/Presets", "a.b"), "/w/Presets/a.b.preset");
    EXPECT_EQ(PresetFilePath("/w/Presets", "100%s"), "/w/Presets/100%s.preset");
    for (const char* file : {"studio.preset", "a.b.preset", "100%s %d.preset", "...preset"})
        EXPECT_EQ(PresetFilePath("/w/Presets", PresetLabel(file)),
                  std::string("/w/Presets/") + file);
}

TEST(PresetNames, DirectoryFollowsTheWorkingDirectory)
{
    TempDir dir;
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    const std::string directory = PresetDirectory();
    fs::current_path(before);
    EXPECT_EQ(fs::path(directory), fs::canonical(dir.path()) / "Presets");
}

TEST(PresetNames, ChecksRunInOrder)
{
    TempDir dir;
    WriteWholeFile(dir.file("my preset.preset"), "");
    WriteWholeFile(dir.file("taken.preset"), "");
    fs::create_directory(dir.file("folder.preset"));
    fs::create_symlink(dir.file("nowhere"), dir.file("dangling.preset"));
    fs::create_directory(dir.file("a"));
    WriteWholeFile(dir.file("a/b.preset"), "");

    const struct {
        const char* name;
        PresetNameCheck expected;
    } cases[] = {
        {"", PresetNameCheck::Empty},
        {"my preset", PresetNameCheck::Exists}, // existence is tested before spaces
        {"taken", PresetNameCheck::Exists},
        {"folder", PresetNameCheck::Exists},
        {"dangling", PresetNameCheck::Exists},
        {"a/b", PresetNameCheck::Exists},
        {"your preset", PresetNameCheck::HasSpace},
        {" ", PresetNameCheck::HasSpace},
        {"x y/z", PresetNameCheck::HasSpace},
        {"c/d", PresetNameCheck::HasSlash},
        {"/", PresetNameCheck::HasSlash},
        {"../../etc/evil", PresetNameCheck::HasSlash},
        {"tab\there", PresetNameCheck::Ok},
        {".", PresetNameCheck::Ok},
        {"..", PresetNameCheck::Ok},
        {"100%", PresetNameCheck::Ok},
        {"studio", PresetNameCheck::Ok},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckPresetName(dir.path(), c.name), c.expected) << '"' << c.name << '"';
}

TEST(PresetNames, MessagesOfTheChecks)
{
    EXPECT_STREQ(PresetNameMessage(PresetNameCheck::Empty), "Empty Preset name specified");
    EXPECT_STREQ(PresetNameMessage(PresetNameCheck::Exists),
                 "A Preset already exists with the same name");
    EXPECT_STREQ(PresetNameMessage(PresetNameCheck::HasSpace),
                 "You cannot specify spaces in a Preset name");
    EXPECT_STREQ(PresetNameMessage(PresetNameCheck::HasSlash),
                 "You cannot specify a / in a Preset name");
    EXPECT_STREQ(PresetNameMessage(PresetNameCheck::Ok), "");
}

TEST(PresetWriting, WritesTheContentWithTheUsualPermissions)
{
    TempDir dir;
    const mode_t previous = ::umask(022);
    const std::string error = WritePresetFile(dir.file("studio.preset"), "2 0 0 0 0 0 0 0 0 0\n");
    ::umask(previous);
    ASSERT_EQ(error, "");
    EXPECT_EQ(ReadWholeFile(dir.file("studio.preset")), "2 0 0 0 0 0 0 0 0 0\n");
    struct stat info;
    ASSERT_EQ(::stat(dir.file("studio.preset").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>{"studio.preset"});
}

TEST(PresetWriting, DotNamesStayInsideTheDirectory)
{
    TempDir outer;
    const std::string directory = outer.file("Presets");
    fs::create_directory(directory);
    for (const char* name : {".", ".."}) {
        ASSERT_EQ(CheckPresetName(directory, name), PresetNameCheck::Ok);
        ASSERT_EQ(WritePresetFile(PresetFilePath(directory, name), "2 0 0 0 0 0 0 0 0 0\n"), "");
    }
    EXPECT_EQ(DirectoryEntries(directory), (std::vector<std::string>{"...preset", "..preset"}));
    EXPECT_EQ(DirectoryEntries(outer.path()), std::vector<std::string>{"Presets"});
    EXPECT_EQ(CheckPresetName(directory, ".."), PresetNameCheck::Exists);
}

TEST(PresetWriting, ReplacesALinkInsteadOfWritingThroughIt)
{
    TempDir dir;
    WriteWholeFile(dir.file("target"), "keep");
    fs::create_symlink(dir.file("target"), dir.file("link.preset"));
    ASSERT_EQ(WritePresetFile(dir.file("link.preset"), "new"), "");
    EXPECT_EQ(ReadWholeFile(dir.file("target")), "keep");
    EXPECT_FALSE(fs::is_symlink(dir.file("link.preset")));
    EXPECT_EQ(ReadWholeFile(dir.file("link.preset")), "new");
}

TEST(PresetWriting, FailureLeavesTheOldFileAndNothingElse)
{
    TempDir dir;
    // A directory at the path: the final rename must fail.
    fs::create_directory(dir.file("busy.preset"));
    WriteWholeFile(dir.file("busy.preset/inside"), "old");
    const std::string error = WritePresetFile(dir.file("busy.preset"), "2 0 0 0 0 0 0 0 0 0\n");
    EXPECT_NE(error, "");
    EXPECT_NE(error.find("busy.preset"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(dir.file("busy.preset")));
    EXPECT_EQ(ReadWholeFile(dir.file("busy.preset/inside")), "old");
    EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>{"busy.preset"});
}

TEST(PresetWriting, NameTooLongFailsCleanly)
{
    TempDir dir;
    WriteWholeFile(dir.file("old.preset"), "old");
    const std::string error =
        WritePresetFile(PresetFilePath(dir.path(), std::string(300, 'x')), "x");
    EXPECT_NE(error, "");
    EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>{"old.preset"});
}

TEST(PresetWriting, MissingDirectoryIsAnError)
{
    TempDir dir;
    EXPECT_NE(WritePresetFile(dir.file("Presets/studio.preset"), "x"), "");
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(PresetWriting, ReplacesAnExistingFileWhole)
{
    TempDir dir;
    WriteWholeFile(dir.file("s.preset"), std::string(10000, '9'));
    ASSERT_EQ(WritePresetFile(dir.file("s.preset"), "2 1 0 0 0 0 0 0 0 0\n"), "");
    EXPECT_EQ(ReadWholeFile(dir.file("s.preset")), "2 1 0 0 0 0 0 0 0 0\n");
}

TEST(PresetWriting, ReadOnlyDirectoryFailsAndKeepsTheOldFile)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    TempDir dir;
    const std::string directory = dir.file("Presets");
    fs::create_directory(directory);
    WriteWholeFile(directory + "/s.preset", "old");
    fs::permissions(directory, fs::perms::owner_read | fs::perms::owner_exec);
    const std::string error = WritePresetFile(directory + "/s.preset", "new");
    fs::permissions(directory, fs::perms::owner_all);
    EXPECT_NE(error, "");
    EXPECT_EQ(ReadWholeFile(directory + "/s.preset"), "old");
    EXPECT_EQ(DirectoryEntries(directory), std::vector<std::string>{"s.preset"});
}

TEST(PresetWriting, FailedWriteKeepsTheOldFileWhole)
{
    TempDir dir;
    WriteWholeFile(dir.file("s.preset"), "old");
    // A file-size limit makes the write of the new content fail half-way.
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    small.rlim_cur = 64;
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string error = WritePresetFile(dir.file("s.preset"), std::string(1000, '1'));
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_NE(error, "");
    EXPECT_EQ(ReadWholeFile(dir.file("s.preset")), "old");
    EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>{"s.preset"});
}

TEST(PresetFileReading, ReadsRegularFilesOnly)
{
    TempDir dir;
    WriteWholeFile(dir.file("s.preset"), "2 1 0 0 0 0 0 0 0 0\n1 3 0 0 640 512 0 0 0 0\n");
    fs::create_directory(dir.file("d.preset"));
    ASSERT_EQ(::mkfifo(dir.file("f.preset").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir.file("z.preset"));

    std::vector<PresetRecord> records;
    auto keep = [&records](const PresetRecord& record) {
        records.push_back(record);
        return true;
    };
    EXPECT_TRUE(ReadPresetFile(dir.file("s.preset"), keep));
    EXPECT_EQ(Describe(records), Describe({Mode(1), Window(3, 0, 0, 640, 512)}));
    records.clear();
    for (const char* name : {"missing.preset", "d.preset", "f.preset", "z.preset"}) {
        EXPECT_FALSE(ReadPresetFile(dir.file(name), keep)) << name;
        EXPECT_TRUE(records.empty()) << name;
    }
}

TEST(PresetFileReading, ReadsAcrossBufferBoundaries)
{
    TempDir dir;
    std::string text = FormatPreset(0, {});
    std::vector<PresetRecord> expected{Mode(0)};
    for (int i = 0; i < 2000; ++i) {
        text += FormatPreset(0, {{i % 64, i, -i, 100 + i, 200 + i}}).substr(20);
        expected.push_back(Window(i % 64, i, -i, 100 + i, 200 + i));
    }
    WriteWholeFile(dir.file("big.preset"), text);
    std::vector<PresetRecord> records;
    ASSERT_TRUE(ReadPresetFile(dir.file("big.preset"), [&records](const PresetRecord& record) {
        records.push_back(record);
        return true;
    }));
    EXPECT_EQ(Describe(records), Describe(expected));
}

TEST(PresetWindowLimits, SizesAndPositionsAreClampedToWhatTheDisplayTakes)
{
    const struct {
        PresetWindow in;
        PresetWindow out;
    } cases[] = {
        {{3, 0, 0, 640, 512}, {3, 0, 0, 640, 512}},
        {{70, 10, 20, 0, 0}, {70, 10, 20, 1, 1}},
        {{-1, 0, 0, -5, INT32_MIN}, {-1, 0, 0, 1, 1}},
        {{5, 0, 0, 100000, 100000}, {5, 0, 0, 8192, 8192}},
        {{5, 0, 0, 7680, 4800}, {5, 0, 0, 7680, 4800}},
        {{5, 0, 0, 8193, 8192}, {5, 0, 0, 8192, 8192}},
        {{5, -100000, 100000, 1, 32767}, {5, -32768, 32767, 1, 8192}},
        {{5, -32768, 32767, 1, 1}, {5, -32768, 32767, 1, 1}},
        {{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX, 1}, {INT32_MAX, -32768, 32767, 8192, 1}},
    };
    for (const auto& c : cases) {
        const PresetWindow got = ClampToWindowSystem(c.in);
        EXPECT_EQ(Describe({Window(got.source, got.x, got.y, got.width, got.height)}),
                  Describe({Window(c.out.source, c.out.x, c.out.y, c.out.width, c.out.height)}));
    }
}

} // namespace
