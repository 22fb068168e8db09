// What a source's name may hold, and how a source is shown with its name.

#include "sources/SourceNames.h"

#include "playback/tile/TileCaption.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Repeated(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(SourceNameRules, KeepsPrintableTextAndWritesControlsVisibly)
{
    using Problem = CheckedName::Problem;
    struct Case {
        std::string text;
        std::string name;
        Problem problem;
        bool escaped;
    };
    const std::string euro64 = Repeated("\xE2\x82\xAC", 64);
    const Case cases[] = {
        {"Gate north", "Gate north", Problem::None, false},
        {" \t Gate north \r\n", "Gate north", Problem::None, false},
        {"", "", Problem::None, false},
        {"   ", "", Problem::None, false},
        {euro64, euro64, Problem::None, false}, // characters count, not bytes
        {euro64 + "x", "", Problem::TooLong, false},
        {"Gate\tnorth", "Gate\\x09north", Problem::None, true},
        {"Gate\x1b]0;title\x07", "Gate\\x1b]0;title\\x07", Problem::None, true},
        {"East\xE2\x80\xAEtsaE", "East\\u202etsaE", Problem::None, true},
        {"Caf\xE9", "", Problem::NotUtf8, false},
        // Written visibly, 64 control characters take far more than 64.
        {Repeated("\x01", 20), "", Problem::TooLong, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CheckedName checked = CheckSourceName(c.text);
        EXPECT_EQ(checked.name, c.name);
        EXPECT_EQ(checked.problem, c.problem);
        EXPECT_EQ(checked.escaped, c.escaped);
        // A kept name checks as itself.
        const CheckedName again = CheckSourceName(checked.name);
        EXPECT_EQ(again.name, checked.name);
        EXPECT_FALSE(again.escaped);
    }
}

TEST(SourceNameRules, WhatTheOperatorTypesIsCutRatherThanRefused)
{
    const std::string euro64 = Repeated("\xE2\x82\xAC", 64);
    EXPECT_EQ(TypedSourceName("  Gate north "), "Gate north");
    EXPECT_EQ(TypedSourceName(euro64 + "\xE2\x82\xAC\xE2\x82\xAC"), euro64);
    EXPECT_EQ(TypedSourceName(Repeated("a", 63) + " b"), Repeated("a", 63));
    EXPECT_EQ(TypedSourceName("Gate\nnorth"), "Gate\\x0anorth");
    EXPECT_EQ(TypedSourceName("Caf\xE9"), "Caf\\xe9");
    EXPECT_EQ(TypedSourceName(""), "");
    for (const std::string& typed : {euro64 + "abc", Repeated("\x1b", 30), std::string("x\xFF")}) {
        const std::string name = TypedSourceName(typed);
        EXPECT_LE(CharacterCount(name), kSourceNameMaxCharacters);
        EXPECT_EQ(CheckSourceName(name).name, name) << "what is kept passes the rules";
    }
}

TEST(SourceNameLabels, ANamedSourceShowsItsNameAndAnUnnamedOneLooksAsBefore)
{
    EXPECT_EQ(SourceListLabel(3, "Gate north"), "3 \xC2\xB7 Gate north");
    EXPECT_EQ(SourceListLabel(3, ""), "Source 3");
    EXPECT_EQ(SourceTitle(3, "Gate north"), "Source 3 \xC2\xB7 Gate north");
    EXPECT_EQ(SourceTitle(63, ""), "Source 63");
    EXPECT_EQ(TileLabel(3, 2, "10.0.0.7:554", "Gate north"),
              "Source 3 \xC2\xB7 Gate north \xC2\xB7 Axis (camera) \xC2\xB7 10.0.0.7:554");
    EXPECT_EQ(TileLabel(3, 2, "10.0.0.7:554", ""),
              "Source 3 \xC2\xB7 Axis (camera) \xC2\xB7 10.0.0.7:554");
    EXPECT_EQ(TileLabel(3, 2, "10.0.0.7:554"), TileLabel(3, 2, "10.0.0.7:554", ""));
    // Whatever a caller passes stays one line.
    EXPECT_EQ(TileLabel(4, 17, "", "a\nb"),
              "Source 4 \xC2\xB7 a\\x0ab \xC2\xB7 Ostrel OpenGL demo");
}

TEST(SourceNameLabels, TheProgramsTableAnswersForEverySourceNumber)
{
    SourceTable table;
    table.names[3] = "Gate north";
    SourceTable* const saved = g_sourceTable;
    EXPECT_EQ(SourceName(nullptr, 3), "");
    EXPECT_EQ(SourceName(&table, 3), "Gate north");
    for (int64_t n : {-1LL, 64LL, 1LL << 40})
        EXPECT_EQ(SourceName(&table, n), "") << n;
    g_sourceTable = &table;
    EXPECT_EQ(SourceName(3), "Gate north");
    EXPECT_EQ(SourceListLabel(3), "3 \xC2\xB7 Gate north");
    EXPECT_EQ(SourceListLabel(4), "Source 4");
    g_sourceTable = nullptr;
    EXPECT_EQ(SourceName(3), "");
    g_sourceTable = saved;
}

} // namespace
