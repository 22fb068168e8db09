#pragma once

class wxTopLevelWindow;

// Gives a window of the program (the main window, every wall window) the
// program's keys (workspace/ProgramKeys.h): they are looked at before the
// control with the keyboard focus sees them, and whatever they do not take
// goes on to it.
void InstallProgramKeys(wxTopLevelWindow& window);
