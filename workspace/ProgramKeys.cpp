#include "workspace/ProgramKeys.h"

namespace {

bool Plain(const KeyStroke& key)
{
    return !key.ctrl && !key.alt && !key.shift;
}

// The letter commands of the context menu; capitals, as the toolkit reports
// letter keys.
struct MenuKey {
    int letter;
    ProgramKey command;
    const char* text;
};
constexpr MenuKey kMenuKeys[] = {
    {'F', ProgramKey::FullScreen, "F"},
    {'D', ProgramKey::FloatDock, "D"},
    {'U', ProgramKey::Undo, "U"},
    {'S', ProgramKey::Stop, "S"},
};

} // namespace

ProgramKey ProgramKeyFor(const KeyStroke& key, const KeyMoment& moment)
{
    // The demo's own keys while it has the focus; F1 opens the guide
    // everywhere else.
    if (moment.demoKey)
        return ProgramKey::None;
    if (key.code == kKeyF1Code && Plain(key))
        return ProgramKey::Help;
    if (key.code == 'Q' && key.ctrl && !key.alt && !key.shift)
        return ProgramKey::Quit;
    // Esc ends full screen even from a text field, which has no use for it;
    // with nothing shown full screen it is left to the window.
    if (key.code == kKeyEscape && Plain(key))
        return moment.fullScreen ? ProgramKey::LeaveFullScreen : ProgramKey::None;
    if (moment.typing)
        return ProgramKey::None;
    if ((key.code == kKeyF10 && key.shift && !key.ctrl && !key.alt) ||
        ((key.code == kKeyMenu || key.code == kKeyWindowsMenu) && Plain(key)))
        return ProgramKey::ContextMenu;
    if (!Plain(key))
        return ProgramKey::None;
    for (const MenuKey& menuKey : kMenuKeys)
        if (key.code == menuKey.letter)
            return menuKey.command;
    return ProgramKey::None;
}

const char* MenuKeyText(ProgramKey command)
{
    for (const MenuKey& menuKey : kMenuKeys)
        if (menuKey.command == command)
            return menuKey.text;
    return "";
}
