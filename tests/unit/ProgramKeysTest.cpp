// The program's keys: what each does, when it is left to the control with
// the keyboard focus (a text field, the demo picture), and that the guide
// lists every one of them as the program takes it.

#include "workspace/ProgramKeys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const char* Name(ProgramKey key)
{
    switch (key) {
    case ProgramKey::None:
        return "None";
    case ProgramKey::Help:
        return "Help";
    case ProgramKey::Quit:
        return "Quit";
    case ProgramKey::LeaveFullScreen:
        return "LeaveFullScreen";
    case ProgramKey::FullScreen:
        return "FullScreen";
    case ProgramKey::FloatDock:
        return "FloatDock";
    case ProgramKey::Undo:
        return "Undo";
    case ProgramKey::Stop:
        return "Stop";
    case ProgramKey::ContextMenu:
        return "ContextMenu";
    }
    return "?";
}

KeyStroke Key(int code)
{
    KeyStroke key;
    key.code = code;
    return key;
}
KeyStroke Ctrl(KeyStroke key)
{
    key.ctrl = true;
    return key;
}
KeyStroke Shift(KeyStroke key)
{
    key.shift = true;
    return key;
}
KeyStroke Alt(KeyStroke key)
{
    key.alt = true;
    return key;
}

// Every key the guide lists, as the guide writes it.
const struct {
    const char* guide;
    KeyStroke key;
    ProgramKey does;
} kGuideKeys[] = {
    {"<kbd>F1</kbd>", Key(kKeyF1Code), ProgramKey::Help},
    {"<kbd>Ctrl</kbd>+<kbd>Q</kbd>", Ctrl(Key('Q')), ProgramKey::Quit},
    {"<kbd>F</kbd>", Key('F'), ProgramKey::FullScreen},
    {"<kbd>D</kbd>", Key('D'), ProgramKey::FloatDock},
    {"<kbd>U</kbd>", Key('U'), ProgramKey::Undo},
    {"<kbd>S</kbd>", Key('S'), ProgramKey::Stop},
    {"<kbd>Shift</kbd>+<kbd>F10</kbd>", Shift(Key(kKeyF10)), ProgramKey::ContextMenu},
    {"<kbd>Menu</kbd>", Key(kKeyMenu), ProgramKey::ContextMenu},
};

std::string GuideKeysSection()
{
    const char* root = std::getenv("PXW_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/resources/help/IDH_PXW_MANAGER.HTM");
    std::ostringstream text;
    text << in.rdbuf();
    const std::string page = text.str();
    const size_t start = page.find("<h2 id=\"keys\">");
    if (start == std::string::npos)
        return {};
    return page.substr(start, page.find("<h2", start + 1) - start);
}

} // namespace

TEST(ProgramKeys, EachKeyDoesWhatTheGuideSays)
{
    const std::string keys = GuideKeysSection();
    ASSERT_FALSE(keys.empty()) << "the guide has no section of keys";
    for (const auto& c : kGuideKeys) {
        EXPECT_NE(keys.find(c.guide), std::string::npos) << c.guide << " is not in the guide";
        EXPECT_STREQ(Name(ProgramKeyFor(c.key, {})), Name(c.does)) << c.guide;
    }
    EXPECT_NE(keys.find("<kbd>Esc</kbd>"), std::string::npos);
    // The menu shows the same keys beside its items.
    for (ProgramKey command :
         {ProgramKey::FullScreen, ProgramKey::FloatDock, ProgramKey::Undo, ProgramKey::Stop})
        EXPECT_NE(keys.find("<kbd>" + std::string(MenuKeyText(command)) + "</kbd>"),
                  std::string::npos)
            << Name(command);
    EXPECT_STREQ(MenuKeyText(ProgramKey::Help), "");
}

// Letters belong to a text field that has the focus; the demo picture keeps
// its own keys, F1 among them; Esc is taken only while something is full
// screen; a letter with a modifier is no command.
TEST(ProgramKeys, KeysAreLeftToTheFocusWhereTheyMeanSomethingThere)
{
    KeyMoment typing;
    typing.typing = true;
    KeyMoment demo;
    demo.demoKey = true;
    KeyMoment full;
    full.fullScreen = true;
    KeyMoment typingFull = typing;
    typingFull.fullScreen = true;
    const struct {
        const char* what;
        KeyStroke key;
        KeyMoment moment;
        ProgramKey does;
    } cases[] = {
        {"F typed into a field", Key('F'), typing, ProgramKey::None},
        {"S typed into a field", Key('S'), typing, ProgramKey::None},
        {"Shift+F10 in a field opens the field's menu", Shift(Key(kKeyF10)), typing,
         ProgramKey::None},
        {"F1 from a field", Key(kKeyF1Code), typing, ProgramKey::Help},
        {"Ctrl+Q from a field", Ctrl(Key('Q')), typing, ProgramKey::Quit},
        {"Esc from a field while full screen", Key(kKeyEscape), typingFull,
         ProgramKey::LeaveFullScreen},
        {"Esc with nothing full screen", Key(kKeyEscape), {}, ProgramKey::None},
        {"Esc while full screen", Key(kKeyEscape), full, ProgramKey::LeaveFullScreen},
        {"F1 in the demo picture turns its box", Key(kKeyF1Code), demo, ProgramKey::None},
        {"F while full screen", Key('F'), full, ProgramKey::FullScreen},
        {"Shift+F", Shift(Key('F')), {}, ProgramKey::None},
        {"Ctrl+S", Ctrl(Key('S')), {}, ProgramKey::None},
        {"Alt+D", Alt(Key('D')), {}, ProgramKey::None},
        {"Ctrl+Shift+Q", Shift(Ctrl(Key('Q'))), {}, ProgramKey::None},
        {"Q alone", Key('Q'), {}, ProgramKey::None},
        {"Ctrl+F1", Ctrl(Key(kKeyF1Code)), {}, ProgramKey::None},
        {"F10 alone", Key(kKeyF10), {}, ProgramKey::None},
        {"the other code of the menu key", Key(kKeyWindowsMenu), {}, ProgramKey::ContextMenu},
        {"a letter without a command", Key('X'), {}, ProgramKey::None},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(Name(ProgramKeyFor(c.key, c.moment)), Name(c.does)) << c.what;
}
