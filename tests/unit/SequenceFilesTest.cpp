// The files integrators write by hand: sequences, tours and what a preset
// keeps of its sequences beside its own file.

#include "presets/PresetSequences.h"
#include "sequences/NamedFiles.h"
#include "sequences/SequenceFile.h"
#include "sequences/TourFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using pxwtest::ReadWholeFile;
using pxwtest::TempDir;
using pxwtest::WriteWholeFile;

std::string Steps(const TileSequence& sequence)
{
    std::string text;
    for (const SequenceStep& step : sequence.steps)
        text += std::to_string(step.source) + "/" + std::to_string(step.dwell.count()) + " ";
    return text;
}

bool Mentions(const std::vector<std::string>& problems, const std::string& what)
{
    for (const std::string& problem : problems)
        if (problem.find(what) != std::string::npos)
            return true;
    return false;
}

} // namespace

// Every well-formed line is a step in file order; every other line is left
// out with one problem naming its line, and nothing stops the reading.
TEST(SequenceFile, GoodLinesAreStepsAndEachBadLineIsOneProblem)
{
    const std::string text = "# source seconds\r\n"
                             "3 10\r\n"
                             "\n"
                             "   7\t5   # gate north\n"
                             "64 10\n"
                             "-1 10\n"
                             "x 10\n"
                             "5\n"
                             "5 10 12\n"
                             "5 ten\n"
                             "9 1\n"
                             "9 999999\n"
                             "0 3\n"
                             "12 +5\n"
                             "\x1b[2J 4\n"
                             "2 4"; // no line end at the end of the file
    const SequenceParse parse = ParseSequence("Gates", text);
    EXPECT_EQ(parse.sequence.name, "Gates");
    EXPECT_EQ(Steps(parse.sequence), "3/10 7/5 9/3 9/86400 0/3 2/4 ");
    EXPECT_EQ(parse.problems.size(), 10u);
    for (const char* line : {"line 5:", "line 6:", "line 7:", "line 8:", "line 9:", "line 10:",
                             "line 11:", "line 12:", "line 14:", "line 15:"})
        EXPECT_TRUE(Mentions(parse.problems, line)) << line;
    EXPECT_TRUE(Mentions(parse.problems, "line 11: 1 s is too short; shown for 3 s"));
    // The file's own text reaches the log escaped.
    EXPECT_TRUE(Mentions(parse.problems, "\\x1b[2J"));
    for (const std::string& problem : parse.problems)
        EXPECT_EQ(problem.find('\x1b'), std::string::npos) << problem;
}

TEST(SequenceFile, ALongFileKeepsItsFirstStepsAndSaysSoOnce)
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += std::to_string(i % 64) + " 3\n";
    const SequenceParse parse = ParseSequence("long", text);
    EXPECT_EQ(parse.sequence.steps.size(), kMaxSequenceSteps);
    ASSERT_EQ(parse.problems.size(), 1u);
    EXPECT_NE(parse.problems[0].find("line 257: more than 256 steps"), std::string::npos);
}

TEST(SequenceFile, SavedAtomicallyAndReadBackTheSame)
{
    TempDir dir;
    const std::string folder = dir.file("Sequences");
    TileSequence gates{"Gates", {{3, 10s}, {7, 5s}, {3, 4s}}};
    ASSERT_EQ(SaveSequence(folder, gates), ""); // the folder is made
    EXPECT_EQ(ReadWholeFile(folder + "/Gates.sequence"), "# source seconds\n3 10\n7 5\n3 4\n");
    const SequenceLoad load = LoadSequence(folder, "Gates");
    EXPECT_TRUE(load.found);
    EXPECT_TRUE(load.parse.problems.empty());
    EXPECT_EQ(Steps(load.parse.sequence), "3/10 7/5 3/4 ");

    // A replacement leaves no temporary file behind.
    gates.steps.pop_back();
    ASSERT_EQ(SaveSequence(folder, gates), "");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_TRUE(RemoveSequence(folder, "Gates"));
    EXPECT_FALSE(LoadSequence(folder, "Gates").found);
}

