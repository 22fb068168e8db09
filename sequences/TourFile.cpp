#include "sequences/TourFile.h"

#include <algorithm>
#include <cstdio>

#include "base/AtomicFile.h"
#include "base/LogText.h"
#include "base/RegularFile.h"
#include "sequences/NamedFiles.h"
#include "sequences/SequenceFile.h"

namespace {

std::string Quoted(std::string_view line)
{
    return "\"" + LogField(line, 80) + "\"";
}

} // namespace

bool IsTourPresetName(std::string_view name)
{
    if (name.empty())
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return c == ' ' || c == '/' || c == '#' || u < 0x20 || u == 0x7f;
    });
}

TourParse ParseTour(const std::string& name, std::string_view text)
{
    TourParse parse;
    parse.tour.name = name;
    bool full = false;
    for (const TextLine& line : MeaningfulLines(text)) {
        const std::string where = "line " + std::to_string(line.number) + ": ";
        if (full) {
            parse.problems.push_back(where + "more than " + std::to_string(kMaxTourSteps) +
                                     " presets; the rest is left out");
            break;
        }
        const std::vector<std::string> fields = BlankSeparatedFields(line.text);
        int seconds = 0;
        if (fields.size() != 2 || !ParseCount(fields[1], seconds)) {
            parse.problems.push_back(where + "not a preset name and seconds: " + Quoted(line.text) +
                                     "; left out");
            continue;
        }
        if (!IsTourPresetName(fields[0])) {
            parse.problems.push_back(where + Quoted(fields[0]) + " is no preset name; left out");
            continue;
        }
        std::chrono::seconds dwell(seconds);
        if (dwell < kMinTourDwell) {
            parse.problems.push_back(where + std::to_string(seconds) +
                                     " s is too short; shown for " +
                                     std::to_string(kMinTourDwell.count()) + " s");
            dwell = kMinTourDwell;
        } else if (dwell > kMaxDwell) {
            parse.problems.push_back(where + std::to_string(seconds) +
                                     " s is too long; shown for " +
                                     std::to_string(kMaxDwell.count()) + " s");
            dwell = kMaxDwell;
        }
        parse.tour.steps.push_back(TourStep{fields[0], dwell});
        full = parse.tour.steps.size() == kMaxTourSteps;
    }
    return parse;
}

std::string FormatTour(const Tour& tour)
{
    std::string text = "# preset seconds\n";
    for (const TourStep& step : tour.steps)
        text += step.preset + " " + std::to_string(step.dwell.count()) + "\n";
    return text;
}

TourLoad LoadTour(const std::string& directory, const std::string& name)
{
    TourLoad load;
    const std::optional<std::string> text =
        ReadNamedFile(directory, name, kTourExtension, kStepFileLimit);
    if (!text)
        return load;
    load.found = true;
    load.parse = ParseTour(name, *text);
    return load;
}

std::string SaveTour(const std::string& directory, const Tour& tour)
{
    if (NamedFilePath(directory, tour.name, kTourExtension).empty())
        return "not a tour name";
    for (const TourStep& step : tour.steps) {
        if (!IsTourPresetName(step.preset))
            return "\"" + LogField(step.preset) + "\" is no preset name";
    }
    return WriteNamedFile(directory, tour.name, kTourExtension, FormatTour(tour),
                          "not a tour name");
}

bool RemoveTour(const std::string& directory, const std::string& name)
{
    return RemoveNamedFile(directory, name, kTourExtension);
}

std::string TourFileName(const std::string& name)
{
    return "Tours/" + LogField(name) + kTourExtension;
}
