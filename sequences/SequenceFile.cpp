#include "sequences/SequenceFile.h"

#include <cstdio>

#include "base/AtomicFile.h"
#include "base/EventLog.h"
#include "base/LogText.h"
#include "base/RegularFile.h"
#include "sequences/NamedFiles.h"
#include "sources/SourceTable.h"

namespace {

std::string Quoted(std::string_view line)
{
    return "\"" + LogField(line, 80) + "\"";
}

} // namespace

SequenceParse ParseSequence(const std::string& name, std::string_view text)
{
    SequenceParse parse;
    parse.sequence.name = name;
    bool full = false;
    for (const TextLine& line : MeaningfulLines(text)) {
        const std::string where = "line " + std::to_string(line.number) + ": ";
        if (full) {
            parse.problems.push_back(where + "more than " + std::to_string(kMaxSequenceSteps) +
                                     " steps; the rest is left out");
            break;
        }
        const std::vector<std::string> fields = BlankSeparatedFields(line.text);
        int source = -1, seconds = 0;
        if (fields.size() != 2 || !ParseCount(fields[0], source) ||
            !ParseCount(fields[1], seconds)) {
            parse.problems.push_back(
                where + "not a source number and seconds: " + Quoted(line.text) + "; left out");
            continue;
        }
        if (!IsSourceNumber(source)) {
            parse.problems.push_back(where + "source " + std::to_string(source) +
                                     " is no source number 0..63; left out");
            continue;
        }
        std::chrono::seconds dwell(seconds);
        if (dwell < kMinSequenceDwell) {
            parse.problems.push_back(where + std::to_string(seconds) +
                                     " s is too short; shown for " +
                                     std::to_string(kMinSequenceDwell.count()) + " s");
            dwell = kMinSequenceDwell;
        } else if (dwell > kMaxDwell) {
            parse.problems.push_back(where + std::to_string(seconds) +
                                     " s is too long; shown for " +
                                     std::to_string(kMaxDwell.count()) + " s");
            dwell = kMaxDwell;
        }
        parse.sequence.steps.push_back(SequenceStep{source, dwell});
        full = parse.sequence.steps.size() == kMaxSequenceSteps;
    }
    return parse;
}

std::string FormatSequence(const TileSequence& sequence)
{
    std::string text = "# source seconds\n";
    for (const SequenceStep& step : sequence.steps)
        text += std::to_string(step.source) + " " + std::to_string(step.dwell.count()) + "\n";
    return text;
}

SequenceLoad LoadSequence(const std::string& directory, const std::string& name)
{
    SequenceLoad load;
    const std::optional<std::string> text =
        ReadNamedFile(directory, name, kSequenceExtension, kStepFileLimit);
    if (!text)
        return load;
    load.found = true;
    load.parse = ParseSequence(name, *text);
    return load;
}

std::string SaveSequence(const std::string& directory, const TileSequence& sequence)
{
    return WriteNamedFile(directory, sequence.name, kSequenceExtension, FormatSequence(sequence),
                          "not a sequence name");
}

bool RemoveSequence(const std::string& directory, const std::string& name)
{
    return RemoveNamedFile(directory, name, kSequenceExtension);
}

std::string SequenceFileName(const std::string& name)
{
    return "Sequences/" + LogField(name) + kSequenceExtension;
}

std::optional<TileSequence> ReadSequenceToPlay(const std::string& name, const std::string& why)
{
    const SequenceLoad load = LoadSequence(SequenceDirectory(), name);
    const std::string file = SequenceFileName(name);
    if (!load.found) {
        WriteProgramLog(file + ": no such sequence " + why);
        return std::nullopt;
    }
    for (const std::string& problem : load.parse.problems)
        WriteProgramLog(file + " " + problem);
    if (load.parse.sequence.steps.empty()) {
        WriteProgramLog(file + ": the sequence has no step " + why);
        return std::nullopt;
    }
    return load.parse.sequence;
}
