#pragma once

// Tour files: "Tours/<name>.tour" in the working directory, a text of one
// preset a line, the preset's name and the seconds the wall shows it,
// separated by blanks:
//
//     # preset seconds
//     lobby 30
//     night 60
//
// A tour restores its presets in turn on the wall. Text after a "#" is a
// comment; a line that is no step is left out and said in the problems; a
// dwell under kMinTourDwell is raised to it. A preset name is taken as the
// preset page takes it (no spaces, no "/"), so a step never names a file
// outside the preset folder. Toolkit-free.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

// A restore takes a moment and the cameras of a wall need a second or two
// for their first pictures: a preset shows for at least this long.
constexpr std::chrono::seconds kMinTourDwell{5};
constexpr size_t kMaxTourSteps = 256;

struct TourStep {
    std::string preset;
    std::chrono::seconds dwell = kMinTourDwell;
};

struct Tour {
    std::string name;
    std::vector<TourStep> steps;
};

struct TourParse {
    Tour tour;
    std::vector<std::string> problems;
};
TourParse ParseTour(const std::string& name, std::string_view text);
std::string FormatTour(const Tour& tour);

// Whether `name` can be a preset's name in a tour: what the preset page
// accepts for a new preset, without a line end or a "#".
bool IsTourPresetName(std::string_view name);

struct TourLoad {
    bool found = false;
    TourParse parse;
};
TourLoad LoadTour(const std::string& directory, const std::string& name);
std::string SaveTour(const std::string& directory, const Tour& tour);
bool RemoveTour(const std::string& directory, const std::string& name);
// "Tours/night.tour" for log lines.
std::string TourFileName(const std::string& name);
