#include "presets/PresetSequences.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include "base/AtomicFile.h"
#include "base/LogText.h"
#include "base/RegularFile.h"
#include "presets/PresetFile.h"
#include "sequences/NamedFiles.h"
#include "sequences/SequenceFile.h"

namespace {

constexpr size_t kPresetSequencesLimit = 64 * 1024;

} // namespace

PresetSequencesParse ParsePresetSequences(std::string_view text)
{
    PresetSequencesParse parse;
    for (const TextLine& line : MeaningfulLines(text)) {
        const std::string where = "line " + std::to_string(line.number) + ": ";
        const std::vector<std::string> fields = BlankSeparatedFields(line.text);
        int window = 0, step = 0;
        const bool paused = fields.size() == 4 && fields[3] == "paused";
        if ((fields.size() != 3 && !paused) || !ParseCount(fields[0], window) ||
            !ParseCount(fields[2], step) || window < 1 || window > kMaxPresetWindows || step < 1 ||
            static_cast<size_t>(step) > kMaxSequenceSteps ||
            CheckItemName(fields[1]) != ItemNameCheck::Ok) {
            parse.problems.push_back(where + "not a window, a sequence, a step and \"paused\": \"" +
                                     LogField(line.text, 80) + "\"; left out");
            continue;
        }
        const size_t index = static_cast<size_t>(window - 1);
        if (parse.windows.count(index) != 0) {
            parse.problems.push_back(where + "window " + std::to_string(window) +
                                     " has a sequence already; left out");
            continue;
        }
        parse.windows[index] = PresetSequence{fields[1], static_cast<size_t>(step - 1), paused};
    }
    return parse;
}

std::string FormatPresetSequences(const PresetSequences& windows)
{
    std::string text = "# window sequence step [paused]\n";
    for (const auto& [index, sequence] : windows)
        text += std::to_string(index + 1) + " " + sequence.name + " " +
                std::to_string(sequence.step + 1) + (sequence.paused ? " paused" : "") + "\n";
    return text;
}

std::string PresetSequencesPath(const std::string& presetPath)
{
    return presetPath + ".sequences";
}

PresetSequencesParse LoadPresetSequences(const std::string& presetPath)
{
    const std::string path = PresetSequencesPath(presetPath);
    const std::optional<std::string> text = ReadRegularTextFile(path, kPresetSequencesLimit);
    if (!text)
        return {};
    PresetSequencesParse parse = ParsePresetSequences(*text);
    const std::string file = LogField(path);
    for (std::string& problem : parse.problems)
        problem = file + " " + problem;
    return parse;
}

std::string SavePresetSequences(const std::string& presetPath, const PresetSequences& windows)
{
    if (windows.empty()) {
        RemovePresetSequences(presetPath);
        return {};
    }
    for (const auto& [index, sequence] : windows) {
        if (CheckItemName(sequence.name) != ItemNameCheck::Ok)
            return "\"" + LogField(sequence.name) + "\" is no sequence name";
    }
    return ReplaceFileAtomically(PresetSequencesPath(presetPath), FormatPresetSequences(windows));
}

void RemovePresetSequences(const std::string& presetPath)
{
    // Only a file (or a link, itself): a folder at that name is left alone.
    const std::string path = PresetSequencesPath(presetPath);
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
        std::remove(path.c_str());
}