// A name that breaks the rules never becomes a path, whatever reads it: the
// preset page's rules and more, so a name from a hand-edited file cannot
// reach a file outside its folder.
TEST(SequenceFile, NamesThatBreakTheRulesNameNoFile)
{
    const struct {
        std::string name;
        ItemNameCheck check;
    } cases[] = {
        {"Gates", ItemNameCheck::Ok},          {"gate-north_2.b", ItemNameCheck::Ok},
        {"Tor\xC3\xBC", ItemNameCheck::Ok},    {"", ItemNameCheck::Empty},
        {"my gates", ItemNameCheck::HasSpace}, {"../x", ItemNameCheck::HasSlash},
        {"a/b", ItemNameCheck::HasSlash},      {"..", ItemNameCheck::Hidden},
        {".hidden", ItemNameCheck::Hidden},    {"tab\there", ItemNameCheck::Control},
        {"line\nend", ItemNameCheck::Control}, {std::string(101, 'x'), ItemNameCheck::TooLong},
    };
    TempDir dir;
    for (const auto& c : cases) {
        EXPECT_EQ(CheckItemName(c.name), c.check) << c.name;
        EXPECT_EQ(NamedFilePath(dir.path(), c.name, kSequenceExtension).empty(),
                  c.check != ItemNameCheck::Ok)
            << c.name;
        if (c.check != ItemNameCheck::Ok) {
            EXPECT_FALSE(LoadSequence(dir.path(), c.name).found);
            EXPECT_NE(SaveSequence(dir.path(), TileSequence{c.name, {{1, 3s}}}), "");
            EXPECT_FALSE(ItemNameMessage(c.check, "sequence").empty());
        }
    }
    EXPECT_EQ(ItemNameMessage(ItemNameCheck::HasSpace, "tour"),
              "You cannot specify spaces in a tour name");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              0);
}

