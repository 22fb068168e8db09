#pragma once

// The keys of the program: F1 opens the guide and Ctrl+Q closes the program
// from every window of it; Esc ends full screen; and the keys of a wall
// window's context menu act on the tile under the pointer, wherever the
// keyboard focus is among the program's windows. One table, so that the
// menu shows the keys the keyboard takes. Toolkit-free: the window half is
// workspace/ProgramKeys.wx.cpp.

// Key codes as the toolkit numbers them (checked against it where it is
// used); letters are their capitals, with or without Shift.
constexpr int kKeyEscape = 27;
constexpr int kKeyF1Code = 340;
constexpr int kKeyF10 = 349;
constexpr int kKeyMenu = 309;        // the context-menu key, as some keyboards report it
constexpr int kKeyWindowsMenu = 395; // the same key, as others report it

enum class ProgramKey {
    None,
    Help,            // F1: the guide, as the Help button opens it
    Quit,            // Ctrl+Q: the close sequence, settings written
    LeaveFullScreen, // Esc: every full screen ends
    FullScreen,      // F: "Full screen" of the tile under the pointer
    FloatDock,       // D: "Float" or "Dock"
    Undo,            // U: "Undo"
    Stop,            // S: "Stop"
    ContextMenu,     // Shift+F10 or the context-menu key: the menu at the pointer
};

struct KeyStroke {
    int code = 0;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
};

// What the program knows of the moment a key comes.
struct KeyMoment {
    // The keyboard focus is in a text field: letters, Esc and Shift+F10 are
    // the field's.
    bool typing = false;
    // The keyboard focus is in a demo picture and the key is one of the
    // demo's (F1 to F6 turn its box).
    bool demoKey = false;
    // Some tile is shown over its monitor or the workspace.
    bool fullScreen = false;
};

// What the key does; None leaves it to the window that has the focus.
ProgramKey ProgramKeyFor(const KeyStroke& key, const KeyMoment& moment);

// The key of a context-menu command as the menu shows it beside the item
// ("F"); empty for commands without one.
const char* MenuKeyText(ProgramKey command);
