/*
 * Carries out bus commands aimed at a wall node, by editing the node's desired wall or, for an
 * alarm, by sending a JSON command straight on. RunRemoteCommand checks the target first and then
 * picks a helper by the command's kind. The helpers use CurrentRemoteWall() without testing it for
 * null, so that check has to stay ahead of them. Where a source or sequence is named, it is
 * resolved before a window is looked up, because the lookup may open one. An empty string means
 * done, other text is the reason for the refusal.
 */
#include "bus/RemoteCommands.wx.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "app/Globals.wx.h"
#include "bus/RemoteWallControl.wx.h"
#include "sequences/NamedFiles.h"
#include "sequences/SequenceFile.h"
#include "sources/SourceTable.h"

namespace {

std::string Number(int n)
{
    return std::to_string(n);
}

// The node of the command, or why it is none of this console's wall.
const RemoteNode* TargetNode(const BusTarget& target, std::string& error)
{
    RemoteWallControl* control = CurrentRemoteWall();
    if (!control) {
        error = "this PC is no console of a wall";
        return nullptr;
    }
    // Node() also finds PCs that sent something but do not announce themselves as a node, so
    // IsNode() is tested too; only then may the announcement be dereferenced below.
    const RemoteNode* node = control->Wall().Node(target.node);
    if (!node || !node->IsNode()) {
        error = "no wall node " + JsonString(target.node);
        return nullptr;
    }
    const int monitors = static_cast<int>(node->announcement->monitors.size());
    // Monitors count from 1: on a node with two, 1 and 2 pass while 0 and 3 are refused.
    if (target.monitor < 1 || target.monitor > monitors) {
        error = "no monitor " + Number(target.monitor) + " on " + JsonString(target.node) +
                " (it has " + Number(monitors) + ")";
        return nullptr;
    }
    return node;
}

// Gives an index into the node's desired windows. With `open` an empty window may have been added
// to the desired wall on return, but it is neither counted in the serial nor published until the
// caller goes on to ChangeWindow.
std::optional<size_t> TargetWindow(const BusTarget& target, bool open, std::string& error)
{
    const std::optional<size_t> window =
        CurrentRemoteWall()->WindowAtCell(target.node, target.monitor, target.cell, open);
    if (!window)
        error = (open ? "no cell " : "no window at cell ") + Number(target.cell) + " of monitor " +
                Number(target.monitor) + " of " + JsonString(target.node);
    return window;
}

std::string PlayOnNode(const BusCommand& command)
{
    const std::optional<DesiredSource> row = DesiredSourceOf(command.source);
    if (!row)
        return "source " + Number(command.source) + " is not configured";
    std::string error;
    const std::optional<size_t> window = TargetWindow(command.target, true, error);
    if (!window)
        return error;
    CurrentRemoteWall()->ChangeWindow(command.target.node, *window, [&](DesiredWindow& changed) {
        changed.source = row;
        // A sequence name left behind would still label the window on the console, which prefers
        // it to the source's name.
        changed.sequence.clear();
        changed.steps.clear();
    });
    return {};
}

// Looks the window up without opening one, so a stop for a vacant cell is refused. The window
// itself stays in the wall with its rectangle and merely plays nothing.
std::string StopOnNode(const BusCommand& command)
{
    std::string error;
    const std::optional<size_t> window = TargetWindow(command.target, false, error);
    if (!window)
        return error;
    CurrentRemoteWall()->ChangeWindow(command.target.node, *window, [](DesiredWindow& changed) {
        changed.source.reset();
        changed.sequence.clear();
        changed.steps.clear();
    });
    return {};
}

std::string SequenceOnNode(const BusCommand& command)
{
    if (CheckItemName(command.name) != ItemNameCheck::Ok)
        return "no sequence " + JsonString(command.name);
    const std::optional<TileSequence> sequence =
        ReadSequenceToPlay(command.name, "for a command of the bus");
    if (!sequence)
        return "no sequence " + JsonString(command.name) + " with a step";
    std::vector<DesiredStep> steps;
    // Steps with an unconfigured source are left out, as are those beyond kDesiredStepsMax. A
    // dwell below 1 is raised to 1, so a step of 0 is sent as 1.
    for (const SequenceStep& step : sequence->steps)
        if (const std::optional<DesiredSource> row = DesiredSourceOf(step.source))
            if (steps.size() < kDesiredStepsMax)
                steps.push_back({*row, static_cast<int>(std::max<int64_t>(1, step.dwell.count()))});
    // Tested before TargetWindow, so that a sequence with nothing to play leaves no freshly opened
    // window behind.
    if (steps.empty())
        return "no step of the sequence " + JsonString(command.name) + " names a configured source";
    std::string error;
    const std::optional<size_t> window = TargetWindow(command.target, true, error);
    if (!window)
        return error;
    CurrentRemoteWall()->ChangeWindow(command.target.node, *window, [&](DesiredWindow& changed) {
        changed.source.reset();
        changed.sequence = sequence->name.substr(0, kDesiredNameMax);
        changed.steps = steps;
    });
    return {};
}

// Leaves the desired wall and its serial alone: the alarm goes out once through Forward, and a
// false result is reported as a missing connection.
std::string AlarmOnNode(const BusCommand& command)
{
    const std::optional<DesiredSource> row = DesiredSourceOf(command.source);
    if (!row)
        return "source " + Number(command.source) + " is not configured";
    if (!CurrentRemoteWall()->Forward(command.target.node, ForwardedAlarm(command, *row)))
        return "the bus is not connected: the alarm did not reach " +
               JsonString(command.target.node);
    return {};
}

} // namespace

std::string ForwardedAlarm(const BusCommand& command, const DesiredSource& row)
{
    nlohmann::json alarm{{"do", "alarm"},
                         {"monitor", command.target.monitor},
                         {"seconds", command.seconds},
                         {"source", command.source},
                         {"row",
                          {{"number", row.number},
                           {"type", row.type},
                           {"channel", row.channel},
                           {"address", row.address},
                           {"name", row.name}}}};
    if (!command.from.empty())
        alarm["from"] = command.from;
    // With the default error handler dump() throws on text that is not valid UTF-8; `replace` puts
    // a replacement character there, so an odd source name cannot stop an alarm.
    return alarm.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string RunRemoteCommand(const BusCommand& command)
{
    std::string error;
    if (!TargetNode(command.target, error))
        return error;
    switch (command.kind) {
    case BusCommandKind::Play:
        return PlayOnNode(command);
    case BusCommandKind::Stop:
        return StopOnNode(command);
    case BusCommandKind::Sequence:
        return SequenceOnNode(command);
    case BusCommandKind::Alarm:
        return AlarmOnNode(command);
    default:
        return "a command for a node is a play, a stop, a sequence or an alarm";
    }
}
