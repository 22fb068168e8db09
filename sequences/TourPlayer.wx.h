#pragma once

// The tour of presets that runs on the wall: started and stopped on the
// preset page, its presets restored in turn, each for its dwell. Any
// operator action on the wall stops it (workspace/WallActions.h).

#include <string>

// Refills ID_TOUR_LIST from the Tours folder, keeping the tour chosen.
void FillTourChoice();
// Stops the tour that runs, if any; `why` goes to the log and the page
// ("Clear", "the program closes").
void StopTour(const std::string& why);
bool TourRunning();
// Starts the tour `name` of the Tours folder, stopping the one that runs;
// `who` says for the log who started it ("the preset page", "the message
// bus"). Empty when it runs, else why not ("no tour \"Day\"", "the tour
// \"Day\" holds no preset"), and nothing changed but the tour that ran.
std::string StartTour(const std::string& name, const std::string& who);