// The folder lists its regular files of the right extension, sorted; a
// folder, a FIFO or a file with a name against the rules is not listed (the
// last is named for the log); a FIFO is never opened.
TEST(SequenceFile, TheFolderListsOnlyFilesWithGoodNames)
{
    TempDir dir;
    WriteWholeFile(dir.file("b.sequence"), "1 3\n");
    WriteWholeFile(dir.file("a.sequence"), "2 3\n");
    WriteWholeFile(dir.file("c.tour"), "x 5\n");
    WriteWholeFile(dir.file("my gates.sequence"), "1 3\n");
    WriteWholeFile(dir.file(".sequence"), "1 3\n");
    std::filesystem::create_directory(dir.file("d.sequence"));
    ASSERT_EQ(::mkfifo(dir.file("e.sequence").c_str(), 0600), 0);
    std::vector<std::string> refused;
    EXPECT_EQ(ListNamedFiles(dir.path(), kSequenceExtension, &refused),
              (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(refused, (std::vector<std::string>{"my gates"}));
    EXPECT_FALSE(LoadSequence(dir.path(), "d").found);
    EXPECT_FALSE(LoadSequence(dir.path(), "e").found);
    EXPECT_TRUE(ListNamedFiles(dir.file("missing"), kSequenceExtension).empty());
}

TEST(TourFile, GoodLinesAreStepsAndEachBadLineIsOneProblem)
{
    const std::string text = "# preset seconds\n"
                             "lobby 30\n"
                             "night\t60 # the night wall\n"
                             "a.b 5\n"
                             "lobby 2\n"
                             "../etc 30\n"
                             "lobby\n"
                             "lobby 30 40\n"
                             "lobby x\n"
                             "..preset 10\n";
    const TourParse parse = ParseTour("rounds", text);
    ASSERT_EQ(parse.tour.steps.size(), 5u);
    EXPECT_EQ(parse.tour.steps[0].preset, "lobby");
    EXPECT_EQ(parse.tour.steps[0].dwell, 30s);
    EXPECT_EQ(parse.tour.steps[1].preset, "night");
    EXPECT_EQ(parse.tour.steps[2].preset, "a.b");
    EXPECT_EQ(parse.tour.steps[3].dwell, kMinTourDwell);
    // A preset the preset page would accept ("." included: "..preset").
    EXPECT_EQ(parse.tour.steps[4].preset, "..preset");
    EXPECT_EQ(parse.problems.size(), 5u);
    EXPECT_TRUE(Mentions(parse.problems, "line 5: 2 s is too short"));
    EXPECT_TRUE(Mentions(parse.problems, "line 6: \"../etc\" is no preset name"));
}

TEST(TourFile, SavedAndReadBackTheSame)
{
    TempDir dir;
    const Tour tour{"rounds", {{"lobby", 30s}, {"night", 60s}}};
    ASSERT_EQ(SaveTour(dir.file("Tours"), tour), "");
    EXPECT_EQ(ReadWholeFile(dir.file("Tours/rounds.tour")),
              "# preset seconds\nlobby 30\nnight 60\n");
    const TourLoad load = LoadTour(dir.file("Tours"), "rounds");
    ASSERT_TRUE(load.found);
    EXPECT_TRUE(load.parse.problems.empty());
    ASSERT_EQ(load.parse.tour.steps.size(), 2u);
    EXPECT_EQ(load.parse.tour.steps[1].preset, "night");
    EXPECT_EQ(load.parse.tour.steps[1].dwell, 60s);
    EXPECT_NE(SaveTour(dir.file("Tours"), Tour{"bad", {{"a b", 30s}}}), "");
    EXPECT_TRUE(RemoveTour(dir.file("Tours"), "rounds"));
    EXPECT_FALSE(RemoveTour(dir.file("Tours"), "rounds"));
}

TEST(PresetSequencesFile, WindowsKeepTheirSequenceStepAndPause)
{
    const std::string text = "# window sequence step [paused]\n"
                             "1 Gates 2\n"
                             "3 Doors 1 paused\n"
                             "1 Other 1\n"
                             "0 Gates 1\n"
                             "65 Gates 1\n"
                             "2 ../x 1\n"
                             "2 Gates 0\n"
                             "2 Gates 1 stopped\n"
                             "2 Gates\n";
    const PresetSequencesParse parse = ParsePresetSequences(text);
    ASSERT_EQ(parse.windows.size(), 2u);
    EXPECT_EQ(parse.windows.at(0).name, "Gates");
    EXPECT_EQ(parse.windows.at(0).step, 1u);
    EXPECT_FALSE(parse.windows.at(0).paused);
    EXPECT_EQ(parse.windows.at(2).name, "Doors");
    EXPECT_TRUE(parse.windows.at(2).paused);
    EXPECT_EQ(parse.problems.size(), 7u);
    EXPECT_TRUE(Mentions(parse.problems, "line 4: window 1 has a sequence already"));

    EXPECT_EQ(FormatPresetSequences(parse.windows),
              "# window sequence step [paused]\n1 Gates 2\n3 Doors 1 paused\n");
}

// The file lies beside the preset's and goes when the wall has no sequence
// left; a preset without it reads as before.
TEST(PresetSequencesFile, WrittenBesideThePresetAndRemovedWhenEmpty)
{
    TempDir dir;
    const std::string preset = dir.file("lobby.preset");
    EXPECT_TRUE(LoadPresetSequences(preset).windows.empty());
    PresetSequences windows;
    windows[4] = PresetSequence{"Gates", 2, true};
    ASSERT_EQ(SavePresetSequences(preset, windows), "");
    EXPECT_EQ(ReadWholeFile(dir.file("lobby.preset.sequences")),
              "# window sequence step [paused]\n5 Gates 3 paused\n");
    const PresetSequencesParse read = LoadPresetSequences(preset);
    ASSERT_EQ(read.windows.size(), 1u);
    EXPECT_EQ(read.windows.at(4).step, 2u);

    WriteWholeFile(dir.file("lobby.preset.sequences"), "5 Gates 3\nnonsense\n");
    const PresetSequencesParse damaged = LoadPresetSequences(preset);
    EXPECT_EQ(damaged.windows.size(), 1u);
    ASSERT_EQ(damaged.problems.size(), 1u);
    EXPECT_NE(damaged.problems[0].find("lobby.preset.sequences line 2:"), std::string::npos);

    ASSERT_EQ(SavePresetSequences(preset, {}), "");
    EXPECT_FALSE(std::filesystem::exists(dir.file("lobby.preset.sequences")));
    windows[0] = PresetSequence{"../x", 0, false};
    EXPECT_NE(SavePresetSequences(preset, windows), "");
}
